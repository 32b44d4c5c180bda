#include "zorvik/platform/audio.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zorvik::platform {

std::string_view sample_format_name(SampleFormat f) {
    switch (f) {
        case SampleFormat::F32: return "F32";
        case SampleFormat::I16: return "I16";
    }
    return "F32";
}

std::shared_ptr<AudioHost> system_audio() {
    static std::once_flag once;
    static std::shared_ptr<AudioHost> host;
    std::call_once(once, [] { host = make_pulse_audio_host(); });
    return host;
}

namespace {
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
}  // namespace

Result<WavPcm> parse_wav_pcm(std::span<const std::uint8_t> wav) {
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAV file");
    WavPcm out;
    bool have_fmt = false;
    std::size_t pos = 12;
    while (pos + 8 <= wav.size()) {
        const std::uint8_t* h = wav.data() + pos;
        std::uint32_t size = le32(h + 4);
        std::size_t body = pos + 8;
        std::size_t avail = wav.size() - body;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) return fail("WAV format chunk is truncated");
            std::uint16_t tag = le16(h + 8);
            out.channels = le16(h + 10);
            out.rate = le32(h + 12);
            std::uint16_t bits = le16(h + 22);
            if (tag == 1 && bits == 16)
                out.format = SampleFormat::I16;
            else if (tag == 3 && bits == 32)
                out.format = SampleFormat::F32;
            else
                return failf("unsupported WAV sample format (tag {}, {} bits)", tag, bits);
            if (out.channels == 0 || out.rate == 0) return fail("WAV header has no channels or no rate");
            have_fmt = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            if (!have_fmt) return fail("WAV data comes before its format");
            std::size_t n = std::min<std::size_t>(size, avail);
            std::size_t frame = std::size_t(out.channels) * (out.format == SampleFormat::I16 ? 2 : 4);
            out.data = wav.subspan(body, n - n % frame);
            return out;
        }
        if (size > avail) break;
        pos = body + size + (size & 1);
    }
    return fail("WAV file has no data chunk");
}

}  // namespace zorvik::platform
