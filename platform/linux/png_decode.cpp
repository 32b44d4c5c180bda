#include <png.h>

#include <cstring>

#include <fmt/format.h>

#include "zorvik/platform/image_file.h"

namespace zorvik::platform {

Result<Image> decode_png(std::string_view bytes) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
        return std::unexpected(Error("not a readable PNG image", Error(img.message)));
    if (img.width == 0 || img.height == 0 || img.width > kMaxDecodedSide || img.height > kMaxDecodedSide ||
        static_cast<std::size_t>(img.width) * img.height * 4 > kMaxDecodedBytes) {
        png_image_free(&img);
        return failf("the image is too large to read ({}x{})", img.width, img.height);
    }
    img.format = PNG_FORMAT_RGBA;
    Image out;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        const std::string why = img.message;
        png_image_free(&img);
        return std::unexpected(Error("not a readable PNG image", Error(why)));
    }
    return out;
}

}  // namespace zorvik::platform
