#pragma once
// What a local chat model is told when it cleans a transcript.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uia/focus_context.h"

namespace zorvik::cleanup {

// The system prompt of every local cleanup: 26 lines joined by CR LF.
extern const std::string_view kCleanupSystemPrompt;

inline constexpr std::size_t kPromptTermLimit = 60;
inline constexpr std::size_t kPromptTermChars = 64;

// Trimmed, short, control-free, distinct terms; at most 60.
std::vector<std::string_view> prompt_terms(std::span<const std::string_view> terms);

// The user message: vocabulary, destination, preceding text (each when present), transcript.
std::string build_cleanup_prompt(std::string_view rules, std::span<const std::string_view> terms,
                                 const uia::FocusContext& focus, const std::optional<std::string>& preceding);

}  // namespace zorvik::cleanup
