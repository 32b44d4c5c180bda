#include "surface/app_config.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <expected>
#include <system_error>

namespace zorvik::shell {
namespace {

WindowSpec make_main() {
    WindowSpec w;
    w.label = "main";
    w.page = "index.html";
    w.title = "Zorvik";
    w.width = 900;
    w.height = 640;
    return w;
}

// The heads-up display and the edge bar: frameless, transparent, on top, out of the taskbar,
// hidden and unfocused at creation.
WindowSpec make_overlay(std::string label, std::string title, double w, double h) {
    WindowSpec s;
    s.label = label;
    s.page = "index.html#" + label;
    s.title = std::move(title);
    s.width = w;
    s.height = h;
    s.visible = false;
    s.focused = false;
    s.resizable = false;
    s.decorations = false;
    s.transparent = true;
    s.always_on_top = true;
    s.skip_taskbar = true;
    s.shadow = false;
    return s;
}

const std::array<WindowSpec, 3>& windows() {
    static const std::array<WindowSpec, 3> w{make_main(), make_overlay("hud", "Zorvik HUD", 364, 132),
                                             make_overlay("menubar", "Zorvik Bar", 18, 76)};
    return w;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int a = hex(s[i + 1]), b = hex(s[i + 2]);
        if (a < 0 || b < 0) return std::nullopt;
        out += static_cast<char>(a * 16 + b);
        i += 2;
    }
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

// "scheme://host/path?query#fragment" -> path, when scheme and host match.
std::optional<std::string_view> path_of(std::string_view uri, std::string_view scheme, std::string_view host) {
    if (!uri.starts_with(scheme) || uri.substr(scheme.size(), 3) != "://") return std::nullopt;
    auto rest = uri.substr(scheme.size() + 3);
    auto slash = rest.find('/');
    auto authority = rest.substr(0, slash);
    if (authority != host) return std::nullopt;
    if (slash == std::string_view::npos) return std::string_view("/");
    auto path = rest.substr(slash);
    auto end = path.find_first_of("?#");
    return path.substr(0, end);
}

}  // namespace

const AppIdentity& app_identity() {
    static const AppIdentity id;
    return id;
}

std::span<const WindowSpec> declared_windows() { return windows(); }

Point hud_start_position(std::int32_t width, std::int32_t height, double scale) {
    // Truncated toward zero, saturating at the 32-bit range; not a number gives 0.
    auto trunc = [](double v) -> std::int32_t {
        if (std::isnan(v)) return 0;
        if (v >= 2147483647.0) return 2147483647;
        if (v <= -2147483648.0) return -2147483647 - 1;
        return static_cast<std::int32_t>(v);
    };
    std::int32_t a = trunc(364 * scale), b = trunc(132 * scale), c = trunc(110 * scale);
    return Point{(width - a) / 2, height - (b + c)};
}

std::string bundle_url(std::string_view page) { return fmt::format("{}://{}/{}", bundle_scheme, bundle_host, page); }

bool is_bundle_origin(std::string_view uri) { return path_of(uri, bundle_scheme, bundle_host).has_value(); }

std::optional<std::string> bundle_path(std::string_view uri) {
    auto p = path_of(uri, bundle_scheme, bundle_host);
    if (!p) return std::nullopt;
    return percent_decode(*p);
}

std::optional<std::string> asset_request_path(std::string_view uri) {
    auto p = path_of(uri, asset_scheme, "localhost");
    if (!p) return std::nullopt;
    auto decoded = percent_decode(p->substr(1));  // the path itself is one escaped segment
    if (!decoded || decoded->empty()) return std::nullopt;
    return decoded;
}

std::expected<std::filesystem::path, std::string> resolve_asset(const std::filesystem::path& home,
                                                                std::string_view requested) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path scope = fs::canonical(home / ".zorvik", ec);
    if (ec)
        return std::unexpected(
            fmt::format("asset refused: the asset folder {} is missing", (home / ".zorvik").string()));
    fs::path real = fs::canonical(fs::path(std::string(requested)), ec);
    if (ec) return std::unexpected(fmt::format("asset refused: {} ({})", requested, ec.message()));
    // What kind of file it is, the opening judges: a FIFO is refused there without being read.
    if (!path_starts_with(real, scope) || real == scope)
        return std::unexpected(fmt::format("asset refused: {} is outside the allowed folder", requested));
    return real;
}

std::expected<OpenedAsset, std::string> open_asset(const std::filesystem::path& home, std::string_view requested) {
    auto real = resolve_asset(home, requested);
    if (!real) return std::unexpected(real.error());
    // The path is already real: a link swapped in at its end since is refused, not followed.
    auto opened = open_regular_file(*real, "rb",
                                    ReadOptions{.max_bytes = kMaxAssetBytes, .own_only = true, .follow_links = false});
    if (!opened) return std::unexpected(fmt::format("asset refused: {} ({})", requested, opened.error().display()));
    return OpenedAsset{std::move(*opened), std::move(*real)};
}

}  // namespace zorvik::shell
