#pragma once
// The declared application configuration, compiled into the program: identity, the windows
// that exist from the start, the asset scope and the bundle's origin.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/window_host.h"
#include "zorvik/common/fs.h"

namespace zorvik::shell {

struct AppIdentity {
    std::string_view product = "Zorvik";
    std::string_view version = "0.9.0";
    std::string_view identifier = "dev.halcot.zorvik";
    std::string_view authors = "Halcot";
    std::string_view description = "Zorvik \u2014 voice input for developers";
    std::string_view package = "zorvik-ui";
    // Named by the start-up errors about missing windows.
    std::string_view config_name = "zorvik-ui.conf";
    std::string_view update_endpoint = "https://releases.halcot.dev/zorvik/release/latest.json";
    // The maker's minisign public key, its key file Base64-encoded on one line. Empty until the
    // maker's key exists: every update call then says that this build cannot update itself.
    std::string_view update_public_key = "";
};

const AppIdentity& app_identity();

// "main", "hud" and "menubar", in this order.
std::span<const WindowSpec> declared_windows();

// Where the heads-up display starts: centred on the primary monitor's full size (W x H physical
// pixels at scale s), 110 logical pixels above its bottom; not offset by the monitor's origin.
Point hud_start_position(std::int32_t width, std::int32_t height, double scale);

// The custom scheme and host the bundle is served from; only pages of this origin get commands.
inline constexpr std::string_view bundle_scheme = "zorvik";
inline constexpr std::string_view bundle_host = "localhost";
// "zorvik://localhost/index.html#hud"
std::string bundle_url(std::string_view page);
// True when `uri` is a page of the embedded bundle (scheme and host match exactly).
bool is_bundle_origin(std::string_view uri);
// The served path of a bundle address ("/index.html"), or nothing for another origin.
std::optional<std::string> bundle_path(std::string_view uri);

// Asset protocol: files below "$HOME/.zorvik" at any depth.
inline constexpr std::string_view asset_scheme = "asset";
// Resolves `requested` (symbolic links and ".." steps included) and accepts it only when the
// real path lies inside the real scope folder. The error is the refusal text.
std::expected<std::filesystem::path, std::string> resolve_asset(const std::filesystem::path& home,
                                                                std::string_view requested);

// Pages show icons and screenshots through the protocol; a larger file is not served.
inline constexpr std::uintmax_t kMaxAssetBytes = std::uintmax_t{64} << 20;

struct OpenedAsset {
    File file;                   // at its start, unread; reads may block as on any regular file
    std::filesystem::path path;  // the real path, which names the content type
};

// An asset within the scope, opened as private data: this user's own regular file of at most
// kMaxAssetBytes, its size judged on the open descriptor. Opening never waits (a FIFO or a
// device is refused, not read). The error is the refusal text.
std::expected<OpenedAsset, std::string> open_asset(const std::filesystem::path& home, std::string_view requested);

// Decodes the percent escapes of an asset address's path ("asset://localhost/%2Fhome%2F...").
std::optional<std::string> asset_request_path(std::string_view uri);

}  // namespace zorvik::shell
