// The share client against a stand-in share service on 127.0.0.1 that records every request.
#include "share/share.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zorvik/test_support/stand_in.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
using namespace std::chrono_literals;
using test_support::reply;
using test_support::StandIn;
namespace fs = std::filesystem;
using O = events::ShareOutcome::Outcome;

namespace {

// A share service that answers every step with success unless told otherwise.
struct Service {
    std::mutex mu;
    int create_status = 201;
    std::string create_body = R"({"id":"sh_1","token":"st_1"})";
    int whole_status = 200;
    std::string whole_body = "{}";
    int fail_part = 0;  // this part number is refused with 500
    std::string start_body = R"({"uploadId":"up/1"})";
    std::string publish_body =
        R"({"url":"https://s.zorvik.dev/s/abc","expiresAt":"2026-12-31T00:00:00Z","rewritten":2,"missing":1,"visibility":"link","notified":0})";

    void handle(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu);
        const std::string& t = req.target;
        if (req.method == "POST" && t == "/shares") return reply(res, create_status, create_body);
        if (req.method == "PUT" && t == "/shares/sh_1/assets/0") return reply(res, whole_status, whole_body);
        if (req.method == "POST" && t.ends_with("/parts")) return reply(res, 201, start_body);
        if (req.method == "PUT" && t.find("/parts/") != std::string::npos) {
            const std::string k = t.substr(t.rfind('/') + 1);
            if (std::stoi(k) == fail_part) return reply(res, 500, R"({"detail":"disk full"})");
            return reply(res, 200, R"({"etag":"e)" + k + R"("})");
        }
        if (req.method == "POST" && t.ends_with("/complete")) return reply(res, 200, "{}");
        if (req.method == "DELETE") return reply(res, 204, "");
        if (req.method == "POST" && t == "/shares/sh_1/publish") return reply(res, 200, publish_body);
        reply(res, 404, R"({"detail":"no route"})");
    }
};

class ShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
        env.set("USERPROFILE", dir.string());
    }
    void TearDown() override { env.restore(); }
    zorvik::test_support::TempDir tmp{"share"};
    fs::path file(const std::string& name, std::uint64_t size, char fill = 'x') {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        std::string chunk(1 << 20, fill);
        for (std::uint64_t left = size; left > 0;) {
            const std::uint64_t n = std::min<std::uint64_t>(left, chunk.size());
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        return p;
    }
    events::ShareOutcome run(const share::ShareItem& item) {
        return share::share_item(cloud::service_agent(), stand_in.base() + "/cleanup", "zt", item,
                                 [this](std::uint64_t s, std::uint64_t t) { progress.emplace_back(s, t); });
    }
    std::vector<std::string> routes() const {
        std::vector<std::string> out;
        for (const auto& r : stand_in.requests()) out.push_back(r.method + " " + r.path);
        return out;
    }

    zorvik::test_support::EnvScope env;
    fs::path dir;
    Service service;
    StandIn stand_in{[this](const httplib::Request& req, httplib::Response& res) { service.handle(req, res); }};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

}  // namespace

TEST_F(ShareTest, PngGoesCreateUploadPublish) {
    const std::string png("\x89PNG\r\n\x1a\n-pixels-", 17);
    const fs::path p = dir / "grab.PNG";
    std::ofstream(p, std::ios::binary) << png;
    share::ShareItem item{cmd::ShareKind::Screengrab, p.string(), "Standup", 7u,
                          cmd::ShareVisibility::Link, "org_1",    {"x@y.z"}};
    const events::ShareOutcome r = run(item);
    ASSERT_EQ(r.outcome, O::Ready) << r.detail;
    EXPECT_EQ(r.id, "sh_1");
    EXPECT_EQ(r.url, "https://s.zorvik.dev/s/abc");
    EXPECT_EQ(r.expires_at, "2026-12-31T00:00:00Z");
    EXPECT_EQ(r.rewritten, 2u);
    EXPECT_EQ(r.missing, 1u);
    EXPECT_EQ(r.visibility, "link");
    EXPECT_EQ(routes(),
              (std::vector<std::string>{"POST /shares", "PUT /shares/sh_1/assets/0", "POST /shares/sh_1/publish"}));
    const auto seen = stand_in.requests();
    EXPECT_EQ(seen[0].body, R"({"kind":"screengrab","title":"Standup","expiresInDays":7,"visibility":"link"})");
    EXPECT_EQ(seen[0].authorization, "Bearer zt");
    EXPECT_EQ(seen[1].content_type, "image/png");
    EXPECT_EQ(seen[1].body, png);
    EXPECT_EQ(seen[2].body, R"({"token":"st_1"})");
    const std::uint64_t n = png.size();
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, n}, {n, n}, {n, n}}));
}

TEST_F(ShareTest, OneByteOverThePartSizeGoesInTwoParts) {
    const std::uint64_t size = share::kWholeUpload + 1;
    const fs::path p = file("clip.mp4", size);
    share::ShareItem item{cmd::ShareKind::Video, p.string(), {}, {}, cmd::ShareVisibility::Invited, {},
                          {"ann@example.com"}};
    const events::ShareOutcome r = run(item);
    ASSERT_EQ(r.outcome, O::Ready) << r.detail;
    EXPECT_EQ(routes(), (std::vector<std::string>{
                            "POST /shares", "POST /shares/sh_1/assets/0/parts",
                            "PUT /shares/sh_1/assets/0/parts/up%2F1/1", "PUT /shares/sh_1/assets/0/parts/up%2F1/2",
                            "POST /shares/sh_1/assets/0/parts/up%2F1/complete", "POST /shares/sh_1/publish"}));
    const auto seen = stand_in.requests();
    EXPECT_EQ(seen[0].body, R"({"kind":"video","visibility":"invited","recipients":["ann@example.com"]})");
    EXPECT_EQ(seen[1].body, R"({"contentType":"video/mp4","bytes":33554433})");
    EXPECT_EQ(seen[2].body.size(), share::kWholeUpload);
    EXPECT_EQ(seen[2].content_type, "video/mp4");
    EXPECT_EQ(seen[3].body, "x");
    EXPECT_EQ(seen[4].body, R"({"parts":[{"partNumber":1,"etag":"e1"},{"partNumber":2,"etag":"e2"}]})");
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                            {0, size}, {share::kWholeUpload, size}, {size, size}, {size, size}}));
}

TEST_F(ShareTest, FailureMidUploadIsPartlyUploadedAndNothingIsPublished) {
    service.fail_part = 2;
    const fs::path p = file("clip.webm", share::kWholeUpload + 5);
    const events::ShareOutcome r = run({cmd::ShareKind::Video, p.string()});
    EXPECT_EQ(r.outcome, O::PartlyUploaded);
    EXPECT_EQ(r.id, "sh_1");
    EXPECT_EQ(r.detail, "disk full");
    const auto seen = routes();
    EXPECT_EQ(seen.back(), "DELETE /shares/sh_1/assets/0/parts/up%2F1");
    for (const auto& s : seen) EXPECT_EQ(s.find("publish"), std::string::npos) << s;

    // a whole-file upload answered 507
    service.whole_status = 507;
    service.whole_body = R"({"detail":"your storage is full"})";
    const fs::path grab = file("g.png", 10);
    const events::ShareOutcome q = run({cmd::ShareKind::Screengrab, grab.string()});
    EXPECT_EQ(q.outcome, O::PartlyUploaded);
    EXPECT_EQ(q.detail, "your storage is full");
    EXPECT_NE(routes().back().find("PUT"), std::string::npos);
}

TEST_F(ShareTest, RepliesThatLackWhatAStepNeeds) {
    const fs::path grab = file("g.png", 10);
    // create answered 200 (only 201 creates), then 201 without a token
    service.create_status = 200;
    service.create_body = R"({"detail":"try later"})";
    auto r = run({cmd::ShareKind::Screengrab, grab.string()});
    EXPECT_EQ(r.outcome, O::Refused);
    EXPECT_EQ(r.detail, "try later");
    service.create_status = 201;
    service.create_body = R"({"id":"sh_1"})";
    r = run({cmd::ShareKind::Screengrab, grab.string()});
    EXPECT_EQ(r.outcome, O::Refused);
    EXPECT_EQ(r.detail, "the service created a share without an id or a token");
    service.create_body = R"({"id":"sh_1","token":"st_1"})";
    service.publish_body = R"({"expiresAt":"x"})";
    r = run({cmd::ShareKind::Screengrab, grab.string()});
    EXPECT_EQ(r.outcome, O::PartlyUploaded);
    EXPECT_EQ(r.detail, "the service published without a link");
    // a start-parts reply without an upload id: no abort is sent
    service.start_body = "{}";
    const fs::path big = file("big.mp4", share::kWholeUpload + 1);
    const std::size_t before = stand_in.requests().size();
    r = run({cmd::ShareKind::Video, big.string()});
    EXPECT_EQ(r.outcome, O::PartlyUploaded);
    EXPECT_EQ(r.detail, "the service began an upload without naming it");
    EXPECT_EQ(stand_in.requests().size(), before + 2);
}

TEST_F(ShareTest, RefusedBeforeAnyRequest) {
    const fs::path big = file("big.png", share::kGrabLimit + 1);
    struct Case {
        cmd::ShareKind kind;
        std::string path;
        O outcome;
        std::string detail;
    };
    const Case cases[] = {
        {cmd::ShareKind::Meeting, (dir / "m").string(), O::NotDeliverable,
         "sharing a meeting is not built — the other people in the room were never asked"},
        {cmd::ShareKind::Screengrab, big.string(), O::TooLarge, "that grab is 25.0 MB and the limit is 25.0 MB"},
        {cmd::ShareKind::Screengrab, dir.string(), O::NothingToShare, dir.string() + " is not a file"},
        {cmd::ShareKind::Video, (dir / "none.mp4").string(), O::NothingToShare,
         (dir / "none.mp4").string() + " could not be read (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const auto r = run({c.kind, c.path});
        EXPECT_EQ(r.outcome, c.outcome) << c.detail;
        EXPECT_EQ(r.detail, c.detail);
    }
    EXPECT_TRUE(stand_in.requests().empty());
}

TEST_F(ShareTest, NoteGoesWithItsImagesAndRefs) {
    const fs::path note = dir / "notes" / "standup.md";
    fs::create_directories(note.parent_path());
    std::ofstream(note) << "---\ntitle: x\n---\n\n# Standup\nall good\n";
    const fs::path image = file("img/one.png", 3);
    const fs::path assets = dir / ".zorvik" / "notes" / "assets" / "standup";
    fs::create_directories(assets);
    const std::string refs = R"([{"n":1,"path":")" + image.string() + R"("},{"n":-1,"path":")" + image.string() +
                             R"("},{"n":2,"path":")" + (dir / "gone.png").string() + R"("}])";
    std::ofstream(assets / "refs.json") << refs;
    service.create_body = R"({"id":"sh_1","token":"st_1","maxAssetBytes":2})";
    auto r = run({cmd::ShareKind::Note, note.string()});
    ASSERT_EQ(r.outcome, O::Ready) << r.detail;
    const auto seen = stand_in.requests();
    // the only image is over the share's limit: passed over, progress still counts it
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body, R"({"token":"st_1","markdown":"# Standup\nall good\n","refs":)" + refs + "}");
    EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::uint64_t>{3, 3}));

    // without an images folder: the markdown alone, after progress(0, 0)
    progress.clear();
    fs::remove_all(assets);
    r = run({cmd::ShareKind::Note, note.string()});
    ASSERT_EQ(r.outcome, O::Ready);
    EXPECT_EQ(stand_in.requests().back().body, R"({"token":"st_1","markdown":"# Standup\nall good\n"})");
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
}

TEST(ShareRecords, ReadForgivingly) {
    const auto body = cloud::reply_body(
        R"({"shares":[{"id":"a","bytes":-5,"visibility":"","recipients":[{"email":"x@y"},{"email":""},{"firstSeenAt":"t"}]},)"
        R"({"kind":"note"},{"id":"b","title":"T","bytes":12,"createdAt":"c","publishedAt":"p","organizationId":"o"}]})");
    const auto records = share::collect_share_records(cloud::member(body, "shares"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes, 0u);
    EXPECT_EQ(records[0].visibility, "link");
    ASSERT_EQ(records[0].recipients.size(), 1u);
    EXPECT_FALSE(records[0].recipients[0].first_seen_at);
    EXPECT_EQ(records[1].title, "T");
    EXPECT_EQ(records[1].bytes, 12u);
    EXPECT_EQ(records[1].published_at, "p");
    EXPECT_EQ(records[1].organization_id, "o");
    EXPECT_FALSE(records[1].revoked_at);
}

TEST(ShareRecords, PartlyUploadedKeepsTheDetailOrTheDiagnosticForm) {
    const auto refused = share::as_partly_uploaded("sh_9", share::share_failure(O::Refused, "nope"));
    EXPECT_EQ(refused.detail, "nope");
    const auto nothing = share::as_partly_uploaded("sh_9", share::share_failure(O::NothingToShare, "a \"b\"\n"));
    EXPECT_EQ(nothing.outcome, O::PartlyUploaded);
    EXPECT_EQ(nothing.id, "sh_9");
    EXPECT_EQ(nothing.detail, R"(NothingToShare { detail: "a \"b\"\n" })");
    // a C1 control (next line) is escaped as a character, not copied byte by byte
    const auto nel = share::as_partly_uploaded("sh_9", share::share_failure(O::NotDeliverable, "x\xC2\x85y"));
    EXPECT_EQ(nel.detail, R"(NotDeliverable { detail: "x\u{85}y" })");
}

TEST(ShareRecords, SizesTypesAndPartSizes) {
    EXPECT_EQ(share::size_text(640 * 1024), "640 KB");
    EXPECT_EQ(share::size_text(10), "1 KB");
    EXPECT_EQ(share::size_text(642'040'000), "612.3 MB");
    EXPECT_EQ(share::content_type_for("a/b.JPEG"), "image/jpeg");
    EXPECT_EQ(share::content_type_for("a/b.webm"), "video/webm");
    EXPECT_EQ(share::content_type_for("a/b"), "application/octet-stream");
    EXPECT_EQ(share::content_type_for("a/b.tar.gz"), "application/octet-stream");
    struct Case {
        const char* reply;
        std::uint64_t want;
    };
    const Case cases[] = {
        {R"({"maxPartBytes":8388608,"minPartBytes":5242880})", 8388608},
        {R"({"maxPartBytes":4194304,"minPartBytes":5242880})", share::kWholeUpload},
        {R"({"maxPartBytes":0})", share::kWholeUpload},
        {R"({"maxPartBytes":99999999999})", share::kWholeUpload},
        {R"({})", share::kWholeUpload},
        {R"({"maxPartBytes":1000,"minPartBytes":0})", 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(share::part_size_from(cloud::reply_body(c.reply)), c.want) << c.reply;
    EXPECT_EQ(share::strip_front_matter("---\na: 1\n---\r\n\nbody"), "body");
    EXPECT_EQ(share::strip_front_matter("--- \nbody"), "--- \nbody");
    EXPECT_EQ(share::strip_front_matter("---\nunclosed"), "---\nunclosed");
}

TEST(ShareCalls, ListRevokeAndNoAccount) {
    int status = 200;
    std::string body;
    StandIn service([&](const httplib::Request&, httplib::Response& res) { reply(res, status, body); });
    const auto agent = cloud::service_agent();
    body = R"({"shares":{"id":"x"},"bytesUsed":5,"bytesLimit":-1})";
    auto list = share::list_shares(agent, service.base(), "zt");
    EXPECT_EQ(list.outcome, events::ShareListOutcome::Outcome::Shares);
    EXPECT_TRUE(list.shares.empty());
    EXPECT_EQ(list.bytes_used, 5u);
    EXPECT_EQ(list.bytes_limit, 0u);
    status = 403;
    body = R"({"detail":"not yours"})";
    list = share::list_shares(agent, service.base(), "zt");
    EXPECT_EQ(list.outcome, events::ShareListOutcome::Outcome::Refused);
    EXPECT_EQ(list.detail, "not yours");
    status = 401;
    EXPECT_EQ(share::list_shares(agent, service.base(), "zt").outcome, events::ShareListOutcome::Outcome::Unauthorized);

    status = 204;
    body = "";
    auto gone = share::revoke_share(agent, service.base(), "zt", "sh/1");
    EXPECT_EQ(gone.outcome, events::RevokeOutcome::Outcome::Gone);
    EXPECT_EQ(gone.id, "sh/1");
    EXPECT_EQ(service.requests().back().path, "/shares/sh%2F1");
    EXPECT_EQ(service.requests().back().method, "DELETE");
    status = 404;
    EXPECT_EQ(share::revoke_share(agent, service.base(), "zt", "x").outcome, events::RevokeOutcome::Outcome::NotFound);

    const std::size_t before = service.requests().size();
    std::vector<share::ShareReply> replies;
    auto sink = [&](share::ShareReply r) {
        replies.push_back(std::move(r));
        return true;
    };
    share::share_worker(service.base(), "   ", share::ListRequest{}, sink);
    share::share_worker(service.base(), std::nullopt, share::RevokeRequest{"x"}, sink);
    share::share_worker(service.base(), "", share::ShareItem{cmd::ShareKind::Meeting, "m"}, sink);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(std::get<events::ShareListOutcome>(replies[0]).outcome, events::ShareListOutcome::Outcome::NoAccount);
    EXPECT_EQ(std::get<events::RevokeOutcome>(replies[1]).outcome, events::RevokeOutcome::Outcome::NoAccount);
    EXPECT_EQ(std::get<events::ShareOutcome>(replies[2]).outcome, O::NoAccount);
    EXPECT_EQ(service.requests().size(), before);
}

TEST(ShareCalls, TheTokenNeverTravelsInTheClearOrToAnotherOrigin) {
    StandIn other([](const httplib::Request&, httplib::Response& res) { reply(res, 200, R"({"shares":[]})"); });
    StandIn service([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/shares") res.set_redirect(other.base() + "/shares", 307);
    });
    const auto agent = cloud::service_agent();
    // No scheme: https is assumed, so the plain service only sees a handshake it cannot read.
    const std::string bare = "127.0.0.1:" + std::to_string(service.port()) + "/v1/cleanup";
    const auto clear = share::list_shares(agent, bare, "zt-secret");
    EXPECT_EQ(clear.outcome, events::ShareListOutcome::Outcome::Unreachable);
    EXPECT_EQ(clear.detail.rfind("could not reach https://" + bare.substr(0, bare.find('/')) + "/shares (", 0), 0u)
        << clear.detail;
    EXPECT_TRUE(service.requests().empty());

    // A redirect is an answer, not an address to carry the token to.
    const auto moved = share::list_shares(agent, service.base(), "zt-secret");
    EXPECT_EQ(moved.outcome, events::ShareListOutcome::Outcome::Refused);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].authorization, "Bearer zt-secret");
    EXPECT_TRUE(other.requests().empty());
}
