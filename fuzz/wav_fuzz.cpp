// The WAV reader over arbitrary bytes: it either refuses the header or reads samples in range,
// and the piecewise 16 kHz read gives what the whole-buffer conversion gives.
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "audio/resample.h"
#include "handsfree/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto r = zorvik::handsfree::open_wav_bytes_reader(std::make_unique<std::istringstream>(bytes));
    if (!r) return 0;
    const auto rate = r->header().sample_rate;
    if (rate < zorvik::handsfree::kMinWavRate || rate > zorvik::handsfree::kMaxWavRate) std::abort();
    const bool is_int = r->header().format == zorvik::handsfree::WavFormat::Int;
    const std::vector<float> mono = zorvik::handsfree::read_mono(*r);
    for (float s : mono)
        if (is_int && (s < -1.0f || s > 1.0f)) std::abort();
    auto again = zorvik::handsfree::open_wav_bytes_reader(std::make_unique<std::istringstream>(bytes));
    if (!again) std::abort();
    auto pieces = zorvik::handsfree::read_reader_16k(*again);
    if (!pieces) return 0;
    const std::vector<float> whole = zorvik::audio::resample_to_16k(mono, rate);
    if (pieces->size() != whole.size()) std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (!(pieces->at(i) == whole[i]) && !(std::isnan(pieces->at(i)) && std::isnan(whole[i]))) std::abort();
    return 0;
}
