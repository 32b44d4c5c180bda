// PNG bytes from the clipboard: decoding arbitrary bytes gives an error or an image whose
// pixel buffer matches its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zorvik/platform/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto img = zorvik::platform::decode_png(std::string_view(reinterpret_cast<const char*>(data), size));
    if (img && img->rgba.size() != static_cast<std::size_t>(img->width) * img->height * 4) std::abort();
    return 0;
}
