// Text recognition with tesseract. One engine per recogniser, used by one call at a time;
// every call is bounded by a deadline that tesseract checks as it works.
#include <allheaders.h>
#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "zorvik/platform/ocr.h"

namespace zorvik::platform {
namespace {

struct PixFree {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// Recognised text: blank lines dropped, the rest joined by "\n".
std::string tidy_lines(std::string_view raw) {
    std::string out;
    while (!raw.empty()) {
        const auto nl = raw.find('\n');
        std::string_view line = raw.substr(0, nl);
        raw = nl == std::string_view::npos ? std::string_view{} : raw.substr(nl + 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\f'))
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t\f") == std::string_view::npos) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

// Tesseract's OpenMP workers spin while they wait for work: on a busy machine that turns a
// fraction of a second into tens of seconds. With dynamic teams the runtime starts only as
// many workers as there are idle processors.
void fit_workers_to_load() {
    using SetDynamic = void (*)(int);
    static const auto set_dynamic = reinterpret_cast<SetDynamic>(dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
    if (set_dynamic != nullptr) set_dynamic(1);
}

PixPtr pix_from_rgba(const Image& image) {
    PixPtr pix(pixCreate(image.width, image.height, 32));
    if (!pix) return nullptr;
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            l_uint32 v = 0;
            composeRGBAPixel(p[0], p[1], p[2], p[3], &v);
            data[y * wpl + x] = v;
        }
    return pix;
}

class TesseractRecognizer final : public TextRecognizer {
public:
    Status init() {
        setMsgSeverity(L_SEVERITY_NONE);  // failures come back as errors, not as lines on stderr
        if (api_.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            return fail("could not start the OCR engine — is tesseract's English data (tesseract-ocr-eng) installed?");
        api_.SetPageSegMode(tesseract::PSM_AUTO);
        return {};
    }
    ~TesseractRecognizer() override { api_.End(); }

    Result<std::string> recognize(const Image& image) override {
        if (image.width <= 0 || image.height <= 0) return fail("the image is empty");
        const std::size_t want = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
        if (image.rgba.size() != want)
            return failf("the image is {} bytes for {}x{}, expected {}", image.rgba.size(), image.width, image.height,
                         want);
        PixPtr pix = pix_from_rgba(image);
        if (!pix) return fail("out of memory for the image");
        return run(std::move(pix));
    }

    Result<std::string> recognize_file(const std::filesystem::path& path) override {
        const std::string shown = fmt::format("could not open {}", path.string());
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return std::unexpected(Error(shown, Error(std::strerror(errno))));
        PixPtr pix(pixReadStream(f, 0));
        std::fclose(f);
        if (!pix) return std::unexpected(Error(shown, Error("not a readable PNG or JPEG image")));
        return run(std::move(pix));
    }

private:
    Result<std::string> run(PixPtr pix) {
        const int side = std::max(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
        if (side > kOcrMaxImageSide) {
            const float scale = static_cast<float>(kOcrMaxImageSide) / static_cast<float>(side);
            PixPtr smaller(pixScale(pix.get(), scale, scale));
            if (!smaller) return fail("could not scale the image down");
            pix = std::move(smaller);
        }
        std::lock_guard lk(mu_);
        fit_workers_to_load();
        api_.SetImage(pix.get());
        tesseract::ETEXT_DESC monitor;
        monitor.set_deadline_msecs(static_cast<int>(std::chrono::milliseconds(kOcrTimeout).count()));
        const int rc = api_.Recognize(&monitor);
        const bool late = monitor.deadline_exceeded();
        std::unique_ptr<char[]> text(rc == 0 && !late ? api_.GetUTF8Text() : nullptr);
        api_.Clear();
        if (late) return failf("OCR did not complete within {} s", kOcrTimeout.count());
        if (rc != 0 || !text) return fail("OCR did not complete");
        return tidy_lines(text.get());
    }

    std::mutex mu_;
    tesseract::TessBaseAPI api_;
};

}  // namespace

Result<std::shared_ptr<TextRecognizer>> open_text_recognizer() {
    auto r = std::make_shared<TesseractRecognizer>();
    if (auto s = r->init(); !s) return std::unexpected(s.error());
    return std::shared_ptr<TextRecognizer>(std::move(r));
}

}  // namespace zorvik::platform
