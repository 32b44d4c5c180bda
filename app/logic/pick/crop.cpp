#include "pick/crop.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "shell/probe_log.h"
#include "zorvik/common/fs.h"
#include "zorvik/platform/env.h"

namespace zorvik::shell {

std::optional<Rect> element_crop(const Picked& e, std::int32_t mx, std::int32_t my, std::uint32_t iw,
                                 std::uint32_t ih) {
    const auto sat_sub = [](std::int64_t a, std::int64_t b) { return std::max<std::int64_t>(a - b, 0); };
    const std::int64_t left = std::max<std::int64_t>(std::int64_t{e.x} - mx, 0);
    const std::int64_t top = std::max<std::int64_t>(std::int64_t{e.y} - my, 0);
    const std::int64_t w = std::min<std::int64_t>(std::max(e.w, 0), sat_sub(iw, left));
    const std::int64_t h = std::min<std::int64_t>(std::max(e.h, 0), sat_sub(ih, top));
    if (w == 0 || h == 0) return std::nullopt;
    return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(w),
                static_cast<std::int32_t>(h)};
}

std::uint64_t next_ref_number(const std::filesystem::path& folder) {
    std::uint64_t top = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with("ref-") || !name.ends_with(".png")) continue;
        std::string_view digits(name.data() + 4, name.size() - 8);
        if (digits.starts_with('+')) digits.remove_prefix(1);
        if (digits.empty()) continue;
        std::uint32_t n = 0;
        auto [p, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (err != std::errc{} || p != digits.data() + digits.size()) continue;
        top = std::max<std::uint64_t>(top, n);
    }
    return top + 1;
}

Result<std::string> save_picked_element(platform::ScreenGrab& grab, const Picked& e,
                                        const std::optional<std::string>& assets) {
    if (!assets) return fail("no free-mode session is open");
    const std::int64_t cx = std::int64_t{e.x} + e.w / 2, cy = std::int64_t{e.y} + e.h / 2;
    auto monitors = grab.monitors();
    if (!monitors) return fail(fmt::format("no monitor under the element: {}", monitors.error().message()));
    const platform::GrabMonitor* at = nullptr;
    for (const auto& m : *monitors)
        if (m.x <= cx && cx < std::int64_t{m.x} + m.width && m.y <= cy && cy < std::int64_t{m.y} + m.height) {
            at = &m;
            break;
        }
    if (!at) return fail(fmt::format("no monitor under the element: none holds {},{}", cx, cy));
    auto image = grab.capture(*at);
    if (!image) return fail(fmt::format("could not read the screen: {}", image.error().message()));
    auto crop = element_crop(e, at->x, at->y, static_cast<std::uint32_t>(std::max(image->width, 0)),
                             static_cast<std::uint32_t>(std::max(image->height, 0)));
    if (!crop) return fail("the element is not on this monitor");
    platform::Image cut;
    cut.width = crop->w;
    cut.height = crop->h;
    cut.rgba.reserve(static_cast<std::size_t>(crop->w) * crop->h * 4);
    for (std::int32_t row = 0; row < crop->h; ++row) {
        const auto from =
            image->rgba.begin() + ((static_cast<std::ptrdiff_t>(crop->y) + row) * image->width + crop->x) * 4;
        cut.rgba.insert(cut.rgba.end(), from, from + static_cast<std::ptrdiff_t>(crop->w) * 4);
    }
    auto png = platform::encode_png(cut);
    if (!png) return fail(fmt::format("could not encode the crop: {}", png.error().message()));
    const std::filesystem::path folder = *assets;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(fmt::format("could not create {}: {}", folder.string(), ec.message()));
    const auto file = folder / fmt::format("ref-{}.png", next_ref_number(folder));
    if (auto w = write_file_atomic(file, *png); !w)
        return fail(fmt::format("could not write {}: {}", file.string(), w.error().message()));
    return file.string();
}

bool pick_probe_enabled() {
    static const bool on = [] {
        auto v = platform::env_text("ZORVIK_PICK_PROBE");
        return v && *v != "0";
    }();
    return on;
}

void pick_probe_log(std::string_view line) {
    if (!pick_probe_enabled()) return;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    if (auto out = open_private_log(probe_log_dir() / "zorvik-pick-probe.log", false)) {
        const std::string entry = std::string(line) + '\n';
        (void)std::fwrite(entry.data(), 1, entry.size(), out->get());
    }
}

}  // namespace zorvik::shell
