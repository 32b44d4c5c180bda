#include "meeting/segments.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include "zorvik/common/fs.h"

namespace zorvik::meeting {
namespace fs = std::filesystem;

std::string segment_file_name(std::string_view prefix, std::uint32_t number) {
    return fmt::format("{}-{:04}.wav", prefix, number);
}

std::int16_t to_pcm16(float sample) {
    if (std::isnan(sample)) return 0;
    float v = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
    v = std::clamp(v, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(v);  // truncation toward zero
}

namespace {

void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::array<std::uint8_t, 44> wav_header() {
    std::array<std::uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    std::memcpy(h.data() + 8, "WAVE", 4);
    std::memcpy(h.data() + 12, "fmt ", 4);
    put_u32(h.data() + 16, 16);
    put_u16(h.data() + 20, 1);
    put_u16(h.data() + 22, 1);
    put_u32(h.data() + 24, 16000);
    put_u32(h.data() + 28, 32000);
    put_u16(h.data() + 32, 2);
    put_u16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    return h;
}

Error os_error() { return Error(std::strerror(errno)); }

}  // namespace

void SegmentWriter::FileCloser::operator()(std::FILE* f) const { std::fclose(f); }

SegmentWriter::~SegmentWriter() { (void)finalize_segment(); }

Result<SegmentWriter> segment_writer_new(const fs::path& folder, std::string prefix) {
    SegmentWriter w;
    w.audio_dir_ = folder / "audio";
    std::error_code ec;
    fs::create_directories(w.audio_dir_, ec);
    if (ec)
        return std::unexpected(
            Error(ec.message()).context(fmt::format("failed to create {}", display_path(w.audio_dir_))));
    w.prefix_ = std::move(prefix);
    return w;
}

Status SegmentWriter::write(std::span<const float> samples) {
    std::vector<std::uint8_t> bytes;
    while (!samples.empty()) {
        if (!file_) {
            ++number_;
            const fs::path path = audio_dir_ / segment_file_name(prefix_, number_);
            auto opened = open_private_output(path);
            if (!opened)
                return std::unexpected(
                    Error(fmt::format("failed to create {}", display_path(path)), std::move(opened.error())));
            file_.reset(opened->release());
            std::FILE* f = file_.get();
            std::setvbuf(f, nullptr, _IOFBF, 8192);
            const auto header = wav_header();
            if (std::fwrite(header.data(), 1, header.size(), f) != header.size()) return std::unexpected(os_error());
            in_segment_ = 0;
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), SEGMENT_SAMPLES - in_segment_));
        bytes.resize(n * 2);
        for (std::size_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::uint16_t>(to_pcm16(samples[i]));
            bytes[2 * i] = static_cast<std::uint8_t>(v);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) return std::unexpected(os_error());
        in_segment_ += n;
        total_ += n;
        samples = samples.subspan(n);
        if (in_segment_ >= SEGMENT_SAMPLES) {
            if (auto s = finalize_segment(); !s) return s;
        }
    }
    return {};
}

Status SegmentWriter::finalize_segment() {
    std::unique_ptr<std::FILE, FileCloser> f = std::move(file_);
    if (!f) return {};
    const std::uint64_t data = in_segment_ * 2;
    std::uint8_t b[4];
    bool ok = std::fflush(f.get()) == 0;
    put_u32(b, static_cast<std::uint32_t>(data + 36));
    ok = ok && std::fseek(f.get(), 4, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f.get()) == 4;
    put_u32(b, static_cast<std::uint32_t>(data));
    ok = ok && std::fseek(f.get(), 40, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f.get()) == 4;
    ok = ok && std::fflush(f.get()) == 0;
    Error cause = ok ? Error() : os_error();
    const bool closed = std::fclose(f.release()) == 0;
    if (!ok || !closed) {
        if (ok) cause = os_error();
        return std::unexpected(std::move(cause).context("failed to finalize a WAV segment"));
    }
    return {};
}

}  // namespace zorvik::meeting
