// An annotation sidecar as a reopen reads it from disk: the sidecar checked, then its base
// picture decoded. Seeds in fuzz/seeds/capture_sidecar_fuzz hold valid sidecars.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "capture/sidecar_read.h"

using namespace zorvik::shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto parsed = parse_capture_sidecar(text)) (void)png_size(parsed->png);
    return 0;
}
