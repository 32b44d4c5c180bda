// Meeting notes against a summarising stand-in on 127.0.0.1, and the meeting view.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include <filesystem>
#include <fstream>
#include <regex>

#include "fake_secret.h"
#include "meeting/notes.h"
#include "meeting/records.h"
#include "summarize_server.h"
#include "zorvik/test_support/env.h"
#include "zorvik/common/fs.h"

using namespace zorvik;
using namespace zorvik::meeting;
using namespace std::chrono_literals;
using zorvik::test_support::EnvGuard;
using zorvik::test_support::SummarizeServer;
namespace fs = std::filesystem;

namespace {

std::string raw_capture(int listener);

class Notes : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
        config.cleanup_endpoint = server.base() + "/cleanup/";
    }
    static void put(const fs::path& p, std::string_view text) {
        std::ofstream f(p, std::ios::binary);
        f << text;
    }
    static std::string slurp(const fs::path& p) { return read_file(p).value_or("<missing>"); }
    // Points the endpoint at a one-shot raw listener while `run` asks, then restores it.
    std::string raw_request(const std::function<void()>& run) {
        const int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(l, 1);
        socklen_t len = sizeof a;
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        const auto saved = config.cleanup_endpoint;
        config.cleanup_endpoint = fmt::format("http://127.0.0.1:{}/cleanup", ntohs(a.sin_port));
        std::string wire;
        std::thread t([&] { wire = raw_capture(l); });
        run();
        t.join();
        ::close(l);
        config.cleanup_endpoint = saved;
        return wire;
    }
    std::string ask(const std::string& transcript, NotesKind kind = NotesKind::MeetingNotes) {
        auto r = request_notes(transcript, config, secrets, kind);
        if (r) return "ok:" + r->text + "|" + r->provider + "/" + r->model;
        if (auto* u = std::get_if<UnknownTask>(&r.error())) return "unknown_task:" + u->detail;
        return failure_message(r.error());
    }

    EnvGuard endpoint{"ZORVIK_CLEANUP_ENDPOINT", std::nullopt};
    EnvGuard token{"ZORVIK_CLEANUP_TOKEN", std::nullopt};
    EnvGuard key{"ZORVIK_PROVIDER_KEY", std::nullopt};
    EnvGuard local_url{"ZORVIK_LOCAL_MODEL_URL", std::nullopt};
    EnvGuard local_name{"ZORVIK_LOCAL_MODEL_NAME", std::nullopt};
    SummarizeServer server;
    platform::fake::FakeSecretProtector secrets;
    config::Config config;
    zorvik::test_support::TempDir tmp{"notes"};
    fs::path dir;
};

// Serves one request on a raw socket and returns its bytes (head and body).
std::string raw_capture(int listener) {
    const int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) return {};
    std::string got;
    char buf[4096];
    for (;;) {
        const auto head = got.find("\r\n\r\n");
        if (head != std::string::npos) {
            const auto cl = got.find("Content-Length: ");
            const std::size_t len = cl == std::string::npos ? 0 : std::stoul(got.substr(cl + 16));
            if (got.size() >= head + 4 + len) break;
        }
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
        "Connection: close\r\n\r\n{\"text\":\"n\"}";
    (void)::send(c, reply.data(), reply.size(), 0);
    ::close(c);
    return got;
}

TEST_F(Notes, RepliesAndStatuses) {
    struct Case {
        int status;
        std::string body;
        NotesKind kind;
        std::string result;
        std::string content_type = "application/json";
    };
    const std::string route = server.base() + "/summarize";
    const Case cases[] = {
        {200, R"({"text":"  - one\n- two \n","model":"m","provider":"p","extra":1})", NotesKind::MeetingNotes,
         "ok:- one\n- two|p/m"},
        {200, R"({"text":"x","model":"","provider":5})", NotesKind::MeetingNotes, "ok:x|unknown/"},
        {200, R"({"text":" \n "})", NotesKind::MeetingNotes, "proxy response had no `text`"},
        {200, R"({"model":"m"})", NotesKind::MeetingNotes, "proxy response had no `text`"},
        {404, R"({"error":"not_found"})", NotesKind::MeetingNotes,
         route + " has no summarize route (not_found) — the deployed proxy predates meeting notes"},
        {400, R"({"error":"bad_request","detail":"unknown task x"})", NotesKind::RecordingNotes,
         "unknown_task:unknown task x"},
        {400, R"({"error":"bad_request","detail":"unknown task x"})", NotesKind::MeetingNotes,
         "proxy answered 400 (unknown task x)"},
        {400, R"({"error":"unknown_task"})", NotesKind::RecordingNotes, "unknown_task:unknown_task"},
        {500, R"({"error":"boom","detail":5})", NotesKind::MeetingNotes, "proxy answered 500 (no detail)"},
        {503, R"({})", NotesKind::MeetingNotes, "proxy answered 503 (no detail)"},
    };
    for (const Case& c : cases) {
        server.reply(c.status, c.body, c.content_type);
        EXPECT_EQ(ask("# Meeting\n\nhello\n", c.kind), c.result) << c.body;
    }
    server.reply(502, "<html>bad gateway</html>", "text/html");
    EXPECT_TRUE(ask("hello").starts_with("the proxy's reply was not JSON: ")) << ask("hello");
}

TEST_F(Notes, RequestShapeRouteAndCredentials) {
    const std::string transcript = "# Meeting\n\n[00:00:01] Me: hi \"there\"\n";
    server.reply(200, R"({"text":"n"})");
    ASSERT_EQ(ask(transcript), "ok:n|unknown/unknown");
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/summarize");
    EXPECT_EQ(seen[0].body, R"({"task":"meeting_notes","transcript":"# Meeting\n\n[00:00:01] Me: hi \"there\"\n"})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_FALSE(seen[0].has("authorization"));
    EXPECT_FALSE(seen[0].has("x-provider-key"));

    {
        EnvGuard t("ZORVIK_CLEANUP_TOKEN", "tok");
        config.cleanup_endpoint = server.base() + "/v1/cleanup";
        ask("x", NotesKind::RecordingNotes);
        EXPECT_EQ(server.seen().back().path, "/v1/summarize");
        EXPECT_EQ(server.seen().back().header("authorization"), "Bearer tok");
        EXPECT_NE(server.seen().back().body.find(R"("task":"recording_notes")"), std::string::npos);
        EnvGuard k("ZORVIK_PROVIDER_KEY", "");
        // The stand-in's parser drops empty headers, so the wire itself is read here.
        const std::string wire = raw_request([&] { ask("x"); });
        EXPECT_NE(wire.find("\r\nx-provider-key:\r\n"), std::string::npos) << wire;
        EXPECT_EQ(wire.find("authorization"), std::string::npos) << wire;
    }
    EXPECT_EQ(summarize_address("https://h/api///"), "https://h/api/summarize");
    EXPECT_EQ(summarize_address("https://h/cleanup/cleanup"), "https://h/cleanup/summarize");
    EXPECT_EQ(summarize_address("///"), "/summarize");
}

TEST_F(Notes, RefusalsBeforeAnythingIsSent) {
    EXPECT_EQ(ask(std::string(kNotesCapBytes + 1, 'a')),
              "the transcript is 512 KB, over the 512 KB summarisation cap (~3 h of meeting) — notes need a shorter "
              "session");
    EXPECT_EQ(ask(std::string(kNotesCapBytes + 10, ' ') + "\n\n"), "the transcript is empty — nothing to summarise");
    EXPECT_TRUE(server.seen().empty());
    EXPECT_EQ(ask(std::string(kNotesCapBytes, 'a')).substr(0, 3), "ok:");
    EXPECT_EQ(server.seen().size(), 1u);

    config.cleanup_endpoint.reset();
    EXPECT_EQ(ask("x"), "no cleanup endpoint configured — set one in Settings → Cleanup to enable meeting notes");
    EXPECT_FALSE(has_notes_backend(config));
    EnvGuard u("ZORVIK_LOCAL_MODEL_URL", "http://127.0.0.1:1");
    EnvGuard n("ZORVIK_LOCAL_MODEL_NAME", "llama");
    config.cleanup_endpoint = server.base();
    EXPECT_TRUE(ask("x").starts_with("meeting notes need a Zorvik endpoint and there is no local backend"));
    EXPECT_TRUE(has_notes_backend(config));
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(Notes, TransportFailure) {
    config.cleanup_endpoint = "http://127.0.0.1:1/cleanup";
    EXPECT_TRUE(ask("x").starts_with("the notes request failed: ")) << ask("x");
}

TEST_F(Notes, MeetingNotesFileAndItsFailuresLeaveTheFolderAlone) {
    const std::string transcript = "# Meeting 2026-03-02T14:05:09Z\n\n[00:00:03] Me: Let's ship it.\n\n";
    // No transcript and no backend: the backend is named first.
    config::Config none;
    auto no_backend = meeting_notes(dir, none, secrets);
    ASSERT_FALSE(no_backend);
    EXPECT_TRUE(no_backend.error().display().starts_with("no cleanup endpoint configured"));
    auto no_transcript = meeting_notes(dir, config, secrets);
    ASSERT_FALSE(no_transcript);
    EXPECT_EQ(no_transcript.error().message(),
              "no transcript at " + display_path(dir / "transcript.md") + " — run --transcribe first");

    put(dir / "transcript.md", "# Meeting x\n\n_No speech was transcribed in this session._\n");
    EXPECT_EQ(meeting_notes(dir, config, secrets).error().display(), "the transcript is empty — nothing to summarise");
    EXPECT_TRUE(server.seen().empty());

    put(dir / "transcript.md", transcript);
    server.reply(200, R"({"text":"  - ship it  ","model":"m","provider":"p"})");
    auto notes = meeting_notes(dir, config, secrets);
    ASSERT_TRUE(notes) << notes.error().display();
    EXPECT_EQ(*notes, "- ship it");
    const std::string written = slurp(notes_md_path(dir));
    EXPECT_TRUE(std::regex_match(
        written,
        std::regex(R"(<!-- backend: proxy p/m, generated: \d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ -->\n\n- ship it\n)")))
        << written;

    // A failed or stalled regeneration keeps the earlier notes and never touches the transcript.
    server.reply(500, R"({"error":"down"})");
    EXPECT_EQ(meeting_notes(dir, config, secrets).error().display(), "proxy answered 500 (down)");
    server.reply(200, R"({"text":"late"})", "application/json", 2s);
    auto stalled = meeting_notes(dir, config, secrets, NotesTimeouts{300ms, 300ms});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().message(), "the notes request failed");
    EXPECT_EQ(slurp(notes_md_path(dir)), written);
    EXPECT_EQ(slurp(dir / "transcript.md"), transcript);
}

TEST_F(Notes, NotesForDisplayAreCutOnACharacterBoundary) {
    EXPECT_EQ(read_notes_md(dir), "");
    put(notes_md_path(dir), std::string(65'536, 'a'));
    EXPECT_EQ(read_notes_md(dir).size(), 65'536u);
    put(notes_md_path(dir), std::string(65'535, 'a') + "é");  // 65,537 bytes, the é straddles the limit
    EXPECT_EQ(read_notes_md(dir), std::string(65'535, 'a') + "…");
    put(notes_md_path(dir), "bad \xff utf-8");
    EXPECT_EQ(read_notes_md(dir), "");
}

TEST_F(Notes, ViewHoldsAtMostTwoThousandTurns) {
    for (int n : {2000, 2001}) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            Line l;
            l.t0 = i * 10.0;
            l.t1 = l.t0 + 1;
            l.speaker = i % 2 ? "them" : "me";
            l.text = fmt::format("t{}", i);
            l.src = "audio/mic-0001.wav";
            text += serialize_line(l).value() + "\n";
        }
        put(dir / "transcript.mic.jsonl", text);
        put(notes_md_path(dir), "notes");
        MeetingView v = load_meeting_view(dir);
        EXPECT_EQ(v.turns.size(), 2000u);
        EXPECT_EQ(v.truncated, n == 2001);
        EXPECT_EQ(v.notes, "notes");
        EXPECT_EQ(v.turns.back().text, "t1999");
    }
}

}  // namespace
