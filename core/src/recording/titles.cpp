#include "recording/titles.h"

#include <fmt/format.h>

#include <charconv>

#include "config/accessors.h"
#include "meeting/transcript.h"
#include "zorvik/common/chars.h"
#include "zorvik/common/http.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"

namespace zorvik::recording {

const std::string_view kChapterSystemPrompt =
    "You name the chapters of a screen recording from its transcript. Reply with exactly one title per chapter, one "
    "per line, numbered to match the chapter numbers you are given, in the same order. No preamble, no commentary, no "
    "markdown. Each title is a short noun phrase of at most eight words describing what that chapter covers. Use only "
    "what the excerpt says; never invent a detail that is not there.";

namespace {

std::string chat_body(std::string_view model, std::string_view system, std::string_view user) {
    // Keys in byte order at every level.
    std::string out;
    JsonWriter w(out);
    w.begin_object().key("messages").begin_array();
    w.begin_object().member("content", system).member("role", "system").end_object();
    w.begin_object().member("content", user).member("role", "user").end_object();
    w.end_array().member("model", model).key("temperature").f64(0.2).end_object();
    return out;
}

const json::Value* pointer(const json::Value& root) {
    const json::Value* choices = root.find_last("choices");
    if (choices == nullptr || choices->as_array() == nullptr || choices->as_array()->empty()) return nullptr;
    const json::Value* message = choices->as_array()->front().find_last("message");
    if (message == nullptr) return nullptr;
    return message->find_last("content");
}

bool is_quote_mark(std::string_view s, bool front, std::size_t& len) {
    for (std::string_view m : {"\"", "*", "\u201C", "\u201D", "`"}) {
        if (front ? s.starts_with(m) : s.ends_with(m)) {
            len = m.size();
            return true;
        }
    }
    return false;
}

}  // namespace

std::string tidy_title(std::string_view s) {
    std::size_t len = 0;
    while (is_quote_mark(s, true, len)) s.remove_prefix(len);
    while (is_quote_mark(s, false, len)) s.remove_suffix(len);
    s = trim(s);
    while (!s.empty() && (s.back() == ':' || s.back() == ';' || s.back() == ',' || s.back() == '.')) s.remove_suffix(1);
    s = trim(s);
    if (char_count(s) <= 60) return std::string(s);
    std::string cut = take_chars(s, 60);
    if (const auto sp = cut.rfind(' '); sp != std::string::npos) cut.resize(sp);
    return std::string(trim(cut));
}

Result<ChatReply> local_chat(const config::Config& config, std::string_view system, std::string_view user,
                             std::string_view missing, std::chrono::milliseconds timeout) {
    const std::optional<config::LocalModel> target = config::local_model(config);
    if (!target) return fail(std::string(missing));
    if (user.size() > kChatPromptCap) return failf("the prompt is {} KB, over the {} KB cap", user.size() / 1024, 32);
    std::string_view base = target->url;
    while (base.ends_with('/')) base.remove_suffix(1);
    HttpRequest req;
    req.method = "POST";
    req.url = fmt::format("{}/chat/completions", base);
    req.headers.push_back({"content-type", "application/json; charset=utf-8"});
    req.body = chat_body(target->name, system, user);
    req.timeout_ms = static_cast<long>(timeout.count());
    req.connect_timeout_ms = req.timeout_ms;
    // The one limit is the whole exchange's: a slow local model may think long before its first byte.
    req.low_speed_bytes = 1;
    req.low_speed_seconds = (req.timeout_ms + 999) / 1000;
    req.max_body_bytes = kChatReplyCap;
    auto res = http_request(req);
    if (!res)
        return std::unexpected(res.error().context(fmt::format("could not reach the local model at {}", req.url)));
    auto body = json::parse(res->body);
    if (!body) return std::unexpected(Error(body.error().message).context("the local model's reply was not JSON"));
    if (res->status < 200 || res->status > 299) return failf("the local model answered {}", res->status);
    const json::Value* content = pointer(*body);
    if (content == nullptr || content->as_string() == nullptr)
        return fail("the local model's reply had no message content");
    return ChatReply{*content->as_string(), fmt::format("{} @ {}", target->name, target->url)};
}

std::string chapter_prompt(const std::vector<Chapter>& chapters, const std::vector<TranscriptTurn>& turns) {
    std::string out = "Chapters:\n";
    std::size_t i = 0;
    for (const Chapter& c : chapters) {
        const std::size_t from = std::min<std::uint64_t>(c.first_turn, turns.size());
        const std::size_t to = std::min<std::uint64_t>(c.first_turn + c.turns, turns.size());
        std::string excerpt;
        for (std::size_t t = from; t < to; ++t) {
            if (char_count(excerpt) >= kExcerptChars) break;
            if (!excerpt.empty()) excerpt += ' ';
            excerpt += trim(turns[t].text);
        }
        out += fmt::format("\n{}. {} {}\n", ++i, meeting::turn_stamp(c.t0), take_chars(excerpt, kExcerptChars));
    }
    return out;
}

std::optional<std::vector<std::string>> parse_numbered_titles(std::string_view reply, std::size_t n) {
    if (n == 0) return std::nullopt;
    std::vector<std::string> titles;
    for (std::string_view line : text_lines(reply)) {
        line = trim(line);
        while (!line.empty() && (line.front() == '-' || line.front() == '*')) line.remove_prefix(1);
        line = trim(line);
        const std::string digits = leading_digits(line);
        if (digits.empty()) continue;
        // White space may stand between the number and its mark.
        std::string_view rest = trim(line.substr(digits.size()));
        if (rest.empty() || (rest.front() != ')' && rest.front() != '.')) continue;
        std::uint64_t number = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (ec != std::errc() || ptr != digits.data() + digits.size()) continue;
        if (number != titles.size() + 1) return std::nullopt;
        std::string title = tidy_title(chars::join_words(rest.substr(1)));
        if (title.empty()) return std::nullopt;
        titles.push_back(std::move(title));
    }
    if (titles.size() != n) return std::nullopt;
    return titles;
}

Result<ChapterTitles> name_chapters(const std::vector<Chapter>& chapters, const std::vector<TranscriptTurn>& turns,
                                    const config::Config& config, std::chrono::milliseconds timeout) {
    if (chapters.empty()) return fail("no chapters to name");
    auto reply = local_chat(config, kChapterSystemPrompt, chapter_prompt(chapters, turns), kNoTitleModel, timeout);
    if (!reply) return std::unexpected(reply.error());
    auto titles = parse_numbered_titles(reply->text, chapters.size());
    if (!titles) return failf("the local model returned titles that do not match {} chapters", chapters.size());
    return ChapterTitles{std::move(*titles), reply->label};
}

std::string titles_source_label(const std::optional<std::string>& label) {
    if (!label) return "heuristic (first sentence)";
    return fmt::format("local model {}", *label);
}

}  // namespace zorvik::recording
