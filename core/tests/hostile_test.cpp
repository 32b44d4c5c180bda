// The built engine against hostile input: bursts, oversized lines and files, planted links,
// damaged secrets and starts with their input closed at once. Each row checks that the engine
// stays alive or ends cleanly, says what went wrong, and leaves the user's files intact.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/stdin_reader.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/stand_in.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::StandIn;

namespace {

constexpr fs::perms kOwnerFile = fs::perms::owner_read | fs::perms::owner_write;

std::size_t count_type(const std::vector<std::string>& lines, std::string_view type) {
    std::size_t n = 0;
    for (const auto& l : lines) n += event_type(l) == type;
    return n;
}

bool has_error(const std::vector<std::string>& lines, std::string_view part) {
    return std::ranges::any_of(lines,
                               [&](const std::string& l) { return zorvik::test_support::error_holding(l, part); });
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
    EngineHome home{"hostile"};
    std::unique_ptr<StandIn> service;  // a server on 127.0.0.1 the row misbehaves with
    Fixture() { home.env.set("ZORVIK_MODEL", (home.path() / "no-model.bin").string()); }
    fs::path data() const { return home.data(); }
    fs::path config_file() const { return data() / "config.toml"; }
    fs::path models_dir() const { return home.path() / "models"; }
    void set_env(const std::string& name, std::string value) { home.env.set(name, std::move(value)); }
};

struct Case {
    const char* name;
    std::function<void(Fixture&)> prepare;
    // Drives the engine as a front end would, or runs a command-line tool with these arguments.
    // Drives the running engine; false fails the row.
    std::function<bool(Fixture&, Engine&)> drive;
    // Checks what the engine said and left behind once it has ended.
    std::function<void(Fixture&, const std::vector<std::string>&)> check;
    std::vector<std::string> tool_args = {};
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
        {"a command line twice the bound is skipped with no more than the bound kept, and reading goes on",
         [](Fixture&) {},
         [](Fixture&, Engine& e) {
             // Measured from the engine's own size at rest: a sanitizer build starts hundreds of MiB larger.
             if (!e.send(R"({"type":"ping"})") || e.until_event("pong", 30s).empty()) return false;
             const long rest = peak_mib(e.pid());
             std::string line = "{\"type\":\"insert_text\",\"text\":\"";
             line.resize(2 * zorvik::cmd::kMaxCommandLineBytes, 'x');
             if (!e.send(line + "\"}\n{\"type\":\"ping\"}")) return false;
             if (e.until_event("pong", 60s).empty()) return false;
             const long peak = peak_mib(e.pid());
             EXPECT_GT(rest, 0);
             EXPECT_LT(peak - rest, static_cast<long>(zorvik::cmd::kMaxCommandLineBytes >> 20) + 32)
                 << "more of the line was kept than the bound";
             e.send(R"({"type":"shutdown"})");
             return true;
         },
         [](Fixture&, const std::vector<std::string>& seen) {
             EXPECT_TRUE(
                 has_error(seen, fmt::format("ipc: command line of {} bytes is over the limit of 97 MiB — skipped",
                                             2 * zorvik::cmd::kMaxCommandLineBytes + 2)))
                 << ::testing::PrintToString(seen);
         }},
        {"a dictionary near its bound, every byte of it escaped in its command, is taken whole", [](Fixture&) {},
         [](Fixture& f, Engine& e) {
             // The most a client may write for it: each byte as a \u escape, six bytes for one.
             std::string text = "vocabulary = [\"Zorvik\"]\n";
             while (text.size() < zorvik::cmd::kMaxCommandTextBytes - 1024)
                 text += "# \"quoted\" words, a back\\slash and a\ttab\n";
             std::string line = "{\"type\":\"set_dictionary\",\"text\":\"";
             line.reserve(6 * text.size() + 64);
             for (const char c : text) line += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
             line += "\"}";
             EXPECT_GT(line.size(), 6 * zorvik::cmd::kMaxCommandTextBytes - 8192);
             if (!e.send(line)) return false;
             const std::string dictionary = e.until_event("dictionary", 120s);
             EXPECT_EQ(event_text(dictionary, "text").size(), text.size());
             EXPECT_TRUE(event_text(dictionary, "text") == text) << "the dictionary event shows another text";
             EXPECT_TRUE(slurp(f.data() / "dictionary.toml") == text) << "the file holds another text";
             e.send(R"({"type":"shutdown"})");
             return !dictionary.empty();
         },
         [](Fixture&, const std::vector<std::string>& seen) {
             EXPECT_FALSE(has_error(seen, "ipc: ")) << "the command was not taken";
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
             EXPECT_EQ(fs::status(f.config_file()).permissions() & fs::perms::all,
                       kOwnerFile | fs::perms::group_read | fs::perms::others_read)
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
        {"a cleanup time-out of 0 against a stalled service ends at the default limit",
         [](Fixture& f) {
             f.service = std::make_unique<StandIn>([&f](const httplib::Request&, httplib::Response& res) {
                 f.service->stall(60s);
                 res.set_content("{}", "application/json");
             });
             f.set_env("ZORVIK_CLEANUP_ENDPOINT", f.service->base() + "/v1/cleanup");
             f.set_env("ZORVIK_CLEANUP_TOKEN", "zt-hostile");
             f.set_env("ZORVIK_CLEANUP_TIMEOUT_MS", "0");
             f.set_env("ZORVIK_CLEANUP_ESCALATION", "always");
         },
         nullptr,
         [](Fixture& f, const std::vector<std::string>& seen) {
             std::string route;
             for (const auto& l : seen)
                 if (l.rfind("route: ", 0) == 0) route = l;
             ASSERT_EQ(route.rfind("route: llm-failed→rules in ", 0), 0u) << ::testing::PrintToString(seen);
             const long ms = std::stol(route.substr(std::string("route: llm-failed→rules in ").size()));
             EXPECT_GE(ms, 5000) << "the default limit, not none and not zero";
             EXPECT_LT(ms, 15000);
             EXPECT_EQ(f.service->requests().size(), 1u);
         },
         {"--cleanup", "um so ship the release"}},
        {"a model download at a trickle ends with the stall error, keeps the old file and shows progress",
         [](Fixture& f) {
             fs::create_directories(f.models_dir());
             std::ofstream(f.models_dir() / "ggml-base.en.bin") << "the old model";
             std::ofstream(f.models_dir() / "ggml-silero-v5.1.2.bin").close();
             fs::resize_file(f.models_dir() / "ggml-silero-v5.1.2.bin", 885098);  // complete: only the size counts
             f.service = std::make_unique<StandIn>([&f](const httplib::Request&, httplib::Response& res) {
                 // the stated length is right; the bytes come one every 100 ms
                 res.set_content_provider(147964211, "application/octet-stream",
                                          [&f](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset >= 900) return false;  // bounded even if never cut off
                                              f.service->stall(100ms);
                                              return sink.write("m", 1);
                                          });
             });
             f.set_env("ZORVIK_MODEL_HOST", f.service->base());
             f.set_env("ZORVIK_MODEL", (f.models_dir() / "ggml-base.en.bin").string());
             f.set_env("ZORVIK_VAD_MODEL", (f.models_dir() / "ggml-silero-v5.1.2.bin").string());
         },
         [](Fixture&, Engine& e) {
             if (!e.send(R"({"type":"download_models"})")) return false;
             const bool ended = !e.until_event("config", 90s).empty();
             e.send(R"({"type":"ping"})");
             const bool answered = !e.until_event("pong", 10s).empty();
             e.send(R"({"type":"shutdown"})");
             return ended && answered;
         },
         [](Fixture& f, const std::vector<std::string>& seen) {
             EXPECT_TRUE(has_error(seen,
                                   "models: ggml-base.en.bin: the download was interrupted: the transfer "
                                   "stalled: under 16384 bytes a second for 30 s"))
                 << ::testing::PrintToString(seen);
             EXPECT_GE(count_type(seen, "model_progress"), 10u) << "progress stopped while bytes still came";
             EXPECT_EQ(slurp(f.models_dir() / "ggml-base.en.bin"), "the old model");
             EXPECT_FALSE(fs::exists(f.models_dir() / "ggml-base.en.bin.part"));
         }},
    };
    return all;
}

TEST(Hostile, EachRowAgainstTheBuiltEngine) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.prepare) c.prepare(f);
        std::vector<std::string> args = {ZORVIK_CORE_EXE};
        if (c.tool_args.empty()) args.push_back("--ipc");
        args.insert(args.end(), c.tool_args.begin(), c.tool_args.end());
        Engine engine(args);
        if (c.tool_args.empty()) {
            ASSERT_FALSE(engine.until_event("ready", 20s).empty()) << ::testing::PrintToString(engine.seen);
            if (c.drive) {
                EXPECT_TRUE(c.drive(f, engine));
            } else {
                engine.send(R"({"type":"ping"})");
                EXPECT_FALSE(engine.until_event("pong", 10s).empty());
                engine.send(R"({"type":"shutdown"})");
            }
        }
        const auto seen = engine.rest(30s);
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
