// PNG bytes from the clipboard: decoding arbitrary bytes gives an error or an image whose
// pixel buffer matches its size. Chunk checksums are recomputed first, so mutations reach
// the decoder instead of stopping at the checksum test.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zorvik/platform/image_file.h"

namespace {

std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t{static_cast<std::uint8_t>(s[at])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 2])} << 8) |
           std::uint32_t{static_cast<std::uint8_t>(s[at + 3])};
}

void fix_checksums(std::string& png) {
    std::size_t at = 8;  // after the signature
    while (at + 12 <= png.size()) {
        const std::uint32_t len = be32(png, at);
        if (len > png.size() - at - 12) break;
        const auto* type_and_data = reinterpret_cast<const Bytef*>(png.data() + at + 4);
        const auto crc = static_cast<std::uint32_t>(crc32(0, type_and_data, len + 4));
        const std::size_t c = at + 8 + len;
        for (int i = 0; i < 4; ++i) png[c + i] = static_cast<char>(crc >> (24 - 8 * i));
        at = c + 4;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fix_checksums(bytes);
    auto img = zorvik::platform::decode_png(bytes);
    if (img && img->rgba.size() != static_cast<std::size_t>(img->width) * img->height * 4) std::abort();
    return 0;
}
