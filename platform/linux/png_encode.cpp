#include <png.h>

#include <csetjmp>
#include <string>

#include "zorvik/platform/screen_grab.h"

namespace zorvik::platform {

namespace {
struct Sink {
    std::string bytes;
    std::string error;
};
void on_write(png_structp p, png_bytep data, png_size_t n) {
    static_cast<Sink*>(png_get_io_ptr(p))->bytes.append(reinterpret_cast<const char*>(data), n);
}
void on_error(png_structp p, png_const_charp msg) {
    static_cast<Sink*>(png_get_error_ptr(p))->error = msg;
    png_longjmp(p, 1);
}
void on_warning(png_structp, png_const_charp) {}
}  // namespace

Result<std::string> encode_png(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return failf("not an RGBA image of {}x{}", image.width, image.height);
    Sink sink;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (p == nullptr) return fail("could not start the PNG encoder");
    png_infop info = png_create_info_struct(p);
    if (info == nullptr || setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        return fail(sink.error.empty() ? "the PNG encoder failed" : sink.error);
    }
    png_set_write_fn(p, &sink, on_write, nullptr);
    png_set_compression_level(p, 1);
    png_set_filter(p, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(p, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        png_write_row(p, const_cast<png_bytep>(image.rgba.data() + stride * static_cast<std::size_t>(y)));
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return std::move(sink.bytes);
}

}  // namespace zorvik::platform
