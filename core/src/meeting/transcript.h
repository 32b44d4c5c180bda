#pragma once
// Per-source transcript lines become speaker turns, and turns the readable transcript.md.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "events/records.h"
#include "meeting/records.h"
#include "zorvik/common/result.h"

namespace zorvik::meeting {

inline constexpr std::string_view kNoSpeechLine = "_No speech was transcribed in this session._\n";

// Every line of a JSONL file that parses; nothing when the file cannot be read.
std::vector<Line> read_transcript_lines(const std::filesystem::path& path, Refusals* refused = nullptr);
std::vector<Line> collect_meeting_entries(std::string_view text);

// Stable order by t0; same speaker within 1.5 s joins the previous turn.
std::vector<events::TranscriptTurn> build_turns(std::vector<Line> lines);
std::vector<events::TranscriptTurn> merge_transcript_jsonl(const std::filesystem::path& folder,
                                                           Refusals* refused = nullptr);

std::string turn_stamp(double seconds);               // "[01:02:05]"
std::string speaker_label(std::string_view speaker);  // "me" -> "Me"
std::string render_turns(const std::vector<events::TranscriptTurn>& turns);

// Writes the folder's transcript.md; returns the turns it rendered.
Result<std::vector<events::TranscriptTurn>> write_meeting_transcript(const std::filesystem::path& folder);

std::string_view strip_front_matter(std::string_view text);

}  // namespace zorvik::meeting
