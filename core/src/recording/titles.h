#pragma once
// The one chat call to the user's local OpenAI-compatible server, and chapter titles
// written by it.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "events/records.h"
#include "zorvik/common/result.h"

namespace zorvik::recording {

using events::Chapter;
using events::TranscriptTurn;

struct ChatReply {
    std::string text;   // the message content as sent
    std::string label;  // "model @ address"
};

inline constexpr std::size_t kChatPromptCap = 32'768;
inline constexpr std::chrono::milliseconds kChatTimeout{60'000};
inline constexpr std::size_t kChatReplyCap = 10u * 1024 * 1024;
inline constexpr std::size_t kExcerptChars = 600;

inline constexpr std::string_view kNoTitleModel = "no local model configured — chapter titles stay as spoken";
extern const std::string_view kChapterSystemPrompt;

// `missing` is the caller's error when no local model is configured.
Result<ChatReply> local_chat(const config::Config& config, std::string_view system, std::string_view user,
                             std::string_view missing, std::chrono::milliseconds timeout = kChatTimeout);

struct ChapterTitles {
    std::vector<std::string> titles;
    std::string label;
};

Result<ChapterTitles> name_chapters(const std::vector<Chapter>& chapters, const std::vector<TranscriptTurn>& turns,
                                    const config::Config& config, std::chrono::milliseconds timeout = kChatTimeout);
std::string chapter_prompt(const std::vector<Chapter>& chapters, const std::vector<TranscriptTurn>& turns);
// One title per chapter, numbered from 1 without gaps; nothing when the reply does not fit.
std::optional<std::vector<std::string>> parse_numbered_titles(std::string_view reply, std::size_t n);

// A title without the quote marks around it or closing punctuation, at most 60 characters cut
// at a word. `s` has its words joined by single spaces already.
std::string tidy_title(std::string_view s);

// "heuristic (first sentence)" or "local model <label>".
std::string titles_source_label(const std::optional<std::string>& label);

}  // namespace zorvik::recording
