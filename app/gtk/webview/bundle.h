#pragma once
// The page bundle embedded in the program: one Brotli stream per served path.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::shell {

struct BundleFile {
    std::string_view path;  // "/index.html"
    std::string_view brotli;
};

std::span<const BundleFile> bundle_files();

// The file served at `path` ("/" means "/index.html"), decompressed; nothing when the bundle
// has no such file.
std::optional<std::string> bundle_read(std::string_view path);
// The content type by file name.
std::string_view bundle_content_type(std::string_view path);

}  // namespace zorvik::shell
