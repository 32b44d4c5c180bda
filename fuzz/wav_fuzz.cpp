// The WAV reader over arbitrary bytes: it either refuses the header or reads samples in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "handsfree/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto r = zorvik::handsfree::open_wav_bytes_reader(
        std::make_unique<std::istringstream>(std::string(reinterpret_cast<const char*>(data), size)));
    if (!r) return 0;
    const bool is_int = r->header().format == zorvik::handsfree::WavFormat::Int;
    for (float s : zorvik::handsfree::read_mono(*r))
        if (is_int && (s < -1.0f || s > 1.0f)) std::abort();
    return 0;
}
