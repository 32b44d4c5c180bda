#pragma once
// Text into text through a language model: a transform that follows the user's own
// instruction, a summary and a translation. Each goes to the local chat server when the
// client has one, else to a route of the cleanup service.
#include <span>
#include <string>
#include <string_view>

#include "cleanup/client.h"
#include "dictionary/dictionary.h"
#include "zorvik/common/result.h"

namespace zorvik::transform {

inline constexpr std::string_view kPromptRoute = "prompt";
inline constexpr std::string_view kSummarizeRoute = "summarize";
inline constexpr std::string_view kTranslateRoute = "translate";

// The system prompts a local model gets for each operation.
extern const std::string_view kTransformSystemPrompt;
extern const std::string_view kSummarySystemPrompt;
extern const std::string_view kTranslateSystemPrompt;

// The service address of `route`, beside "/cleanup" or after the endpoint's own path.
std::string route_url(const cleanup::CleanupClient& client, std::string_view route);

// The user message of a local translation.
std::string build_translate_prompt(std::string_view text, std::string_view language,
                                   std::span<const std::string_view> terms);

// Each returns the model's text or the request's error unchanged; nothing is retried.
Result<std::string> transform_text(const cleanup::CleanupClient& client, std::string_view instruction,
                                   std::string_view text);
Result<std::string> summarize_text(const cleanup::CleanupClient& client, std::string_view text);
Result<std::string> translate_text(const cleanup::CleanupClient& client, std::string_view text,
                                   std::string_view language, std::span<const std::string_view> terms);
// On a copy of the client without its memory, with the dictionary's terms.
Result<std::string> translate_from_settings(const cleanup::CleanupClient& client, std::string_view text,
                                            std::string_view language, const dictionary::Dictionary& dict);

}  // namespace zorvik::transform
