#pragma once
// What a meeting folder knows besides its audio: meta.json and the transcript lines of
// each source, in their exact file forms.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zorvik/common/result.h"

namespace zorvik::meeting {

inline constexpr std::string_view kAppText = "zorvik-core 0.9.0";
inline constexpr std::uint64_t kSegmentSeconds = 60;

struct Line {
    std::uint32_t v = 1;
    double t0 = 0.0;
    double t1 = 0.0;
    std::string speaker;
    std::string text;
    float no_speech = 0.0f;
    std::uint64_t chunk = 0;
    std::string src;
    friend bool operator==(const Line&, const Line&) = default;
};

struct StreamMeta {
    std::string device;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    friend bool operator==(const StreamMeta&, const StreamMeta&) = default;
};

struct Meta {
    std::uint32_t v = 1;
    std::string id;
    std::string started_at;
    std::string ended_at;
    std::string mode;
    std::string model;
    std::string vad;
    std::map<std::string, StreamMeta> streams;  // ascending byte order of labels
    std::uint64_t segment_seconds = kSegmentSeconds;
    std::string app = std::string(kAppText);
    std::string loopback_error;
    friend bool operator==(const Meta&, const Meta&) = default;
};

// The exact text of meta.json.
std::string meta_json_text(const Meta& meta);
Status write_meta_json(const Meta& meta, const std::filesystem::path& folder);
Result<Meta> parse_meta(std::string_view text);
// Files of a meeting folder that stand there but were refused, as "<path> (<why>)": the caller
// says so in an error event rather than showing empty fields.
using Refusals = std::vector<std::string>;

Result<Meta> read_meta_json(const std::filesystem::path& folder, Refusals* refused = nullptr);

// One compact line without its line end.
Result<std::string> serialize_line(const Line& line);
Result<Line> parse_line(std::string_view text);

// The largest file of a session that is read whole (a four-hour transcript is a few MiB).
inline constexpr std::uintmax_t kMaxSessionFileBytes = std::uintmax_t{32} << 20;

// The whole file when it is the user's own regular file (never through a link) of at most
// `max_bytes`; refused when it is not UTF-8.
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::uintmax_t max_bytes = kMaxSessionFileBytes);

// `read_utf8_file`, noting in `refused` (when given) a file that is there but that the file
// facility refused; text that is not UTF-8 is not noted.
Result<std::string> read_session_file(const std::filesystem::path& path, Refusals* refused,
                                      std::uintmax_t max_bytes = kMaxSessionFileBytes);

// "transcript.mic.jsonl" and the like.
std::string transcript_file_name(std::string_view source);

}  // namespace zorvik::meeting
