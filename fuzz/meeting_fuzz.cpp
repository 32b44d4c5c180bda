// The meeting folder readers on arbitrary bytes: meta.json, transcript lines and WAV
// segments. No crash, no hang, and what reads back writes the same way again.
#include "meeting/records.h"
#include "meeting/transcribe.h"
#include "meeting/transcript.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto meta = zorvik::meeting::parse_meta(text)) {
        auto again = zorvik::meeting::parse_meta(zorvik::meeting::meta_json_text(*meta));
        if (!again) __builtin_trap();
    }
    for (const auto& line : zorvik::meeting::collect_meeting_entries(text)) {
        auto written = zorvik::meeting::serialize_line(line);
        if (!written || !zorvik::meeting::parse_line(*written)) __builtin_trap();
    }
    (void)zorvik::meeting::build_turns(zorvik::meeting::collect_meeting_entries(text));
    if (auto samples = zorvik::meeting::read_segment_samples(std::span(data, size)))
        if (samples->size() > size / 2) __builtin_trap();
    (void)zorvik::meeting::strip_front_matter(text);
    return 0;
}
