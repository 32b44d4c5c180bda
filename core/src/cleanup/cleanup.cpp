#include "cleanup/cleanup.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "zorvik/common/chars.h"
#include "cleanup/prompt.h"
#include "zorvik/common/text.h"

namespace zorvik::cleanup {
namespace {

constexpr std::array<std::string_view, 9> kBuiltinFillers{"um", "uh", "er", "ah", "erm", "uhh", "umm", "hmm", "mmm"};

constexpr std::array<std::string_view, 12> kEscalationPhrases{
    "bullet list", "bullet points", "as a list",           "rewrite",
    "reword",      "more formal",   "less formal",         "summarise",
    "summarize",   "translate",     "as a commit message", "fix the grammar",
};

constexpr std::size_t kLongUtteranceWords = 26;

bool is_ascii_punctuation(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

std::string capitalise_first(std::string text) {
    std::size_t i = 0;
    const char32_t first = next_scalar(text, i);
    const bool lower = (first >= 'a' && first <= 'z') || (first >= 0xAA && chars::is_lowercase(first));
    if (!lower) return text;
    return chars::full_upper(first) + text.substr(i);
}

}  // namespace

std::string_view route_text(CleanupRoute route) {
    switch (route) {
        case CleanupRoute::Untouched: return "untouched";
        case CleanupRoute::Rules: return "rules";
        case CleanupRoute::Llm: return "llm";
        case CleanupRoute::LlmFailed: return "llm_failed";
    }
    return "untouched";
}

std::string word_letters_lower(std::string_view word) {
    std::string key;
    std::size_t i = 0;
    while (i < word.size()) {
        const char32_t c = next_scalar(word, i);
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z')
            key += static_cast<char>(c);
        else if (c >= 0xAA && chars::is_alphabetic(c))
            key += chars::full_lower(c);
    }
    return key;
}

void drop_filler_words(std::vector<std::string>& words, const dictionary::Dictionary& dict) {
    std::erase_if(words, [&](const std::string& word) {
        const std::string key = word_letters_lower(word);
        return std::ranges::find(kBuiltinFillers, key) != kBuiltinFillers.end() ||
               std::ranges::find(dict.extra_fillers, key) != dict.extra_fillers.end();
    });
}

std::string clean_by_rules(std::string_view raw, const dictionary::Dictionary& dict) {
    std::vector<std::string> words = chars::split_white_space(raw);
    drop_filler_words(words, dict);
    const std::string joined = fmt::format("{}", fmt::join(words, " "));
    if (joined.empty()) return {};
    std::string text = dictionary::apply_replacements(dict, joined);
    if (text.empty()) return {};
    text = capitalise_first(std::move(text));
    if (!is_ascii_punctuation(static_cast<unsigned char>(text.back()))) text += '.';
    return text;
}

bool escalation_due(std::string_view raw, std::string_view rules) {
    const std::string lower = chars::lower_text(raw);
    for (std::string_view phrase : kEscalationPhrases)
        if (lower.find(phrase) != std::string::npos) return true;

    const std::size_t words = chars::split_white_space(rules).size();
    std::string_view stripped = rules;
    while (!stripped.empty() && (stripped.back() == '!' || stripped.back() == '.' || stripped.back() == '?'))
        stripped.remove_suffix(1);
    const bool inner_punctuation = stripped.find_first_of("!,.:;?") != std::string_view::npos;
    return words >= kLongUtteranceWords && !inner_punctuation;
}

CleanupResult clean_transcript(std::string_view raw, const uia::FocusContext& focus, CleanupClient* client,
                               const dictionary::Dictionary& dict, config::EscalationMode mode, const Logger& log) {
    std::string rules = clean_by_rules(raw, dict);
    if (rules.empty()) return {std::string(), CleanupRoute::Untouched};

    const bool escalate =
        mode == config::EscalationMode::Always || (mode == config::EscalationMode::Auto && escalation_due(raw, rules));
    if (!escalate) {
        const CleanupRoute route = rules == trim(raw) ? CleanupRoute::Untouched : CleanupRoute::Rules;
        if (client != nullptr) remember_preceding(*client, focus, rules);
        return {std::move(rules), route};
    }
    if (client == nullptr) return {std::move(rules), CleanupRoute::Rules};

    const std::optional<std::string> preceding = recall_preceding(*client, focus);
    const std::vector<std::string_view> terms = dictionary::effective_terms(dict);
    Result<std::string> answer = client->local_model
                                     ? local_model_complete(*client->agent, *client->local_model, kCleanupSystemPrompt,
                                                            build_cleanup_prompt(rules, terms, focus, preceding))
                                     : cleanup_request(*client, rules, terms, focus, preceding);

    CleanupResult result;
    if (!answer) {
        log(fmt::format("  (cleanup proxy failed: {})", answer.error().display()));
        result = {rules, CleanupRoute::LlmFailed};
    } else if (const std::string_view reply = trim(*answer); reply.empty()) {
        result = {rules, CleanupRoute::LlmFailed};
    } else {
        result = {dictionary::apply_replacements(dict, reply), CleanupRoute::Llm};
    }
    remember_preceding(*client, focus, result.text);
    return result;
}

}  // namespace zorvik::cleanup
