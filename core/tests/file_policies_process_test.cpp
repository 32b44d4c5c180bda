// The built engine against the file policies, with a second user's decoys and with file modes
// holding even for root: folders the user names are written only when they are the user's own,
// each policy keeps the modes it promises, a share judges its file before the service hears of
// it, and a refusal names its real cause.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zorvik/common/fs.h"
#include "zorvik/common/time.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/modes.h"
#include "zorvik/test_support/stand_in.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;
using zorvik::test_support::error_holding;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::json_quoted;
using zorvik::test_support::reply;
using zorvik::test_support::StandIn;

namespace {

constexpr uid_t kNobody = 65534;

// Another user's file or folder, when this test may make one (it runs as root in CI).
bool give_away(const fs::path& p) { return ::geteuid() == 0 && ::lchown(p.c_str(), kNobody, kNobody) == 0; }

std::size_t entries_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// A home for one engine, which meets the file modes as a user would.
struct Home {
    EngineHome home{"policies"};
    std::vector<std::pair<std::string, std::string>> env{{"ZORVIK_SOUNDS", "off"}};
    std::unique_ptr<Engine> engine;

    fs::path path() const { return home.path(); }
    fs::path data() const { return home.data(); }
    // A folder of another user outside the data folder (anyone may write in it, as in /tmp).
    fs::path theirs(const std::string& name) const {
        const fs::path dir = path() / name;
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
        EXPECT_TRUE(give_away(dir));
        return dir;
    }
    Engine& start() {
        engine = std::make_unique<Engine>(
            zorvik::test_support::bound_by_modes(
                {"/bin/sh", "-c", "exec \"$0\" --ipc 2>>\"$1\"", ZORVIK_CORE_EXE, home.stderr_log().string()}),
            env);
        EXPECT_FALSE(engine->until_event("ready", 20s).empty()) << ::testing::PrintToString(engine->seen);
        EXPECT_FALSE(engine->until_event("permissions", 10s).empty());  // the last of the start-up
        return *engine;
    }
    // The engine still answers and ends cleanly.
    void stop() {
        engine->send(R"({"type":"ping"})");
        EXPECT_FALSE(engine->until_event("pong", 10s).empty()) << "the engine stopped answering";
        engine->send(R"({"type":"shutdown"})");
        engine->rest(20s);
        EXPECT_EQ(engine->wait_exit(10s), 0) << "the engine died or hung";
    }
    // The first `error` holding `part`, waited for.
    std::string error_saying(std::string_view part, std::chrono::milliseconds timeout = 10s) {
        for (const auto& l : engine->seen)
            if (error_holding(l, part)) return l;
        const std::string line = engine->until([&](const std::string& l) { return error_holding(l, part); }, timeout);
        EXPECT_FALSE(line.empty()) << "no error saying " << part << "\n" << ::testing::PrintToString(engine->seen);
        return line;
    }
};

}  // namespace

// `download_models` into a folder named through the environment: refused, before anything is
// fetched, when that folder (or the one it would be made in) is another user's; nothing is left
// there.
TEST(FilePoliciesProcess, ModelsAreDownloadedOnlyIntoTheUsersOwnFolders) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's folder here";
    struct Row {
        const char* name;
        // Sets the home up; returns the folder that must stay as it was and the error expected.
        std::function<std::pair<fs::path, std::string>(Home&)> prepare;
    };
    const std::vector<Row> rows = {
        {"the models folder would be made in another user's folder",
         [](Home& h) {
             const fs::path shared = h.theirs("shared");
             h.env.emplace_back("ZORVIK_MODELS_DIR", shared.string());
             return std::pair{shared, "models: ggml-base.en.bin: failed to create " + (shared / "models").string() +
                                          ": " + shared.string() + " belongs to another user"};
         }},
        {"the models folder is there and is another user's",
         [](Home& h) {
             const fs::path shared = h.path() / "team";
             fs::create_directories(shared);
             const fs::path models = h.theirs("team/models");
             h.env.emplace_back("ZORVIK_MODELS_DIR", shared.string());
             return std::pair{models, "models: ggml-base.en.bin: failed to create " +
                                          (models / "ggml-base.en.bin.part").string() +
                                          ": its folder belongs to another user"};
         }},
        {"the speech model is named in another user's folder",
         [](Home& h) {
             const fs::path shared = h.theirs("shared");
             h.env.emplace_back("ZORVIK_MODELS_DIR", (h.path() / "mine").string());
             h.env.emplace_back("ZORVIK_MODEL", (shared / "ggml-base.en.bin").string());
             return std::pair{shared, "models: ggml-base.en.bin: failed to create " +
                                          (shared / "ggml-base.en.bin.part").string() +
                                          ": its folder belongs to another user"};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StandIn host([](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        Home h;
        h.env.emplace_back("ZORVIK_MODEL_HOST", host.base());
        const auto [kept, expected] = row.prepare(h);
        h.start();
        h.engine->send(R"({"type":"download_models"})");
        EXPECT_FALSE(h.engine->until_event("config", 20s).empty());  // the end of the download
        EXPECT_FALSE(h.error_saying(expected).empty());
        h.stop();
        EXPECT_EQ(entries_in(kept), 0u) << "something was left in " << kept;
        for (const auto& r : host.requests())
            EXPECT_EQ(r.path.find("ggml-base.en.bin"), std::string::npos) << "fetched for another user's folder";
    }
}

// Private data is written 0600 whatever mode it had; a file the user names keeps its mode.
TEST(FilePoliciesProcess, EachPolicyKeepsTheModeItPromises) {
    struct Row {
        const char* name;
        const char* file;      // under the home
        const char* variable;  // names the file, or nullptr for the data folder's own
        const char* command;
        const char* answer;  // the event that follows the write
        fs::perms after;
    };
    constexpr auto kShared =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;
    const std::vector<Row> rows = {
        {"the data folder's dictionary", ".zorvik/dictionary.toml", nullptr,
         R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"Quuxenberg"}]})", "dictionary", kPrivate},
        {"a dictionary the user names", "team/dictionary.toml", "ZORVIK_DICTIONARY",
         R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"Quuxenberg"}]})", "dictionary", kShared},
        {"the data folder's settings", ".zorvik/config.toml", nullptr, R"({"type":"set_config","sounds":false})",
         "config", kPrivate},
        {"settings the user names", "team/config.toml", "ZORVIK_CONFIG", R"({"type":"set_config","sounds":false})",
         "config", kShared},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Home h;
        const fs::path file = h.path() / row.file;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << (std::string_view(row.answer) == "config" ? "sounds = true\n" : "vocabulary = []\n");
        fs::permissions(file, kShared);
        if (row.variable != nullptr) h.env.emplace_back(row.variable, file.string());
        h.start();
        h.engine->send(row.command);
        EXPECT_FALSE(h.engine->until_event(row.answer, 10s).empty()) << ::testing::PrintToString(h.engine->seen);
        h.stop();
        const std::string text = zorvik::read_file(file).value_or("");
        EXPECT_TRUE(text.find("Quuxenberg") != std::string::npos || text.find("sounds = false") != std::string::npos)
            << "not written: " << text;
        EXPECT_EQ(fs::status(file).permissions(), row.after);
    }
}

// Another user's screen grab or note is refused before the service hears of the share; the
// user's own grab is shared as ever.
TEST(FilePoliciesProcess, ASharedFileIsJudgedBeforeTheServiceIsAsked) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's file here";
    struct Row {
        const char* kind;
        const char* name;
        bool theirs;
        const char* outcome;
    };
    const std::vector<Row> rows = {
        {"screengrab", "grab.png", true, "nothing_to_share"},
        {"note", "note.md", true, "nothing_to_share"},
        {"screengrab", "grab.png", false, "ready"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + (row.theirs ? " of another user" : " of the user's own"));
        StandIn service([](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "POST" && req.target == "/shares") return reply(res, 201, R"({"id":"sh_1","token":"t"})");
            if (req.method == "POST" && req.target == "/shares/sh_1/publish")
                return reply(res, 200, R"({"url":"https://example.com/s/1"})");
            reply(res, 200, "{}");
        });
        Home h;
        h.env.emplace_back("ZORVIK_CLEANUP_ENDPOINT", service.base() + "/v1/cleanup");
        h.env.emplace_back("ZORVIK_CLEANUP_TOKEN", "zt-test");
        const fs::path folder = row.theirs ? h.theirs("shared") : h.path() / "mine";
        fs::create_directories(folder);
        const fs::path file = folder / row.name;
        std::ofstream(file, std::ios::binary) << "\x89PNG\r\n\x1a\n-pixels-";
        fs::permissions(
            file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        if (row.theirs) { ASSERT_TRUE(give_away(file)); }
        h.start();
        h.engine->send(R"({"type":"share","kind":")" + std::string(row.kind) + R"(","path":)" +
                       json_quoted(file.string()) + "}");
        const std::string shared = h.engine->until_event("shared", 10s);
        EXPECT_EQ(event_text(shared, "result.outcome"), row.outcome) << shared;
        if (row.theirs) {
            EXPECT_EQ(event_text(shared, "result.detail"),
                      file.string() + " could not be read (it belongs to another user)");
            EXPECT_EQ(service.requests().size(), 0u) << "the service heard of another user's file";
        } else {
            EXPECT_EQ(service.requests().size(), 3u);
        }
        h.stop();
    }
}

// A refusal names what is wrong: the link in an export's place, the folder its owner closed,
// a speech model setting that names no regular file.
TEST(FilePoliciesProcess, RefusalsNameTheirRealCause) {
    {
        SCOPED_TRACE("a link at the export's name");
        Home h;
        const fs::path exports = h.data() / "exports";
        fs::create_directories(exports);
        fs::permissions(exports, fs::perms::owner_all);
        // Another user's file, and a link to it at each name an export could take in the next ten
        // minutes.
        const fs::path elsewhere = h.path() / "elsewhere";
        fs::create_directories(elsewhere);
        std::ofstream(elsewhere / "theirs.md") << "theirs\n";
        give_away(elsewhere / "theirs.md");
        give_away(elsewhere);
        const auto now = std::chrono::system_clock::now();
        for (int s = 0; s < 600; ++s)
            fs::create_symlink(
                elsewhere / "theirs.md",
                exports / ("zorvik-export-" + zorvik::utc_file_stamp(now + std::chrono::seconds(s)) + ".md"));
        h.start();
        h.engine->send(R"({"type":"export_history"})");
        const std::string err = h.error_saying("export: will not overwrite " + exports.string());
        EXPECT_TRUE(event_text(err, "message").ends_with(".md (it is a link)")) << err;
        h.stop();
        EXPECT_EQ(zorvik::read_file(elsewhere / "theirs.md").value_or(""), "theirs\n");
        EXPECT_EQ(entries_in(elsewhere), 1u);
    }
    {
        SCOPED_TRACE("an exports folder its owner closed");
        Home h;
        const fs::path exports = h.data() / "exports";
        fs::create_directories(exports);
        fs::permissions(exports, fs::perms::none);
        h.start();
        h.engine->send(R"({"type":"export_history"})");
        const std::string err = h.error_saying("export: will not overwrite " + exports.string());
        EXPECT_TRUE(event_text(err, "message")
                        .ends_with(".md (no access to its folder " + exports.string() + ": Permission denied)"))
            << err;
        h.stop();
        fs::permissions(exports, fs::perms::owner_all);
        EXPECT_EQ(entries_in(exports), 0u);
    }
    for (const std::string& model : {std::string("fifo"), std::string("/dev/zero")}) {
        SCOPED_TRACE("ZORVIK_MODEL naming " + model);
        Home h;
        fs::path path = model;
        if (model == "fifo") {
            path = h.path() / "ggml-base.en.bin";
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        h.env.emplace_back("ZORVIK_MODEL", path.string());
        h.start();
        const std::string err = h.error_saying("models: no speech model at " + path.string());
        EXPECT_EQ(event_text(err, "message"), "models: no speech model at " + path.string() +
                                                  " (not a regular file) — dictation is unavailable until it is "
                                                  "downloaded");
        h.stop();
    }
}
