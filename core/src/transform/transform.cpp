#include "transform/transform.h"

#include <vector>

#include "cleanup/prompt.h"
#include "config/helpers.h"
#include "zorvik/common/json_writer.h"

namespace zorvik::transform {

namespace {

constexpr std::string_view kCleanupSuffix = "/cleanup";

std::string terms_array(std::span<const std::string_view> terms) {
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    for (std::string_view t : terms) w.str(t);
    w.end_array();
    return out;
}

}  // namespace

std::string route_url(const cleanup::CleanupClient& client, std::string_view route) {
    std::string_view base = client.url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (base.size() >= kCleanupSuffix.size() && base.ends_with(kCleanupSuffix))
        base.remove_suffix(kCleanupSuffix.size());
    std::string url(base);
    url += '/';
    url += route;
    return url;
}

std::string build_translate_prompt(std::string_view text, std::string_view language,
                                   std::span<const std::string_view> terms) {
    std::string out = "Target language: ";
    out += language;
    const std::vector<std::string_view> shown = cleanup::prompt_terms(terms);
    if (!shown.empty()) {
        out += "\n\nVocabulary (spellings that must survive verbatim):\n";
        out += terms_array(shown);
    }
    out += "\n\nText:\n";
    out += text;
    return out;
}

Result<std::string> transform_text(const cleanup::CleanupClient& client, std::string_view instruction,
                                   std::string_view text) {
    if (client.local_model) {
        std::string message = "Instruction:\n" + config::squash_context(instruction) + "\n\nText:\n";
        message += text;
        return cleanup::local_model_complete(*client.agent, *client.local_model, kTransformSystemPrompt, message);
    }
    std::string body;
    JsonWriter w(body);
    w.begin_object().member("instruction", instruction).member("text", text).end_object();
    return cleanup::proxy_request(client, route_url(client, kPromptRoute), body, kPromptRoute);
}

Result<std::string> summarize_text(const cleanup::CleanupClient& client, std::string_view text) {
    if (client.local_model) {
        std::string message = "Text:\n";
        message += text;
        return cleanup::local_model_complete(*client.agent, *client.local_model, kSummarySystemPrompt, message);
    }
    std::string body;
    JsonWriter w(body);
    w.begin_object().member("task", "summary").member("transcript", text).end_object();
    return cleanup::proxy_request(client, route_url(client, kSummarizeRoute), body, kSummarizeRoute);
}

Result<std::string> translate_text(const cleanup::CleanupClient& client, std::string_view text,
                                   std::string_view language, std::span<const std::string_view> terms) {
    if (client.local_model)
        return cleanup::local_model_complete(*client.agent, *client.local_model, kTranslateSystemPrompt,
                                             build_translate_prompt(text, language, terms));
    std::string body;
    JsonWriter w(body);
    w.begin_object().member("language", language).member("text", text);
    w.key("vocabulary").begin_array();
    for (std::string_view t : terms) w.str(t);
    w.end_array().end_object();
    return cleanup::proxy_request(client, route_url(client, kTranslateRoute), body, kTranslateRoute);
}

Result<std::string> translate_from_settings(const cleanup::CleanupClient& client, std::string_view text,
                                            std::string_view language, const dictionary::Dictionary& dict) {
    const cleanup::CleanupClient copy = cleanup::cleanup_client_clone(client);
    const std::vector<std::string_view> terms = dictionary::effective_terms(dict);
    return translate_text(copy, text, language, terms);
}

}  // namespace zorvik::transform
