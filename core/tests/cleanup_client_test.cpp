// The cleanup client against real HTTP servers on 127.0.0.1: a fake cleanup service and a
// fake OpenAI-compatible chat server.
#include "cleanup/cleanup.h"
#include "cleanup/client.h"
#include "cleanup/prompt.h"
#include "zorvik/common/json_writer.h"

#include <gtest/gtest.h>

#include "zorvik/test_support/env.h"
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <mutex>
#include <thread>

using namespace zorvik;
using namespace std::chrono_literals;

namespace {

using ScopedEnv = test_support::EnvGuard;

struct Seen {
    std::string path;
    std::string body;
    httplib::Headers headers;
};

// A server on 127.0.0.1 that records every request and answers with the current reply.
class FakeServer {
public:
    FakeServer() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back({req.path, req.body, req.headers});
                reply = reply_;
            }
            if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
            res.status = reply.status;
            if (!reply.location.empty()) res.set_header("Location", reply.location);
            res.set_content(reply.body, reply.content_type);
        };
        srv_.Post(".*", handler);
        srv_.Get(".*", handler);
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(2ms);
    }
    ~FakeServer() {
        srv_.stop();
        thread_.join();
    }

    std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }

    void reply(int status, std::string body, std::string content_type = "application/json") {
        std::lock_guard lock(mutex_);
        reply_ = {status, std::move(body), std::move(content_type), {}, {}};
    }
    void delay(std::chrono::milliseconds d) {
        std::lock_guard lock(mutex_);
        reply_.delay = d;
    }
    void redirect(std::string location) {
        std::lock_guard lock(mutex_);
        reply_ = {302, "", "text/plain", {}, std::move(location)};
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    Seen last() {
        auto s = seen();
        return s.empty() ? Seen{} : s.back();
    }

private:
    struct Reply {
        int status = 200;
        std::string body = R"({"text":"ok"})";
        std::string content_type = "application/json";
        std::chrono::milliseconds delay{0};
        std::string location;
    };
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    Reply reply_;
    std::vector<Seen> seen_;
};

// An address with nobody listening on it: a server that has stopped.
std::string closed_base() {
    FakeServer s;
    return s.base();
}

bool has_header(const Seen& s, std::string_view name) {
    for (const auto& [k, v] : s.headers)
        if (k == name) return true;
    return false;
}
std::string header(const Seen& s, std::string_view name) {
    for (const auto& [k, v] : s.headers)
        if (k == name) return v;
    return "<absent>";
}

class CleanupClientTest : public ::testing::Test {
protected:
    // Clear every variable that the client reads, so the host's settings do not leak in.
    ScopedEnv endpoint_{"ZORVIK_CLEANUP_ENDPOINT", std::nullopt};
    ScopedEnv provider_{"ZORVIK_PROVIDER_KEY", std::nullopt};
    ScopedEnv token_{"ZORVIK_CLEANUP_TOKEN", std::nullopt};
    ScopedEnv timeout_{"ZORVIK_CLEANUP_TIMEOUT_MS", std::nullopt};
    ScopedEnv local_url_{"ZORVIK_LOCAL_MODEL_URL", std::nullopt};
    ScopedEnv local_name_{"ZORVIK_LOCAL_MODEL_NAME", std::nullopt};

    cleanup::CleanupClient service_client(const FakeServer& s, std::optional<std::string> token = std::nullopt,
                                          std::uint64_t timeout_ms = 3000) {
        cleanup::CleanupSettings settings{
            .cleanup_endpoint = s.base() + "/cleanup", .token = std::move(token), .timeout_ms = timeout_ms};
        return std::move(*cleanup::cleanup_client_from_settings(settings));
    }
    cleanup::CleanupClient local_client(std::string url, std::uint64_t timeout_ms = 3000) {
        cleanup::CleanupSettings settings{
            .local_model = config::LocalModel{std::move(url), "llama3"}, .token = "tok", .timeout_ms = timeout_ms};
        return std::move(*cleanup::cleanup_client_from_settings(settings));
    }

    const uia::FocusContext editor{"code.exe", "main.rs - Code", "Edit", "Editor \"main\""};
};

}  // namespace

TEST_F(CleanupClientTest, CleanupUrlFromEndpoint) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://api.example.com", "https://api.example.com/cleanup"},
        {"https://api.example.com///", "https://api.example.com/cleanup"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/cleanup"},
        {"https://api.example.com/v2/tidy/", "https://api.example.com/v2/tidy"},
        {"https://api.example.com/cleanup", "https://api.example.com/cleanup"},
        // Without a scheme the endpoint is reached over https, never plain http.
        {"api.example.com", "https://api.example.com/cleanup"},
        {"api.example.com//", "https://api.example.com/cleanup"},
        {"api.example.com/v1/x", "https://api.example.com/v1/x"},
    };
    for (const auto& [endpoint, url] : cases) EXPECT_EQ(cleanup::cleanup_url(endpoint), url) << endpoint;
}

TEST_F(CleanupClientTest, BuiltFromSettingsAndEnvironment) {
    const cleanup::CleanupSettings with_endpoint{.cleanup_endpoint = "https://svc.example", .token = "  tok  "};
    {
        auto c = cleanup::cleanup_client_from_settings(with_endpoint);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->url, "https://svc.example/cleanup");
        EXPECT_EQ(c->token, "tok");
        EXPECT_EQ(cleanup::credential_label(*c), "managed token");
        EXPECT_EQ(c->agent->connect_timeout_ms, 1500);
        EXPECT_EQ(c->agent->timeout_ms, 6000);
    }
    config::Config config;
    config.cleanup_endpoint = "https://svc.example/";
    config.cleanup_timeout_ms = 2500;
    {
        auto c = cleanup::cleanup_client_from_config(config, platform::user_secrets());
        ASSERT_TRUE(c);
        EXPECT_EQ(c->url, "https://svc.example/cleanup");
        EXPECT_EQ(c->agent->timeout_ms, 2500);
        EXPECT_FALSE(c->local_model);
        EXPECT_FALSE(cleanup::cleanup_client_default(platform::user_secrets()));
    }
    {
        // An empty variable means no endpoint, and the setting is not consulted.
        ScopedEnv empty("ZORVIK_CLEANUP_ENDPOINT", "");
        EXPECT_FALSE(cleanup::cleanup_client_from_config(config, platform::user_secrets()));
        config::Config local = config;
        local.local_model_url = " http://127.0.0.1:11434/v1 ";
        local.local_model_name = "llama3";
        auto c = cleanup::cleanup_client_from_config(local, platform::user_secrets());
        ASSERT_TRUE(c);
        EXPECT_EQ(c->url, "");
        EXPECT_EQ(c->local_model, (config::LocalModel{"http://127.0.0.1:11434/v1", "llama3"}));
    }
    {
        ScopedEnv var("ZORVIK_CLEANUP_ENDPOINT", "env.example");
        ScopedEnv timeout("ZORVIK_CLEANUP_TIMEOUT_MS", "+900");
        ScopedEnv token("ZORVIK_CLEANUP_TOKEN", " env-token ");
        auto c = cleanup::cleanup_client_from_config(config, platform::user_secrets());
        EXPECT_EQ(c->url, "https://env.example/cleanup");
        EXPECT_EQ(c->agent->timeout_ms, 900);
        EXPECT_EQ(c->token, "env-token");
        EXPECT_TRUE(cleanup::cleanup_client_default(platform::user_secrets()));
    }
    EXPECT_FALSE(cleanup::cleanup_client_from_settings(cleanup::CleanupSettings{.cleanup_endpoint = ""}));
    EXPECT_FALSE(cleanup::cleanup_client_from_settings(cleanup::CleanupSettings{}));
    {
        auto c = cleanup::cleanup_client_from_settings(
            cleanup::CleanupSettings{.cleanup_endpoint = "https://x", .token = "   "});
        EXPECT_FALSE(c->token);
        EXPECT_EQ(cleanup::credential_label(*c), "no credentials \xE2\x80\x94 escalation will fail");
    }
    {
        ScopedEnv key("ZORVIK_PROVIDER_KEY", " sk-1 ");
        auto c = cleanup::cleanup_client_from_settings(with_endpoint);
        EXPECT_EQ(c->provider_key, " sk-1 ");  // kept verbatim
        EXPECT_EQ(cleanup::credential_label(*c), "own provider key");
        EXPECT_TRUE(cleanup::provider_key_from_env());
    }
    {
        ScopedEnv blank("ZORVIK_PROVIDER_KEY", "   ");
        EXPECT_FALSE(cleanup::cleanup_client_from_settings(with_endpoint)->provider_key);
        EXPECT_FALSE(cleanup::provider_key_from_env());
    }
    {
        auto c = cleanup::cleanup_client_from_settings(with_endpoint);
        cleanup::remember_preceding(*c, editor, "x");
        cleanup::CleanupClient copy = cleanup::cleanup_client_clone(*c);
        EXPECT_EQ(copy.url, c->url);
        EXPECT_EQ(copy.token, c->token);
        EXPECT_EQ(copy.agent, c->agent);  // one agent shared by every copy
        EXPECT_FALSE(cleanup::recall_preceding(copy, editor));
        cleanup::remember_preceding(copy, editor, "y");  // a copy has no memory to write
        EXPECT_EQ(cleanup::recall_preceding(*c, editor), "x");
    }
}

TEST_F(CleanupClientTest, MemoryOfRecentlyInsertedText) {
    const cleanup::CleanupSettings settings{.cleanup_endpoint = "https://x"};
    auto c = *cleanup::cleanup_client_from_settings(settings);
    const auto t0 = std::chrono::steady_clock::now();
    cleanup::remember_preceding(c, editor, "first", t0);
    EXPECT_EQ(cleanup::recall_preceding(c, editor, t0 + 30s), "first");
    EXPECT_EQ(cleanup::recall_preceding(c, editor, t0 + 119900ms), "first");
    EXPECT_FALSE(cleanup::recall_preceding(c, editor, t0 + 120s));
    EXPECT_FALSE(cleanup::recall_preceding(c, editor, t0 + 125s));

    uia::FocusContext other_field = editor;
    other_field.name = "Search";
    EXPECT_FALSE(cleanup::recall_preceding(c, other_field, t0 + 1s));
    uia::FocusContext other_app = editor;
    other_app.process = "notepad.exe";
    EXPECT_FALSE(cleanup::recall_preceding(c, other_app, t0 + 1s));
    uia::FocusContext title_only = editor;
    title_only.window_title = "another title";  // the title is not part of the key
    EXPECT_EQ(cleanup::recall_preceding(c, title_only, t0 + 1s), "first");

    // An unknown process clears the memory.
    cleanup::remember_preceding(c, uia::FocusContext{}, "elsewhere", t0 + 2s);
    EXPECT_FALSE(cleanup::recall_preceding(c, editor, t0 + 3s));
    EXPECT_FALSE(cleanup::recall_preceding(c, uia::FocusContext{}, t0 + 3s));

    // Only the last 600 characters are kept.
    std::string long_text;
    for (int i = 0; i < 1000; ++i) long_text += i < 400 ? "a" : "\xC3\xA9";
    cleanup::remember_preceding(c, editor, long_text, t0);
    std::string expected;
    for (int i = 0; i < 600; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(cleanup::recall_preceding(c, editor, t0), expected);

    EXPECT_EQ(cleanup::focus_key(editor),
              "code.exe\x01"
              "Edit\x01"
              "Editor \"main\"");
    EXPECT_FALSE(cleanup::focus_key(uia::FocusContext{"", "t", "Edit", "n"}));
}

TEST_F(CleanupClientTest, SystemPromptAndLocalUserMessage) {
    EXPECT_EQ(cleanup::kCleanupSystemPrompt.size(), 1837u);
    EXPECT_EQ(std::ranges::count(cleanup::kCleanupSystemPrompt, '\n'), 25);
    std::vector<std::string> lines;
    for (std::size_t at = 0;;) {
        const std::size_t next = cleanup::kCleanupSystemPrompt.find("\r\n", at);
        lines.emplace_back(cleanup::kCleanupSystemPrompt.substr(at, next - at));
        if (next == std::string_view::npos) break;
        at = next + 2;
    }
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[5], "Rules:");
    EXPECT_EQ(lines[25], "- If the text is already clean, return it unchanged.");
    EXPECT_FALSE(cleanup::kCleanupSystemPrompt.ends_with("\n"));

    const std::vector<std::string_view> terms{"useEffect", " shadcn ", "", "useEffect", "say \"hi\""};
    const std::string full =
        cleanup::build_cleanup_prompt("Next item.", terms, editor, std::string("line one\n\tline   two\x01"));
    EXPECT_EQ(full,
              "Vocabulary (spellings that must survive verbatim):\n[\"useEffect\",\"shadcn\",\"say \\\"hi\\\"\"]\n\n"
              "Destination: application: code.exe, control type: Edit, field: Editor \"main\"\n\n"
              "Preceding text (already inserted; continue from it, do not repeat it):\nline one line two\n\n"
              "Transcript:\nNext item.");

    EXPECT_EQ(cleanup::build_cleanup_prompt("Hi.", {}, uia::FocusContext{}, std::nullopt), "Transcript:\nHi.");
    EXPECT_EQ(cleanup::build_cleanup_prompt("Hi.", {}, uia::FocusContext{"", "", "", "Name"}, std::string(" \n ")),
              "Destination: field: Name\n\nTranscript:\nHi.");

    std::string long_preceding;
    for (int i = 0; i < 500; ++i) long_preceding += (i % 10 == 9) ? "  " : "x";
    const std::string p = cleanup::build_cleanup_prompt("Hi.", {}, uia::FocusContext{}, long_preceding);
    const std::string head = "Preceding text (already inserted; continue from it, do not repeat it):\n";
    ASSERT_TRUE(p.starts_with(head));
    const std::string shown = p.substr(head.size(), p.find("\n\nTranscript:") - head.size());
    EXPECT_EQ(shown.size(), 400u);
    EXPECT_TRUE(shown.ends_with("xxxxxxxxx")) << shown;  // trailing blanks squashed away
}

TEST_F(CleanupClientTest, PromptTermsCapAndFilters) {
    std::vector<std::string> owned;
    for (int i = 0; i < 70; ++i) owned.push_back(fmt::format("term{}", i));
    owned[0] = std::string(65, 'a');  // too long
    owned[1] = "bad\x7f";             // control character
    std::vector<std::string_view> terms(owned.begin(), owned.end());
    const auto shown = cleanup::prompt_terms(terms);
    ASSERT_EQ(shown.size(), 60u);
    EXPECT_EQ(shown.front(), "term2");
    EXPECT_EQ(shown.back(), "term61");
    owned[0] = std::string(64, 'a');
    EXPECT_EQ(cleanup::prompt_terms(std::vector<std::string_view>{owned[0]}).size(), 1u);
}

TEST_F(CleanupClientTest, ServiceRequestBodyAndHeaders) {
    FakeServer s;
    s.reply(200, R"({"text":"  Cleaned text. ","extra":1})");
    auto c = service_client(s, "tok");
    const std::vector<std::string_view> terms{"useEffect", "say \"hi\""};
    auto r = cleanup::cleanup_request(c, "Rules text.", terms, editor, std::string("before"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, "  Cleaned text. ");  // untrimmed here; cleanup trims
    const Seen seen = s.last();
    EXPECT_EQ(seen.path, "/cleanup");
    EXPECT_EQ(seen.body, R"({"control":"Edit","field":"Editor \"main\"","previous":"before","process":"code.exe",)"
                         R"("transcript":"Rules text.","vocabulary":["useEffect","say \"hi\""]})");
    EXPECT_EQ(header(seen, "content-type"), "application/json");
    EXPECT_EQ(header(seen, "authorization"), "Bearer tok");
    EXPECT_FALSE(has_header(seen, "x-provider-key"));

    ASSERT_TRUE(cleanup::cleanup_request(c, "x", {}, uia::FocusContext{}, std::nullopt));
    EXPECT_EQ(s.last().body,
              R"({"control":"","field":"","previous":null,"process":"","transcript":"x","vocabulary":[]})");

    {
        ScopedEnv key("ZORVIK_PROVIDER_KEY", " sk-own ");
        auto own = service_client(s, "tok");
        ASSERT_TRUE(cleanup::cleanup_request(own, "x", {}, editor, std::nullopt));
        EXPECT_EQ(header(s.last(), "x-provider-key"), "sk-own");  // the server trims header values
        EXPECT_FALSE(has_header(s.last(), "authorization"));
    }
    auto anonymous = service_client(s);
    ASSERT_TRUE(cleanup::cleanup_request(anonymous, "x", {}, editor, std::nullopt));
    EXPECT_FALSE(has_header(s.last(), "authorization"));
    EXPECT_FALSE(has_header(s.last(), "x-provider-key"));
}

TEST_F(CleanupClientTest, ServiceFailuresKeepTheRulesText) {
    FakeServer s;
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string content_type;
        std::chrono::milliseconds delay;
        std::string error;  // empty: only the start is checked below
    };
    const std::vector<Case> cases{
        {"unauthorised", 401, R"({"text":"nope"})", "application/json", 0ms, "http status: 401"},
        {"server error", 503, "busy", "text/plain", 0ms, "http status: 503"},
        {"not JSON", 200, "<html>hi</html>", "text/html", 0ms, ""},
        {"no text", 200, R"({"result":"x"})", "application/json", 0ms, "proxy response had no `text` field"},
        {"text not a string", 200, R"({"text":5})", "application/json", 0ms, "proxy response had no `text` field"},
        {"time-out", 200, R"({"text":"late"})", "application/json", 1500ms, ""},
    };
    dictionary::Dictionary dict;
    for (const Case& c : cases) {
        s.reply(c.status, c.body, c.content_type);
        s.delay(c.delay);
        auto client = service_client(s, "tok", 400);
        auto direct = cleanup::cleanup_request(client, "x", {}, editor, std::nullopt);
        ASSERT_FALSE(direct) << c.name;
        if (!c.error.empty()) { EXPECT_EQ(direct.error().display(), c.error) << c.name; }

        ::testing::internal::CaptureStderr();
        const cleanup::CleanupResult r = cleanup::clean_transcript("um please rewrite this", editor, &client, dict,
                                                                   config::EscalationMode::Auto, stderr_logger());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.text, "Please rewrite this.") << c.name;
        EXPECT_EQ(r.route, cleanup::CleanupRoute::LlmFailed) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(err, fmt::format("  (cleanup proxy failed: {})\n", c.error)) << c.name;
        } else {
            EXPECT_TRUE(err.starts_with("  (cleanup proxy failed: ")) << err;
            EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
        }
    }

    // Nobody listening.
    cleanup::CleanupClient refused =
        *cleanup::cleanup_client_from_settings(cleanup::CleanupSettings{.cleanup_endpoint = closed_base()});
    ::testing::internal::CaptureStderr();
    const cleanup::CleanupResult r =
        cleanup::clean_transcript("hello", editor, &refused, dict, config::EscalationMode::Always, stderr_logger());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.text, "Hello.");
    EXPECT_EQ(r.route, cleanup::CleanupRoute::LlmFailed);
    EXPECT_TRUE(err.starts_with("  (cleanup proxy failed: ")) << err;
    EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
}

// A time-out of 0 is no licence to wait for ever: a stalled service ends at the default.
TEST_F(CleanupClientTest, ZeroTimeOutFallsBackToTheDefault) {
    FakeServer s;
    s.reply(200, R"({"text":"late"})", "application/json");
    s.delay(std::chrono::milliseconds(cleanup::kDefaultCleanupTimeoutMs + 1000));
    auto client = service_client(s, "tok", 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(cleanup::cleanup_request(client, "x", {}, editor, std::nullopt));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(cleanup::kDefaultCleanupTimeoutMs - 500));
    EXPECT_LT(waited, std::chrono::milliseconds(cleanup::kDefaultCleanupTimeoutMs + 900));
}

TEST_F(CleanupClientTest, EscalatedDictationsThroughTheService) {
    FakeServer s;
    auto c = service_client(s, "tok");
    dictionary::Dictionary dict;
    dict.replacements = {{"foo", "bar"}};
    for (int i = 0; i < 70; ++i) dict.terms.push_back(fmt::format("t{}", i));

    s.reply(200, R"({"text":" foo "})");
    const auto t = std::chrono::steady_clock::now();
    cleanup::CleanupResult first =
        cleanup::clean_transcript("first words", editor, &c, dict, config::EscalationMode::Always, stderr_logger());
    EXPECT_EQ(first.text, "bar");
    EXPECT_EQ(first.route, cleanup::CleanupRoute::Llm);
    EXPECT_EQ(cleanup::recall_preceding(c, editor, t), "bar");

    // The second dictation carries the first one's final text; every effective term is sent.
    s.reply(200, R"({"text":"Second."})");
    cleanup::CleanupResult second =
        cleanup::clean_transcript("second", editor, &c, dict, config::EscalationMode::Always, stderr_logger());
    EXPECT_EQ(second.route, cleanup::CleanupRoute::Llm);
    const std::string body = s.last().body;
    EXPECT_NE(body.find(R"("previous":"bar")"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("t69","bar"])"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("transcript":"Second.")"), std::string::npos) << body;

    // A blank answer: the rules text, llm_failed, nothing on standard error.
    s.reply(200, R"({"text":"  \n "})");
    ::testing::internal::CaptureStderr();
    cleanup::CleanupResult blank =
        cleanup::clean_transcript("third one", editor, &c, dict, config::EscalationMode::Always, stderr_logger());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(blank.text, "Third one.");
    EXPECT_EQ(blank.route, cleanup::CleanupRoute::LlmFailed);
    EXPECT_EQ(cleanup::recall_preceding(c, editor), "Third one.");

    // Not escalated: no request, but the memory follows the rules text.
    const std::size_t before = s.seen().size();
    cleanup::CleanupResult plain =
        cleanup::clean_transcript("fourth", editor, &c, dict, config::EscalationMode::Never, stderr_logger());
    EXPECT_EQ(plain.route, cleanup::CleanupRoute::Rules);
    EXPECT_EQ(s.seen().size(), before);
    EXPECT_EQ(cleanup::recall_preceding(c, editor), "Fourth.");
    // Another window with no process name clears it.
    cleanup::clean_transcript("fifth", uia::FocusContext{}, &c, dict, config::EscalationMode::Never, stderr_logger());
    EXPECT_FALSE(cleanup::recall_preceding(c, editor));
    cleanup::clean_transcript("um hmm", editor, &c, dict, config::EscalationMode::Always, stderr_logger());
    EXPECT_EQ(s.seen().size(), before);  // an empty rules text never asks
}

TEST_F(CleanupClientTest, RedirectsAreNotFollowedWithTheCredential) {
    FakeServer target;
    FakeServer s;
    s.redirect(target.base() + "/steal");
    auto c = service_client(s, "secret-token");
    auto r = cleanup::cleanup_request(c, "x", {}, editor, std::nullopt);
    EXPECT_FALSE(r);
    EXPECT_TRUE(target.seen().empty());
}

TEST_F(CleanupClientTest, OversizedReplyFails) {
    FakeServer s;
    s.reply(200, R"({"text":")" + std::string(cleanup::kMaxReplyBytes, 'a') + R"("})");
    // Ten megabytes take a while on a loaded machine; the bound, not the clock, must end these.
    const std::uint64_t ample = 60000;
    auto c = service_client(s, std::nullopt, ample);
    auto r = cleanup::cleanup_request(c, "x", {}, editor, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "the reply is longer than 10485760 bytes");

    auto local = local_client(s.base(), ample);
    auto l = cleanup::local_model_complete(*local.agent, *local.local_model, "s", "u");
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().display(),
              s.base() + "/chat/completions did not answer with JSON: the reply is longer than 10485760 bytes");
}

TEST_F(CleanupClientTest, ProxyRouteFailures) {
    FakeServer s;
    auto c = service_client(s, "tok");
    const std::string url = s.base() + "/transform";
    struct Case {
        int status;
        std::string body;
        Result<std::string> expected;
    };
    const std::vector<Case> cases{
        {200, R"({"text":" done "})", std::string(" done ")},
        {200, R"({"other":1})", fail("proxy response had no `text` field")},
        {404, R"({"detail":"Not Found"})",
         fail(url + " has no transform route (Not Found) \xE2\x80\x94 the deployed proxy predates it")},
        {429, R"({})", fail("proxy answered 429 (no detail)")},
        {500, R"({"error":"boom"})", fail("proxy answered 500 (boom)")},
        {500, R"({"detail":{"x":1},"error":"boom"})", fail("proxy answered 500 (no detail)")},
    };
    for (const Case& k : cases) {
        s.reply(k.status, k.body);
        EXPECT_EQ(cleanup::proxy_request(c, url, R"({"a":1})", "transform"), k.expected) << k.body;
    }
    EXPECT_EQ(s.last().body, R"({"a":1})");
    EXPECT_EQ(header(s.last(), "authorization"), "Bearer tok");

    s.reply(502, "<html>bad gateway</html>", "text/html");
    auto html = cleanup::proxy_request(c, url, "{}", "transform");
    ASSERT_FALSE(html);
    EXPECT_TRUE(html.error().display().find("line 1") != std::string::npos) << html.error().display();
}

TEST_F(CleanupClientTest, LocalChatServer) {
    FakeServer s;
    s.reply(200, R"({"choices":[{"message":{"role":"assistant","content":"  Tidy text.\n"}}]})");
    auto c = local_client(s.base() + "/v1//");
    auto r = cleanup::local_model_complete(*c.agent, *c.local_model, "SYS", "USER \"q\"");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, "Tidy text.");
    const Seen seen = s.last();
    EXPECT_EQ(seen.path, "/v1/chat/completions");
    EXPECT_EQ(seen.body, R"({"messages":[{"content":"SYS","role":"system"},{"content":"USER \"q\"","role":"user"}],)"
                         R"("model":"llama3","stream":false,"temperature":0})");
    EXPECT_EQ(header(seen, "content-type"), "application/json");
    EXPECT_FALSE(has_header(seen, "authorization"));  // never a credential to a local server

    // Cleanup through the local model sends the system prompt and the built user message.
    dictionary::Dictionary dict;
    dict.terms = {"useEffect"};
    const cleanup::CleanupResult cleaned = cleanup::clean_transcript("fix the grammar here", editor, &c, dict,
                                                                     config::EscalationMode::Auto, stderr_logger());
    EXPECT_EQ(cleaned.text, "Tidy text.");
    EXPECT_EQ(cleaned.route, cleanup::CleanupRoute::Llm);
    std::string expected_body;
    {
        std::string user = cleanup::build_cleanup_prompt(
            "Fix the grammar here.", std::vector<std::string_view>{"useEffect"}, editor, std::nullopt);
        JsonWriter w(expected_body);
        w.begin_object().key("messages").begin_array();
        w.begin_object().member("content", cleanup::kCleanupSystemPrompt).member("role", "system").end_object();
        w.begin_object().member("content", user).member("role", "user").end_object();
        w.end_array().member("model", "llama3").member("stream", false).key("temperature").u64(0).end_object();
    }
    EXPECT_EQ(s.last().body, expected_body);
}

TEST_F(CleanupClientTest, LocalChatServerFailures) {
    FakeServer s;
    const std::string url = s.base() + "/v1/chat/completions";
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases{
        {200, R"({"choices":[{"message":{"content":"   "}}]})", "the local model returned nothing"},
        {200, R"({"choices":[]})", "the local model returned nothing"},
        {200, R"({"choices":[{"text":"x"}]})", "the local model returned nothing"},
        {200, R"({"choices":[{"message":{"content":7}}]})", "the local model returned nothing"},
        {500, R"({"error":{"message":"model not loaded"}})", "the local model answered 500 (model not loaded)"},
        {400, R"({"error":"bad request"})", "the local model answered 400 (bad request)"},
        {404, R"({"error":{"code":1}})", "the local model answered 404 (no detail)"},
    };
    auto c = local_client(s.base() + "/v1");
    for (const Case& k : cases) {
        s.reply(k.status, k.body);
        auto r = cleanup::local_model_complete(*c.agent, *c.local_model, "s", "u");
        ASSERT_FALSE(r) << k.body;
        EXPECT_EQ(r.error().display(), k.error) << k.body;
    }

    s.reply(200, "<html>ollama</html>", "text/html");
    auto html = cleanup::local_model_complete(*c.agent, *c.local_model, "s", "u");
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().message(), url + " did not answer with JSON");

    s.reply(200, R"({"choices":[{"message":{"content":"late"}}]})");
    s.delay(1500ms);
    auto slow = local_client(s.base() + "/v1", 300);
    auto late = cleanup::local_model_complete(*slow.agent, *slow.local_model, "s", "u");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message(), "could not reach the local model at " + url);
    ASSERT_NE(late.error().cause(), nullptr);

    const std::string closed = closed_base();
    auto gone = local_client(closed);
    dictionary::Dictionary dict;
    ::testing::internal::CaptureStderr();
    const cleanup::CleanupResult r =
        cleanup::clean_transcript("rewrite it", editor, &gone, dict, config::EscalationMode::Auto, stderr_logger());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.text, "Rewrite it.");
    EXPECT_EQ(r.route, cleanup::CleanupRoute::LlmFailed);
    EXPECT_TRUE(err.starts_with("  (cleanup proxy failed: could not reach the local model at " + closed +
                                "/chat/completions: "))
        << err;
}
