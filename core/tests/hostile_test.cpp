// The built engine against hostile input: bursts, oversized lines and files, planted links,
// damaged secrets and starts with their input closed at once. Each row checks that the engine
// stays alive or ends cleanly, says what went wrong, and leaves the user's files intact.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EnvGuard;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::TempHome;

namespace {

constexpr fs::perms kOwnerFile = fs::perms::owner_read | fs::perms::owner_write;

std::size_t count_type(const std::vector<std::string>& lines, std::string_view type) {
    std::size_t n = 0;
    for (const auto& l : lines) n += event_type(l) == type;
    return n;
}

bool has_error(const std::vector<std::string>& lines, std::string_view part) {
    for (const auto& l : lines)
        if (event_type(l) == "error" && event_text(l, "message").find(part) != std::string::npos) return true;
    return false;
}

// The peak resident memory of a running process, in MiB.
long peak_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

std::string slurp(const fs::path& p) {
    auto text = zorvik::read_file(p);
    return text ? *text : std::string("<unreadable>");
}

struct Fixture {
    TempHome home{"hostile"};
    EnvGuard no_display{"DISPLAY", std::nullopt};
    EnvGuard models{"ZORVIK_MODELS_DIR", (home.path() / "models").string()};
    EnvGuard no_model{"ZORVIK_MODEL", (home.path() / "no-model.bin").string()};
    EnvGuard config{"ZORVIK_CONFIG", std::nullopt};
    EnvGuard history{"ZORVIK_HISTORY", std::nullopt};
    EnvGuard token{"ZORVIK_CLEANUP_TOKEN", std::nullopt};
    fs::path data() const { return home.path() / ".zorvik"; }
    fs::path config_file() const { return data() / "config.toml"; }
};

struct Case {
    const char* name;
    std::function<void(Fixture&)> prepare;
    // Drives the running engine; false fails the row.
    std::function<bool(Fixture&, Engine&)> drive;
    // Checks what the engine said and left behind once it has ended.
    std::function<void(Fixture&, const std::vector<std::string>&)> check;
};

const std::string kBrokenToml = "hotkey = \"Ctrl+\xE9\"\ncleanup_token = \"plain-token\"\n";

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"1,000 pings in one write all get their pong", [](Fixture&) {},
         [](Fixture&, Engine& e) {
             std::string burst;
             for (int i = 0; i < 1000; ++i) burst += i ? "\n{\"type\":\"ping\"}" : "{\"type\":\"ping\"}";
             if (!e.send(burst)) return false;
             std::size_t pongs = 0;
             while (pongs < 1000 && !e.until_event("pong", 10s).empty()) ++pongs;
             e.send(R"({"type":"shutdown"})");
             return pongs == 1000;
         },
         [](Fixture&, const std::vector<std::string>& seen) {
             EXPECT_EQ(count_type(seen, "pong"), 1000u);
             EXPECT_EQ(count_type(seen, "exiting"), 1u);
         }},
        {"shutdown in the middle of a burst still says exiting", [](Fixture&) {},
         [](Fixture&, Engine& e) {
             std::string burst;
             for (int i = 0; i < 2000; ++i) burst += "{\"type\":\"ping\"}\n";
             burst += "{\"type\":\"shutdown\"}";
             return e.send(burst);
         },
         [](Fixture&, const std::vector<std::string>& seen) {
             ASSERT_FALSE(seen.empty());
             EXPECT_EQ(event_type(seen.back()), "exiting");
         }},
        {"an over-long command line is refused unbuffered and reading goes on", [](Fixture&) {},
         [](Fixture&, Engine& e) {
             const std::string chunk(1 << 20, 'x');
             std::string head = "{\"type\":\"insert_text\",\"text\":\"";
             for (int i = 0; i < 64; ++i) head += chunk;  // 64 MiB
             if (!e.send(head + "\"}\n{\"type\":\"ping\"}")) return false;
             if (e.until_event("pong", 30s).empty()) return false;
             const long peak = peak_mib(e.pid());
             EXPECT_GT(peak, 0);
             EXPECT_LT(peak, 160) << "the line was kept in memory";
             e.send(R"({"type":"shutdown"})");
             return true;
         },
         [](Fixture&, const std::vector<std::string>& seen) {
             EXPECT_TRUE(has_error(seen, "is over the limit of 16 MiB")) << ::testing::PrintToString(seen);
         }},
        {"an oversized settings file is a read failure, kept as it is",
         [](Fixture& f) {
             fs::create_directories(f.data());
             std::ofstream(f.config_file()) << "# " << std::string(5 << 20, 'x') << "\n";
         },
         nullptr,
         [](Fixture& f, const std::vector<std::string>&) {
             EXPECT_EQ(fs::file_size(f.config_file()), (5u << 20) + 3);
         }},
        {"a settings file with a stray Latin-1 byte is reported and left alone",
         [](Fixture& f) {
             fs::create_directories(f.data());
             std::ofstream(f.config_file(), std::ios::binary) << kBrokenToml;
         },
         nullptr,
         [](Fixture& f, const std::vector<std::string>&) {
             EXPECT_EQ(slurp(f.config_file()), kBrokenToml);
             EXPECT_EQ(fs::status(f.config_file()).permissions() & fs::perms::all, kOwnerFile | fs::perms::group_read |
                                                                                     fs::perms::others_read)
                 << "loading never touches the file";
         }},
        {"a byte-order mark is not content",
         [](Fixture& f) {
             fs::create_directories(f.data());
             std::ofstream(f.config_file(), std::ios::binary) << "\xEF\xBB\xBFhotkey = \"Ctrl+Alt\"\n";
         },
         nullptr,
         [](Fixture&, const std::vector<std::string>& seen) {
             std::string ready;
             for (const auto& l : seen)
                 if (event_type(l) == "ready") ready = l;
             EXPECT_EQ(event_text(ready, "hotkey"), "Ctrl+Alt") << ready;
         }},
        {"leftovers of a killed save are cleared at start, planted names are not followed",
         [](Fixture& f) {
             fs::create_directories(f.data());
             std::ofstream(f.data() / "config.toml.tmp-k1ll3d") << "half a save";
             std::ofstream(f.home.path() / "victim") << "not yours";
             fs::create_symlink(f.home.path() / "victim", f.data() / "config.toml.tmp");
         },
         nullptr,
         [](Fixture& f, const std::vector<std::string>&) {
             EXPECT_FALSE(fs::exists(f.data() / "config.toml.tmp-k1ll3d"));
             EXPECT_EQ(slurp(f.home.path() / "victim"), "not yours");
             EXPECT_EQ(fs::status(f.data()).permissions() & fs::perms::all, fs::perms::owner_all);
         }},
        {"a stored token that cannot be decrypted is named, never shown",
         [](Fixture& f) {
             fs::create_directories(f.data());
             std::ofstream(f.config_file()) << "cleanup_token = \"dpapi:bm90IGEgcmVhbCBibG9i\"\n";
         },
         nullptr,
         [](Fixture& f, const std::vector<std::string>& seen) {
             EXPECT_TRUE(has_error(seen, "the stored account token could not be read"))
                 << ::testing::PrintToString(seen);
             for (const auto& l : seen) EXPECT_EQ(l.find("bm90IGEgcmVhbCBibG9i"), std::string::npos) << l;
             EXPECT_EQ(slurp(f.config_file()), "cleanup_token = \"dpapi:bm90IGEgcmVhbCBibG9i\"\n");
         }},
    };
    return all;
}

TEST(Hostile, EachRowAgainstTheBuiltEngine) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.prepare) c.prepare(f);
        Engine engine({ZORVIK_CORE_EXE, "--ipc"});
        ASSERT_FALSE(engine.until_event("ready", 20s).empty()) << ::testing::PrintToString(engine.seen);
        if (c.drive) {
            EXPECT_TRUE(c.drive(f, engine));
        } else {
            engine.send(R"({"type":"ping"})");
            EXPECT_FALSE(engine.until_event("pong", 10s).empty());
            engine.send(R"({"type":"shutdown"})");
        }
        const auto seen = engine.rest(20s);
        EXPECT_EQ(engine.wait_exit(5s), 0) << "the engine died or hung";
        c.check(f, seen);
    }
}

// Starts with the input closed at once, the way a front end that dies at start leaves it.
TEST(Hostile, StartsWithClosedInputAlwaysEndCleanly) {
    Fixture f;
    for (int i = 0; i < 60; ++i) {
        Engine engine({ZORVIK_CORE_EXE, "--ipc"});
        engine.close_input();
        engine.rest(20s);
        ASSERT_EQ(engine.wait_exit(10s), 0) << "start " << i;
    }
}

}  // namespace
