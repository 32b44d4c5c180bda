// Transforms, summaries and translations against a cleanup service and a chat server
// stand-in on 127.0.0.1: the exact bodies sent, the answers read back and every failure.
#include "transform/transform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zorvik/common/json_writer.h"
#include "zorvik/test_support/stand_in.h"

using namespace zorvik;
using namespace zorvik::transform;
using namespace std::chrono_literals;
using test_support::StandIn;

namespace {

cleanup::CleanupClient service_client(const std::string& url, long timeout_ms = 3000) {
    cleanup::CleanupClient c;
    c.url = url;
    auto agent = std::make_shared<cleanup::HttpAgent>();
    agent->timeout_ms = timeout_ms;
    c.agent = std::move(agent);
    return c;
}

cleanup::CleanupClient local_client(const std::string& base, long timeout_ms = 3000) {
    cleanup::CleanupClient c = service_client("", timeout_ms);
    c.local_model = config::LocalModel{base + "/v1/", "qwen"};
    return c;
}

std::string js(std::string_view s) {
    std::string out;
    json_append_string(out, s);
    return out;
}

// The chat body for one system prompt and user message, written out by hand.
std::string chat_body(std::string_view system, std::string_view user) {
    return R"({"messages":[{"content":)" + js(system) + R"(,"role":"system"},{"content":)" + js(user) +
           R"(,"role":"user"}],"model":"qwen","stream":false,"temperature":0})";
}

std::string chat_answer(std::string_view content) {
    return R"({"choices":[{"message":{"role":"assistant","content":)" + js(content) + "}}]}";
}

std::vector<std::string_view> views(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

std::size_t count(std::string_view hay, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(Transform, RouteSitsBesideCleanupOrAfterTheEndpointsPath) {
    struct Case {
        std::string url, want;
    } cases[] = {
        {"https://h.example/cleanup", "https://h.example/prompt"},
        {"https://h.example/cleanup///", "https://h.example/prompt"},
        {"https://h.example/api/v2", "https://h.example/api/v2/prompt"},
        {"https://h.example/api/v2/", "https://h.example/api/v2/prompt"},
        {"https://h.example/xcleanup", "https://h.example/xcleanup/prompt"},  // not a "/cleanup" segment
        {"https://h.example/Cleanup", "https://h.example/Cleanup/prompt"},    // case counts
        {"/cleanup", "/prompt"},
        {"", "/prompt"},
    };
    for (const auto& c : cases) EXPECT_EQ(route_url(service_client(c.url), "prompt"), c.want) << c.url;
    // A bare host configured as the endpoint reaches the route beside "/cleanup".
    EXPECT_EQ(route_url(service_client(cleanup::cleanup_url("https://h.example/")), "translate"),
              "https://h.example/translate");
}

TEST(Transform, SystemPromptsHaveTheirExactShape) {
    struct Case {
        std::string_view prompt;
        std::size_t bytes, lines;
        bool trailing_break;
    } cases[] = {
        {kTransformSystemPrompt, 1056, 18, true},
        {kSummarySystemPrompt, 755, 14, true},
        {kTranslateSystemPrompt, 1292, 19, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.prompt.size(), c.bytes);
        const std::size_t breaks = count(c.prompt, "\r\n");
        EXPECT_EQ(breaks, c.trailing_break ? c.lines : c.lines - 1);
        EXPECT_EQ(count(c.prompt, "\n"), breaks) << "every line break is CR LF";
        EXPECT_EQ(c.prompt.ends_with("\r\n"), c.trailing_break);
    }
}

TEST(Transform, ServiceGetsTheExactBodiesAndTheAnswerUntrimmed) {
    StandIn service([](const httplib::Request&, httplib::Response& res) {
        test_support::reply(res, 200, R"({"text":"  answer \n"})");
    });
    cleanup::CleanupClient client = service_client(service.base() + "/cleanup/");
    client.token = "tok";

    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i) many.push_back(fmt::format("term{}", i));

    EXPECT_EQ(transform_text(client, "make\n  it\tformal", "hi \"there\""), "  answer \n");
    EXPECT_EQ(summarize_text(client, "long text"), "  answer \n");
    EXPECT_EQ(translate_text(client, "Guten Morgen", "English", views(many)), "  answer \n");
    EXPECT_EQ(translate_text(client, "x", "Deutsch", {}), "  answer \n");

    std::string all70;
    for (const auto& t : many) all70.append(all70.empty() ? "" : ",").append(js(t));
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 4u);
    const std::pair<std::string, std::string> want[] = {
        {"/prompt", R"({"instruction":"make\n  it\tformal","text":"hi \"there\""})"},
        {"/summarize", R"({"task":"summary","transcript":"long text"})"},
        {"/translate", R"({"language":"English","text":"Guten Morgen","vocabulary":[)" + all70 + "]}"},
        {"/translate", R"({"language":"Deutsch","text":"x","vocabulary":[]})"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].method, "POST");
        EXPECT_EQ(seen[i].path, want[i].first);
        EXPECT_EQ(seen[i].body, want[i].second);
        EXPECT_EQ(seen[i].authorization, "Bearer tok");
    }
}

TEST(Transform, LocalModelGetsItsPromptsAndTheServiceNothing) {
    StandIn service([](const httplib::Request&, httplib::Response& res) {
        test_support::reply(res, 200, R"({"text":"from the service"})");
    });
    StandIn chat([](const httplib::Request&, httplib::Response& res) {
        test_support::reply(res, 200, chat_answer("\n  local answer  \n"));
    });
    cleanup::CleanupClient client = local_client(chat.base());
    client.url = service.base() + "/cleanup";  // both configured: the local model wins
    client.token = "tok";
    client.provider_key = "key";

    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i) many.push_back(fmt::format("t{}", i));
    const std::vector<std::string> unusable = {"  ", std::string(65, 'a'), "bad\x01term"};

    EXPECT_EQ(transform_text(client, "  make\r\n it\t\tformal\n", "line one\n  line two"), "local answer");
    EXPECT_EQ(summarize_text(client, "long text"), "local answer");
    EXPECT_EQ(translate_text(client, "Hallo", "English", views(many)), "local answer");
    EXPECT_EQ(translate_text(client, "Hallo", "English", views(unusable)), "local answer");

    EXPECT_TRUE(service.requests().empty());
    const auto seen = chat.requests();
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& r : seen) {
        EXPECT_EQ(r.path, "/v1/chat/completions");
        EXPECT_EQ(r.authorization, "");
        EXPECT_FALSE(r.headers.contains("x-provider-key"));
    }

    std::string first60;
    for (int i = 0; i < 60; ++i) first60.append(i ? "," : "").append(js(many[i]));
    EXPECT_EQ(seen[0].body,
              chat_body(kTransformSystemPrompt, "Instruction:\nmake it formal\n\nText:\nline one\n  line two"));
    EXPECT_EQ(seen[1].body, chat_body(kSummarySystemPrompt, "Text:\nlong text"));
    EXPECT_EQ(seen[2].body, chat_body(kTranslateSystemPrompt,
                                      "Target language: English\n\nVocabulary (spellings that must survive "
                                      "verbatim):\n[" +
                                          first60 + "]\n\nText:\nHallo"));
    EXPECT_EQ(seen[3].body, chat_body(kTranslateSystemPrompt, "Target language: English\n\nText:\nHallo"));
}

TEST(Transform, InstructionKeepsOnlyItsLast400CharactersForTheLocalModel) {
    const std::string instruction = std::string(100, 'x') + std::string(400, 'y');
    StandIn chat(
        [](const httplib::Request&, httplib::Response& res) { test_support::reply(res, 200, chat_answer("ok")); });
    ASSERT_EQ(transform_text(local_client(chat.base()), instruction, "t"), "ok");
    EXPECT_EQ(chat.requests().at(0).body,
              chat_body(kTransformSystemPrompt, "Instruction:\n" + std::string(400, 'y') + "\n\nText:\nt"));
}

TEST(Transform, FailuresComeBackUnchanged) {
    StandIn service([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/translate") return test_support::reply(res, 404, R"({"detail":"Not Found"})");
        if (req.path == "/summarize") return test_support::reply(res, 429, R"({"other":1})");
        res.set_content("<html>busy</html>", "text/html");
    });
    StandIn chat([](const httplib::Request& req, httplib::Response& res) {
        if (req.body.find("blank") != std::string::npos) return test_support::reply(res, 200, chat_answer(" \n "));
        res.set_content("<html>busy</html>", "text/html");
    });
    const cleanup::CleanupClient client = service_client(service.base());
    const cleanup::CleanupClient local = local_client(chat.base());
    const std::string chat_url = chat.base() + "/v1/chat/completions";

    struct Case {
        Result<std::string> got;
        std::string want;  // the whole message, or its start when it ends in "…"
    } cases[] = {
        {translate_text(client, "Hallo", "English", {}),
         service.base() + "/translate has no translate route (Not Found) \u2014 the deployed proxy predates it"},
        {summarize_text(client, "t"), "proxy answered 429 (no detail)"},
        {transform_text(client, "do it", "t"), "…"},  // a page that is no JSON: the reader's words
        {summarize_text(local, "t"), chat_url + " did not answer with JSON…"},
        {translate_text(local, "blank", "English", {}), "the local model returned nothing"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.got) << *c.got;
        const std::string text = c.got.error().display();
        if (c.want.ends_with("…"))
            EXPECT_TRUE(text.starts_with(c.want.substr(0, c.want.size() - 3)) && !text.empty()) << text;
        else
            EXPECT_EQ(text, c.want);
    }
}

TEST(Transform, StalledServerFailsWithinTheClientsTimeOut) {
    StandIn* self = nullptr;
    StandIn stalling([&](const httplib::Request&, httplib::Response& res) {
        self->stall(10s);
        test_support::reply(res, 200, R"({"text":"late"})");
    });
    self = &stalling;
    const auto r = translate_text(service_client(stalling.base(), 300), "Hallo", "English", {});
    ASSERT_FALSE(r);
    const auto l = summarize_text(local_client(stalling.base(), 300), "t");
    ASSERT_FALSE(l);
    EXPECT_TRUE(l.error().message().starts_with("could not reach the local model at ")) << l.error().display();
}

TEST(Transform, TranslationFromSettingsCarriesTheDictionarysTerms) {
    StandIn service([](const httplib::Request&, httplib::Response& res) {
        test_support::reply(res, 200, R"({"text":"Good morning"})");
    });
    auto client = service_client(service.base());
    client.memory = std::make_unique<cleanup::CleanupClient::Memory>();
    dictionary::Dictionary dict;
    dict.terms = {"useEffect", "shadcn"};
    EXPECT_EQ(translate_from_settings(client, "Guten Morgen", "English", dict), "Good morning");
    std::string terms;
    for (std::string_view t : dictionary::effective_terms(dict)) terms.append(terms.empty() ? "" : ",").append(js(t));
    EXPECT_NE(terms.find("\"useEffect\""), std::string::npos);
    EXPECT_EQ(service.requests().at(0).body,
              R"({"language":"English","text":"Guten Morgen","vocabulary":[)" + terms + "]}");
}
