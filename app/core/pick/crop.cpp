#include "pick/crop.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "shell/probe_log.h"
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
    std::ofstream out(probe_log_dir() / "zorvik-pick-probe.log", std::ios::app);
    if (out) out << line << '\n';
}

}  // namespace zorvik::shell
