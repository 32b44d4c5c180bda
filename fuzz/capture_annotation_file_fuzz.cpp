// An annotation file as a reopen reads it from disk: the file checked, then its base
// picture decoded. Seeds in fuzz/seeds/capture_annotation_file_fuzz hold valid annotation files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "capture/annotation_file.h"

using namespace zorvik::shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto parsed = parse_annotation_file(text)) (void)png_size(parsed->png);
    return 0;
}
