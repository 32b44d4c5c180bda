#include "handsfree/wav.h"

#include "audio/resample.h"
#include "zorvik/common/fs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <streambuf>

#include <fmt/format.h>

namespace zorvik::handsfree {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool read_exact(std::istream& in, std::uint8_t* out, std::size_t n) {
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

bool skip(std::istream& in, std::uint64_t n) {
    std::array<char, 4096> junk;
    while (n > 0) {
        const auto step = static_cast<std::streamsize>(std::min<std::uint64_t>(n, junk.size()));
        in.read(junk.data(), step);
        if (in.gcount() != step) return false;
        n -= static_cast<std::uint64_t>(step);
    }
    return true;
}

Error malformed(std::string why) { return Error("not a readable WAV file", Error(std::move(why))); }

}  // namespace

Result<WavReader> open_wav_bytes_reader(std::unique_ptr<std::istream> in) {
    std::uint8_t riff[12];
    if (!read_exact(*in, riff, 12)) return std::unexpected(malformed("the file is shorter than a WAV header"));
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::unexpected(malformed("no RIFF WAVE signature"));
    WavHeader h;
    bool have_fmt = false;
    for (;;) {
        std::uint8_t chunk[8];
        if (!read_exact(*in, chunk, 8)) return std::unexpected(malformed(have_fmt ? "no data chunk" : "no fmt chunk"));
        const std::uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return std::unexpected(malformed(fmt::format("fmt chunk of {} bytes is too short", size)));
            if (size > 1024) return std::unexpected(malformed(fmt::format("fmt chunk of {} bytes is too long", size)));
            std::vector<std::uint8_t> body(size);
            if (!read_exact(*in, body.data(), size)) return std::unexpected(malformed("the fmt chunk is cut short"));
            if (size % 2 == 1 && !skip(*in, 1)) return std::unexpected(malformed("the fmt chunk is cut short"));
            std::uint16_t tag = le16(body.data());
            h.channels = le16(body.data() + 2);
            h.sample_rate = le32(body.data() + 4);
            h.bits_per_sample = le16(body.data() + 14);
            if (tag == kFormatExtensible) {
                if (size < 26) return std::unexpected(malformed("the extensible fmt chunk is too short"));
                tag = le16(body.data() + 24);  // first two bytes of the sub-format GUID
            }
            if (tag == kFormatPcm) {
                h.format = WavFormat::Int;
                if (h.bits_per_sample < 8 || h.bits_per_sample > 32 || h.bits_per_sample % 8 != 0)
                    return std::unexpected(
                        malformed(fmt::format("{}-bit integer samples are not supported", h.bits_per_sample)));
            } else if (tag == kFormatFloat) {
                h.format = WavFormat::Float;
                if (h.bits_per_sample != 32)
                    return std::unexpected(
                        malformed(fmt::format("{}-bit float samples are not supported", h.bits_per_sample)));
            } else {
                return std::unexpected(malformed(fmt::format("sample format {} is not supported", tag)));
            }
            if (h.channels == 0) return std::unexpected(malformed("the header gives 0 channels"));
            if (h.sample_rate < kMinWavRate || h.sample_rate > kMaxWavRate)
                return std::unexpected(malformed(fmt::format("a sample rate of {} Hz is outside {}–{} Hz",
                                                             h.sample_rate, kMinWavRate, kMaxWavRate)));
            if (h.channels > kMaxWavChannels)
                return std::unexpected(
                    malformed(fmt::format("{} channels are more than {}", h.channels, kMaxWavChannels)));
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_fmt) return std::unexpected(malformed("the data chunk comes before the fmt chunk"));
            h.data_bytes = size;
            break;
        } else if (!skip(*in, size + (size % 2))) {
            return std::unexpected(malformed(have_fmt ? "no data chunk" : "no fmt chunk"));
        }
    }
    WavReader r;
    r.in_ = std::move(in);
    r.header_ = h;
    r.left_ = h.data_bytes;
    return r;
}

Result<WavReader> open_wav_reader(const std::filesystem::path& path, ReadOptions opts) {
    // A FIFO or device in the recording's place is refused before anything waits on it; the
    // stream reads the very file that was checked.
    auto opened = open_input_stream(path, opts);
    if (!opened) return std::unexpected(opened.error());
    std::istream& file = **opened;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size < 0 || !file) return fail("it cannot be read from its start");
    auto r = open_wav_bytes_reader(std::move(*opened));
    if (!r) return r;
    const std::streamoff at = file.tellg();
    const std::uint64_t held = at >= 0 && size > at ? static_cast<std::uint64_t>(size - at) : 0;
    r->left_ = std::min(r->left_, held);
    return r;
}

bool WavReader::next_sample(std::span<std::uint8_t> bytes) {
    if (left_ < bytes.size()) return false;
    if (!read_exact(*in_, bytes.data(), bytes.size())) {
        left_ = 0;
        return false;
    }
    left_ -= bytes.size();
    return true;
}

namespace {

float f32_sample(const std::array<std::uint8_t, 4>& b) {
    const std::uint32_t bits = le32(b.data());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

float int_sample(const std::array<std::uint8_t, 4>& b, std::uint16_t bits, float scale) {
    const std::size_t width = bits / 8;
    std::int64_t v;
    if (width == 1) {
        v = static_cast<std::int64_t>(b[0]) - 128;  // 8-bit WAV is unsigned, centred on 128
    } else {
        std::uint32_t u = 0;
        for (std::size_t i = 0; i < width; ++i) u |= static_cast<std::uint32_t>(b[i]) << (8 * i);
        const std::uint32_t sign = 1u << (bits - 1);
        v = static_cast<std::int64_t>(u);
        if (u & sign) v -= static_cast<std::int64_t>(sign) * 2;
    }
    return static_cast<float>(v) / scale;
}

}  // namespace

std::vector<float> wav_samples_f32(WavReader& reader) {
    std::vector<float> out;
    std::array<std::uint8_t, 4> b;
    while (reader.next_sample(b)) out.push_back(f32_sample(b));
    return out;
}

std::vector<float> wav_samples_int(WavReader& reader, std::uint16_t bits) {
    std::vector<float> out;
    if (bits < 8 || bits > 32 || bits % 8 != 0) return out;
    const std::size_t width = bits / 8;
    const float scale = static_cast<float>(std::ldexp(1.0, bits - 1));
    std::array<std::uint8_t, 4> b{};
    while (reader.next_sample(std::span(b.data(), width))) out.push_back(int_sample(b, bits, scale));
    return out;
}

std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint16_t channels) {
    std::vector<float> out;
    if (channels == 0) return out;
    out.reserve(samples.size() / channels + 1);
    for (std::size_t i = 0; i < samples.size(); i += channels) {
        float sum = -0.0f;
        for (std::size_t c = i; c < std::min(samples.size(), i + channels); ++c) sum += samples[c];
        out.push_back(sum / static_cast<float>(channels));
    }
    return out;
}

std::vector<float> read_mono(WavReader& reader) {
    const WavHeader& h = reader.header();
    std::vector<float> samples =
        h.format == WavFormat::Float ? wav_samples_f32(reader) : wav_samples_int(reader, h.bits_per_sample);
    if (h.channels >= 2) return downmix_to_mono(samples, h.channels);
    return samples;
}

Result<std::vector<float>> read_wav_16k(const std::filesystem::path& path, ReadOptions opts) {
    auto reader = open_wav_reader(path, opts);
    if (!reader) return std::unexpected(reader.error().context(fmt::format("failed to open {}", path.string())));
    return read_reader_16k(*reader);
}

Result<std::vector<float>> read_reader_16k(WavReader& reader) {
    const WavHeader& h = reader.header();
    const std::size_t width = h.bits_per_sample / 8;
    const float scale = static_cast<float>(std::ldexp(1.0, h.bits_per_sample - 1));
    // Refused by its length before a byte of it is read.
    if (reader.bytes_left() / (width * h.channels) / h.sample_rate > kMaxWavSeconds)
        return failf("the recording is longer than {} hours", kMaxWavSeconds / 3600);
    audio::Resampler16k resampler(h.sample_rate);
    std::vector<float> out, mono;
    // A piece of about a second at a time: memory holds the 16 kHz result and one piece.
    constexpr std::size_t kFramesPerPiece = 65536;
    mono.reserve(kFramesPerPiece);
    std::array<std::uint8_t, 4> b{};
    bool more = true;
    while (more) {
        mono.clear();
        while (mono.size() < kFramesPerPiece) {
            float sum = -0.0f;
            std::uint16_t got = 0;
            for (; got < h.channels; ++got) {
                if (!reader.next_sample(std::span(b.data(), width))) break;
                sum += h.format == WavFormat::Float ? f32_sample(b) : int_sample(b, h.bits_per_sample, scale);
            }
            if (got < h.channels) {
                more = false;
                // A short last frame is still divided by the full count.
                if (got > 0) mono.push_back(sum / static_cast<float>(h.channels));
                break;
            }
            mono.push_back(h.channels >= 2 ? sum / static_cast<float>(h.channels) : sum);
        }
        resampler.push(mono, out);
        if (out.size() > kMaxWavSeconds * audio::kTargetRate)
            return failf("the recording is longer than {} hours", kMaxWavSeconds / 3600);
    }
    resampler.finish(out);
    return out;
}

}  // namespace zorvik::handsfree
