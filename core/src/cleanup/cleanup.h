#pragma once
// Cleanup of a raw transcript: a local rules pass, then, when due, a language model.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/client.h"
#include "zorvik/common/logger.h"
#include "config/accessors.h"
#include "dictionary/dictionary.h"
#include "uia/focus_context.h"

namespace zorvik::cleanup {

enum class CleanupRoute : std::uint8_t { Untouched, Rules, Llm, LlmFailed };
// "untouched", "rules", "llm", "llm_failed"
std::string_view route_text(CleanupRoute route);

struct CleanupResult {
    std::string text;
    CleanupRoute route = CleanupRoute::Untouched;
};

// The escalation mode comes from `effective_cleanup_escalation` (config/accessors.h).
// Never fails; blocks for as long as a model request takes (bounded by the client). A failed
// request is reported to `log`.
CleanupResult clean_transcript(std::string_view raw, const uia::FocusContext& focus, CleanupClient* client,
                               const dictionary::Dictionary& dict, config::EscalationMode mode, const Logger& log);

// Fillers out, words joined by single spaces, replacements, capital first letter, final stop.
std::string clean_by_rules(std::string_view raw, const dictionary::Dictionary& dict);

// The letters of a word, fully lower-cased; everything else dropped.
std::string word_letters_lower(std::string_view word);

// Removes every built-in or dictionary filler, keeping the order of the rest.
void drop_filler_words(std::vector<std::string>& words, const dictionary::Dictionary& dict);

// The auto test: a phrase in the raw text, or a long unpunctuated rules text.
bool escalation_due(std::string_view raw, std::string_view rules);

}  // namespace zorvik::cleanup
