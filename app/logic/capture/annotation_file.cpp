#include "capture/annotation_file.h"

#include <png.h>

#include <fmt/format.h>

#include <vector>

#include "zorvik/common/base64.h"

namespace zorvik::shell {

std::expected<std::string, std::string> base64_decode(std::string_view t) {
    auto r = zorvik::base64_decode(t);
    if (!r) return std::unexpected(r.error().message());
    return std::move(*r);
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> png_size(std::string_view png) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) {
        std::string e = img.message;
        png_image_free(&img);
        return std::unexpected(e);
    }
    // A picture this large is refused before its pixels are allocated.
    if (static_cast<std::uint64_t>(img.width) * img.height > (1ull << 26)) {
        png_image_free(&img);
        return std::unexpected(fmt::format("the picture is too large ({}x{})", img.width, img.height));
    }
    img.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
        std::string e = img.message;
        png_image_free(&img);
        return std::unexpected(e);
    }
    return std::pair{img.width, img.height};
}

std::expected<ParsedAnnotationFile, std::string> parse_annotation_file(std::string_view text) {
    auto v = json::parse(text);
    if (!v) return std::unexpected(fmt::format("not JSON: {}", v.error().message));
    auto* ver = v->find_last("v");
    if (!ver || !ver->as_unsigned() || *ver->as_unsigned() != 1) return std::unexpected("unsupported sidecar version");
    auto* base = v->find_last("base");
    if (!base || !base->as_string()) return std::unexpected("no base image in the sidecar");
    auto png = base64_decode(*base->as_string());
    if (!png) return std::unexpected(fmt::format("bad base image payload: {}", png.error()));
    if (png->size() < 4 || png->compare(0, 4, "\x89PNG") != 0)
        return std::unexpected("the sidecar's base image is not a PNG");
    auto* ann = v->find_last("annotations");
    if (!ann || !ann->as_array()) return std::unexpected("no annotation list in the sidecar");
    return ParsedAnnotationFile{std::move(*png), *ann};
}

}  // namespace zorvik::shell
