// Webhook integrations: entry checks, signed requests against a receiver on 127.0.0.1, and
// the delivery queue with its attempts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "fake_secret.h"
#include "integrations/delivery.h"
#include "config/integrations.h"
#include "integrations/webhook.h"
#include "zorvik/common/sha256.h"
#include "zorvik/test_support/stand_in.h"

using namespace zorvik;
using namespace zorvik::integrations;
using namespace std::chrono_literals;
using test_support::StandIn;
using Auth = zorvik::config::IntegrationAuth;
using Trigger = zorvik::config::IntegrationTrigger;
using namespace zorvik::config;

namespace {

config::IntegrationEntry entry(std::string name, std::string url = "https://h.example/x", std::string secret = "s") {
    return {.name = std::move(name), .url = std::move(url), .secret = std::move(secret)};
}

// Events the worker emits, gathered across threads.
struct Collector {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<events::Delivery> seen;

    events::Emit sink() {
        return [this](const events::Event& e) {
            if (auto* d = std::get_if<events::Delivery>(&e)) {
                std::lock_guard lock(mu);
                seen.push_back(*d);
                cv.notify_all();
            }
        };
    }
    // Waits for the first event with this outcome.
    std::optional<events::Delivery> wait_for(events::DeliveryOutcome o, std::chrono::milliseconds limit) {
        std::unique_lock lock(mu);
        std::optional<events::Delivery> found;
        cv.wait_for(lock, limit, [&] {
            for (const auto& d : seen)
                if (d.outcome == o) return found = d, true;
            return false;
        });
        return found;
    }
    std::size_t count(events::DeliveryOutcome o) {
        std::lock_guard lock(mu);
        return std::ranges::count_if(seen, [&](const auto& d) { return d.outcome == o; });
    }
};

// A receiver as a user would write one: it checks the signature over the raw body and refuses
// a timestamp/signature pair it has already accepted.
struct Receiver {
    std::string secret;
    std::mutex mu;
    std::set<std::string> used;
    int verified = 0;

    void handle(const httplib::Request& req, httplib::Response& res) {
        const std::string ts = req.get_header_value("x-zorvik-timestamp");
        const std::string sig = req.get_header_value("x-zorvik-signature");
        const std::string want = "sha256=" + to_hex(hmac_sha256(secret, ts + "." + req.body));
        std::lock_guard lock(mu);
        if (ts.empty() || sig != want) return res.set_content("bad signature", "text/plain"), void(res.status = 401);
        if (!used.insert(ts + sig).second) return res.set_content("replayed", "text/plain"), void(res.status = 409);
        ++verified;
        res.status = 200;
        res.set_content(R"({"ok":true})", "application/json");
    }
};

Integration hook(std::string url, std::string secret = "s3cret", Auth auth = Auth::Hmac) {
    return {.name = "hook", .url = std::move(url), .secret = std::move(secret), .auth = auth, .events = {"note"}};
}

IntegrationEvent note(std::string id) {
    return {.event = "note", .id = std::move(id), .created_at = "2026-01-02T03:04:05Z", .title = "t", .text = "x"};
}

}  // namespace

TEST(IntegrationEntries, EachCheckGivesItsRefusal) {
    struct Case {
        config::IntegrationEntry e;
        std::string refusal;
    };
    auto with = [](auto f) {
        auto e = entry("hook");
        f(e);
        return e;
    };
    const std::vector<Case> cases = {
        {with([](auto& e) { e.name.reset(); }), "has no name — every [[integrations]] entry needs one"},
        {with([](auto& e) { e.name = "  "; }), "has no name — every [[integrations]] entry needs one"},
        {with([](auto& e) { e.url = " "; }), "has no url"},
        {with([](auto& e) { e.url = "HTTPS://h.example"; }), "url \"HTTPS://h.example\" is not http(s)"},
        {with([](auto& e) { e.url = "ftp://x"; }), "url \"ftp://x\" is not http(s)"},
        {with([](auto& e) { e.auth = ""; }), "auth \"\" is not one of hmac, bearer, header"},
        {with([](auto& e) { e.auth = "basic"; }), "auth \"basic\" is not one of hmac, bearer, header"},
        {with([](auto& e) { e.secret = " "; }), "has no secret"},
        {with([](auto& e) { e.events = std::vector<std::string>{}; }),
         "has an empty events list — it would deliver nothing"},
        {with([](auto& e) { e.events = std::vector<std::string>{""}; }),
         "event \"\" is not one of note, capture, translation"},
        {with([](auto& e) {
             e.events = std::vector<std::string>{"note", " Action"};
         }),
         "event \"action\" is not one of note, capture, translation"},
        {with([](auto& e) { e.trigger = "sometimes"; }), "trigger \"sometimes\" is not one of auto, manual"},
    };
    for (const auto& c : cases) {
        auto r = validate_integration(c.e, {});
        ASSERT_FALSE(r) << c.refusal;
        EXPECT_EQ(r.error(), c.refusal);
    }
}

TEST(IntegrationEntries, AcceptedValuesAreNormalised) {
    auto e = entry(" hook ", "  http://127.0.0.1:9/x  ", " s ");
    e.events = std::vector<std::string>{" Note "};
    e.auth = " Bearer";
    e.trigger = "MANUAL";
    auto r = validate_integration(e, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Integration{"hook", "http://127.0.0.1:9/x", "s", Auth::Bearer, {"note"}, Trigger::Manual}));
    auto d = *validate_integration(entry("d"), {});
    EXPECT_EQ(d.auth, Auth::Hmac);
    EXPECT_EQ(d.trigger, Trigger::Auto);
    EXPECT_EQ(d.events, (std::vector<std::string>{"note", "capture", "translation"}));
}

TEST(IntegrationEntries, LoadingReportsLabelsAndKeepsTheFirstOfAName) {
    auto refused_hook = entry("hook", "nope");
    const std::vector<config::IntegrationEntry> list = {refused_hook, entry("hook"), entry(" hook"),
                                                        config::IntegrationEntry{.url = "https://u"}};
    auto loaded = load_integrations(list);
    ASSERT_EQ(loaded.accepted.size(), 1u);  // a refused entry does not reserve its name
    EXPECT_EQ(loaded.accepted[0].url, "https://h.example/x");
    EXPECT_EQ(loaded.problems,
              (std::vector<std::string>{"integration \"hook\": url \"nope\" is not http(s)",
                                        "integration \"hook\": duplicates an earlier entry's name",
                                        "integration \"#4\": has no name — every [[integrations]] entry needs one"}));

    auto statuses = build_integration_statuses(list);
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[1].problem, "");
    EXPECT_EQ(statuses[2].name, "hook");
    EXPECT_EQ(statuses[2].problem, "duplicates an earlier entry's name");
    EXPECT_EQ(statuses[3].name, "#4");
    EXPECT_FALSE(statuses[3].has_secret);
    EXPECT_EQ(statuses[3].auth, "hmac");
    EXPECT_EQ(statuses[3].trigger, "auto");
}

TEST(Webhook, PayloadIsCompactWithKeysInOrder) {
    auto e = note("n1");
    e.references.push_back({"image", "/tmp/a.png", "", 1.5});
    EXPECT_EQ(
        payload_json(e),
        R"({"v":1,"event":"note","id":"n1","created_at":"2026-01-02T03:04:05Z","duration_ms":0,"app":"",)"
        R"("title":"t","text":"x","markdown":"","references":[{"kind":"image","path":"/tmp/a.png","text":"","t":1.5}]})");
    auto t = payload_with_text(e, "new");
    EXPECT_EQ(t.text, "new");
    EXPECT_EQ(t.markdown, "new");
}

TEST(Webhook, ReceiverVerifiesTheSignatureAndRefusesReplayOrAlteredBody) {
    Receiver rx{.secret = "s3cret"};
    StandIn server([&](const httplib::Request& q, httplib::Response& r) { rx.handle(q, r); });
    const std::string body = payload_json(test_payload());
    auto r = deliver_webhook(hook(server.base() + "/in"), "s3cret", body);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->text, R"({"ok":true})");

    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.body, body);
    EXPECT_EQ(sent.content_type, "application/json");
    const std::string ts = sent.headers.find("x-zorvik-timestamp")->second;
    EXPECT_TRUE(!ts.empty() && ts.find_first_not_of("0123456789") == std::string::npos && ts[0] != '0');
    EXPECT_EQ(sent.headers.find("x-zorvik-signature")->second.size(), 7u + 64u);

    httplib::Client again("127.0.0.1", server.port());
    httplib::Headers h = {{"x-zorvik-timestamp", ts},
                          {"x-zorvik-signature", sent.headers.find("x-zorvik-signature")->second}};
    EXPECT_EQ(again.Post("/in", h, body, "application/json")->status, 409);
    EXPECT_EQ(again.Post("/in", h, body + " ", "application/json")->status, 401);
    EXPECT_EQ(rx.verified, 1);

    // a wrong key is caught the same way
    auto wrong = deliver_webhook(hook(server.base() + "/in"), "other", body);
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->status, 401);
    EXPECT_EQ(wrong->text, "bad signature");
}

TEST(Webhook, SignatureCoversTimestampDotBody) {
    // the signed message is the ten digits, a dot and the two body bytes
    EXPECT_EQ(webhook_signature("k", "1700000000", "{}"), to_hex(hmac_sha256("k", "1700000000.{}")));
    EXPECT_NE(webhook_signature("k", "1700000000", "{}"), webhook_signature("k", "1700000001", "{}"));
}

TEST(Webhook, BearerAndHeaderModesCarryTheSecret) {
    StandIn server([](const httplib::Request&, httplib::Response& r) { r.status = 204; });
    ASSERT_EQ(deliver_webhook(hook(server.base(), "tok", Auth::Bearer), "tok", "{}")->status, 204);
    ASSERT_EQ(deliver_webhook(hook(server.base(), "key", Auth::Header), "key", "{}")->status, 204);
    auto seen = server.requests();
    EXPECT_EQ(seen[0].authorization, "Bearer tok");
    EXPECT_EQ(seen[0].headers.count("x-zorvik-signature"), 0u);
    EXPECT_EQ(seen[1].headers.find("x-zorvik-key")->second, "key");
}

TEST(Webhook, ReplyTextIsCutAndFailuresAreNamed) {
    StandIn server([](const httplib::Request&, httplib::Response& r) {
        r.status = 500;
        r.set_content("  " + std::string(4000, 'e'), "text/html");
    });
    auto r = deliver_webhook(hook(server.base()), "s", "{}");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->text, std::string(298, 'e'));

    auto none = deliver_webhook(hook("http://127.0.0.1:1/x"), "s", "{}");
    ASSERT_FALSE(none.has_value());
    EXPECT_TRUE(none.error().message().starts_with("request failed: ")) << none.error().message();
}

// A reply that is not UTF-8 (a stray byte, a surrogate, an overlong form) keeps its status and
// shows no text, so no event carries the broken bytes.
TEST(Webhook, AReplyThatIsNotUtf8KeepsItsStatusWithoutText) {
    StandIn server([](const httplib::Request& q, httplib::Response& r) {
        r.status = 502;
        const std::map<std::string, std::string> bodies = {{"/stray", "bad \xFF gateway"},
                                                           {"/surrogate", "bad \xED\xA0\x80 gateway"},
                                                           {"/overlong", "bad \xC0\xAF gateway"}};
        r.set_content(bodies.at(q.path), "text/plain");
    });
    for (const char* path : {"/stray", "/surrogate", "/overlong"}) {
        auto r = deliver_webhook(hook(server.base() + path), "s", "{}");
        ASSERT_TRUE(r.has_value()) << path;
        EXPECT_EQ(r->status, 502) << path;
        EXPECT_EQ(r->text, "") << path;
    }
}

TEST(Delivery, ANotFoundOnEveryAttemptGivesOneFailure) {
    auto events = std::make_shared<Collector>();
    StandIn server([](const httplib::Request&, httplib::Response& r) {
        r.status = 404;
        r.set_content("nope", "text/plain");
    });
    auto state = spawn_delivery_worker(events->sink(), std::make_shared<platform::fake::FakeSecretProtector>());
    ASSERT_TRUE(state.has_value());
    (*state)->replace_integrations({hook(server.base())});
    ASSERT_TRUE((*state)->queue_by_name("hook", note("n1")).has_value());
    auto failed = events->wait_for(events::DeliveryOutcome::Failed, 15s);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->detail, "HTTP 404: nope (after 3 attempts)");
    EXPECT_EQ(failed->integration, "hook");
    EXPECT_EQ(failed->subject, "n1");
    EXPECT_EQ(events->count(events::DeliveryOutcome::Queued), 1u);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    // each attempt is signed afresh, a second or more apart
    EXPECT_NE(seen[0].headers.find("x-zorvik-timestamp")->second, seen[1].headers.find("x-zorvik-timestamp")->second);
    EXPECT_NE(seen[0].headers.find("x-zorvik-signature")->second, seen[1].headers.find("x-zorvik-signature")->second);
    EXPECT_EQ(seen[0].body, seen[2].body);
}

TEST(Delivery, SuccessOnTheSecondAttemptAndUnreadableSecret) {
    auto events = std::make_shared<Collector>();
    std::atomic<int> calls{0};
    StandIn server([&](const httplib::Request&, httplib::Response& r) { r.status = ++calls == 1 ? 503 : 204; });
    auto secrets = std::make_shared<platform::fake::FakeSecretProtector>();
    auto state = spawn_delivery_worker(events->sink(), secrets, {.first_pause = 10ms, .second_pause = 10ms});
    ASSERT_TRUE(state.has_value());
    auto stored = platform::protect_secret(*secrets, "s3cret");
    (*state)->push(hook(server.base(), *stored), note("n1"));
    auto ok = events->wait_for(events::DeliveryOutcome::Delivered, 10s);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->detail, "HTTP 204");
    EXPECT_EQ(calls.load(), 2);

    (*state)->push(hook(server.base(), "dpapi:***"), note("n2"));
    auto failed = events->wait_for(events::DeliveryOutcome::Failed, 10s);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->detail, "stored secret is not valid base64 (invalid length)");
    EXPECT_EQ(calls.load(), 2);  // no request without a readable secret
}

TEST(Delivery, AStalledReceiverEndsEachAttemptWithinItsTimeOut) {
    auto events = std::make_shared<Collector>();
    StandIn* self = nullptr;
    StandIn server([&](const httplib::Request&, httplib::Response& r) {
        self->stall(5s);
        r.status = 200;
    });
    self = &server;
    auto state = spawn_delivery_worker(
        events->sink(), std::make_shared<platform::fake::FakeSecretProtector>(),
        {.limits = {.connect_timeout_ms = 300, .timeout_ms = 400}, .first_pause = 10ms, .second_pause = 10ms});
    ASSERT_TRUE(state.has_value());
    const auto start = std::chrono::steady_clock::now();
    (*state)->push(hook(server.base()), note("slow"));
    auto failed = events->wait_for(events::DeliveryOutcome::Failed, 10s);
    ASSERT_TRUE(failed.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_TRUE(failed->detail.starts_with("request failed: ")) << failed->detail;
    EXPECT_TRUE(failed->detail.ends_with(" (after 3 attempts)")) << failed->detail;
}

TEST(Delivery, AFullQueueDropsTheOldest) {
    auto events = std::make_shared<Collector>();
    // no worker: the queue only fills
    DeliveryState state(events->sink(), nullptr);
    for (int i = 0; i < 65; ++i) state.push(hook("http://127.0.0.1:1"), note(std::to_string(i)));
    EXPECT_EQ(state.queued(), 64u);
    EXPECT_EQ(events->count(events::DeliveryOutcome::Queued), 65u);
    ASSERT_EQ(events->count(events::DeliveryOutcome::Failed), 1u);
    const auto& last = events->seen.back();
    EXPECT_EQ(last.subject, "0");
    EXPECT_EQ(last.detail, "dropped — the queue was full (64 waiting)");
    EXPECT_EQ(events->seen[events->seen.size() - 2].subject, "64");
}

TEST(Delivery, SubscribersAndNames) {
    auto events = std::make_shared<Collector>();
    DeliveryState state(events->sink(), nullptr);
    auto manual = hook("http://a");
    manual.name = "manual";
    manual.trigger = Trigger::Manual;
    auto captures = hook("http://b");
    captures.name = "captures";
    captures.events = {"capture"};
    auto notes = hook("http://c");
    notes.name = "notes";
    state.replace_integrations({manual, captures, notes});
    state.queue_for_subscribers(note("n"));
    ASSERT_EQ(events->seen.size(), 1u);
    EXPECT_EQ(events->seen[0].integration, "notes");

    EXPECT_TRUE(state.queue_by_name("manual", note("m")).has_value());
    auto missing = state.queue_by_name("Notes", note("m"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "no integration named \"Notes\"");
    EXPECT_EQ(state.queued(), 2u);
}
