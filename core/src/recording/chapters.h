#pragma once
// A recording's transcript cut into chapters at its longest pauses, each with a title from
// its first sentence of some length.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/records.h"

namespace zorvik::recording {

using events::Chapter;
using events::TranscriptTurn;

inline constexpr double kMinChapterSpan = 90.0;
inline constexpr double kSecondsPerChapter = 120.0;
inline constexpr std::size_t kMinChapters = 2;
inline constexpr std::size_t kMaxChapters = 20;
inline constexpr double kPauseThreshold = 2.5;
inline constexpr double kMinChapterLength = 45.0;
inline constexpr std::size_t kTitleTextCap = 400;
inline constexpr std::size_t kTitleMinWords = 4;
inline constexpr std::size_t kTitleChars = 60;

// Empty, or at least two chapters covering every turn.
std::vector<Chapter> build_chapters(const std::vector<TranscriptTurn>& turns);
std::string heuristic_chapter_title(std::span<const TranscriptTurn> turns);
std::string shorten_title(std::string_view text);
// "- [00:04:10] Title\n" per chapter.
std::string render_chapter_list(const std::vector<Chapter>& chapters);

}  // namespace zorvik::recording
