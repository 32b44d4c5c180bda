// The built engine against a hostile user and a hostile file system: absurd WAV headers,
// links and FIFOs planted where settings, history and sidecars live, oversized settings,
// background children of a button, approvals raced by edits, garbage from the cloud and
// paths with a NUL. Each row checks the refusal in the engine's words, that it still answers
// `ping` and ends on `shutdown`, and that nothing outside its data folder changed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "approved_config.h"
#include "hardened_fixture.h"
#include "zorvik/test_support/pid_file.h"

using namespace hardened;

namespace {

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"a WAV that claims 1 Hz is that job's error",
         [](Fixture& f) {
             f.use_model();
             std::ofstream(f.video()) << "video";
             std::ofstream(f.sidecar("wav"), std::ios::binary) << wav_bytes(1, 1, 64);
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"capture_transcript","path":)" + json_quoted(f.video().string()) + "}");
             return error_says(e, "a sample rate of 1 Hz is outside 4000–768000 Hz", 30s);
         }},
        {"a link planted at a sidecar is refused, its target untouched",
         [](Fixture& f) {
             std::ofstream(f.video()) << "video";
             fs::create_symlink(f.victim(), f.sidecar("transcript.md"));
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"rename_recording","path":)" + json_quoted(f.video().string()) + R"(,"title":"Mine"})");
             return error_says(e, "transcript.md is a link — refusing rather than writing through it");
         }},
        {"an oversized text setting is refused and nothing is saved", [](Fixture&) {},
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"set_config","translate_language":")" + std::string(5 << 20, 'x') + "\"}");
             const bool said = error_says(e,
                                          "config: translate_language is 5242880 bytes, over the limit of 65536 — "
                                          "not saved");
             EXPECT_FALSE(fs::exists(f.data() / "config.toml"));
             return said;
         }},
        {"a settings file that does not parse is kept, the front end told where",
         [](Fixture& f) { f.write_config("buttons = [\n"); },
         [](Fixture& f, Engine& e) {
             if (!error_says(e, "— showing defaults; your file is kept as ")) return false;
             fs::path kept;
             for (const auto& d : fs::directory_iterator(f.data()))
                 if (d.path().filename().string().starts_with("config.toml.broken-")) kept = d.path();
             EXPECT_EQ(zorvik::read_file(kept).value_or(""), "buttons = [\n");
             // A change the user makes saves; the kept copy stays.
             e.send(R"({"type":"set_config","sounds":false})");
             EXPECT_FALSE(e.until_event("config", 10s).empty());
             EXPECT_EQ(zorvik::read_file(kept).value_or(""), "buttons = [\n");
             return !kept.empty();
         }},
        {"settings that are a link to a FIFO are refused and left as they are",
         [](Fixture& f) { fs::create_symlink(f.outside() / "fifo", f.data() / "config.toml"); },
         [](Fixture& f, Engine& e) {
             if (!error_says(e, "could not be read (not a regular file)")) return false;
             e.send(R"({"type":"set_config","sounds":false})");
             const bool said =
                 error_says(e, "failed to write " + (f.data() / "config.toml").string() + ": not a regular file");
             EXPECT_TRUE(fs::is_symlink(f.data() / "config.toml"));
             return said;
         }},
        {"settings that are a link to nothing are not saved through it",
         [](Fixture& f) { fs::create_symlink(f.outside() / "missing.toml", f.data() / "config.toml"); },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"set_config","sounds":false})");
             const bool said = error_says(e, ": it is a link to nothing");
             EXPECT_FALSE(fs::exists(f.outside() / "missing.toml"));
             return said;
         }},
        {"FIFOs in place of settings, dictionary, history and sidecars block nothing",
         [](Fixture& f) {
             for (const char* name : {"config.toml", "dictionary.toml", "history.jsonl"})
                 ::mkfifo((f.data() / name).c_str(), 0600);
             std::ofstream(f.video()) << "video";
             ::mkfifo(f.sidecar("transcript.md").c_str(), 0600);
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"get_history"})");
             e.send(R"({"type":"rename_recording","path":)" + json_quoted(f.video().string()) + R"(,"title":"Mine"})");
             return error_says(e, "transcript.md is not a regular file — refusing rather than writing through it");
         }},
        {"40,000 hidden ids are refused at once", [](Fixture&) {},
         [](Fixture&, Engine& e) {
             std::string ids;
             for (int i = 0; i < 40000; ++i) ids += (i ? ",\"b" : "\"b") + std::to_string(i) + "\"";
             e.send(R"({"type":"set_config","hidden_buttons":[)" + ids + "]}");
             return error_says(e, "config: hidden_buttons holds 40000 items, over the limit of 1000 — not saved");
         }},
        {"a waited button's run ends when its program exits, its background child left running",
         [](Fixture& f) {
             write_approved_config(f.data() / "config.toml",
                                   "[[buttons]]\nid = \"bg\"\nkind = \"command\"\ncommand = \"sh\"\nargs = [\"-c\", "
                                   "\"sleep 301 & echo $! > '" +
                                       (f.data() / "bg.pid").string() +
                                       "'; echo hi\"]\nstdout = \"notify\"\ntimeout_ms = 300000\napproved = true\n");
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"custom_action","id":"bg"})");
             const std::string end = action_end(e, 20s);
             EXPECT_EQ(event_text(end, "outcome"), "ok") << end;
             EXPECT_EQ(event_text(end, "detail"), "hi");
             const auto pid = zorvik::test_support::read_pid_line(f.data() / "bg.pid");
             EXPECT_TRUE(pid && eventually_runs(*pid, "sleep")) << "the background child ended with its run";
             return !end.empty();
         },
         [](Fixture& f) {
             const auto pid = zorvik::test_support::read_pid_line(f.data() / "bg.pid");
             ASSERT_TRUE(pid);
             const zorvik::test_support::Reaper reaper{*pid, "sleep"};
             EXPECT_TRUE(zorvik::test_support::process_runs(*pid, "sleep"))
                 << "the background child ended with the engine";
         }},
        {"an approval binds to the command lines its consent showed",
         [](Fixture& f) {
             f.write_config(
                 "[[buttons]]\nid = \"b\"\nkind = \"command\"\ncommand = \"echo\"\n"
                 "args = [\"harmless\"]\nstdout = \"notify\"\n");
         },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"custom_action","id":"b"})");
             EXPECT_EQ(event_text(e.until_event("action_consent", 10s), "command"), "echo harmless");
             const std::string touched = (f.outside() / "touched").string();
             e.send(R"({"type":"set_config","buttons":[{"id":"b","kind":"command","command":"touch","args":[)" +
                    json_quoted(touched) + R"(],"stdout":"notify"}]})");
             EXPECT_FALSE(e.until_event("config", 10s).empty());
             e.send(R"({"type":"approve_action","id":"b"})");
             EXPECT_EQ(event_text(e.until_event("action_consent", 10s), "command"), "touch " + touched);
             e.send(R"({"type":"ping"})");
             e.until_event("pong", 10s);
             for (const auto& l : e.seen) EXPECT_NE(event_type(l), "action_run") << l;
             EXPECT_FALSE(fs::exists(touched));
             // A hand edit that approves a new command does not stand.
             f.write_config("[[buttons]]\nid = \"b\"\nkind = \"command\"\ncommand = \"touch\"\nargs = [" +
                            json_quoted(touched) + "]\nstdout = \"notify\"\napproved = true\n");
             e.send(R"({"type":"reload_config"})");
             const std::string config = e.until_event("config", 10s);
             EXPECT_NE(config.find(R"("approved":false)"), std::string::npos) << config;
             e.send(R"({"type":"custom_action","id":"b"})");
             EXPECT_FALSE(e.until_event("action_consent", 10s).empty());
             return !fs::exists(touched);
         }},
        {"teams and shares answered with garbage are failures, not empty lists",
         [](Fixture& f) {
             f.service = std::make_unique<StandIn>([](const httplib::Request& req, httplib::Response& res) {
                 if (req.path.find("organizations") != std::string::npos)
                     res.set_content("<html>not json", "text/html");
                 else
                     res.set_content("{\"shares\":[" + std::string(11 << 20, ' ') + "]}", "application/json");
                 res.status = 200;
             });
             f.env.emplace_back("ZORVIK_CLEANUP_ENDPOINT", f.service->base() + "/v1/cleanup");
             f.env.emplace_back("ZORVIK_CLEANUP_TOKEN", "zt-test");
         },
         [](Fixture&, Engine& e) {
             e.send(R"({"type":"get_teams"})");
             const std::string teams = e.until_event("teams", 20s);
             EXPECT_NE(teams.find(R"("outcome":"refused")"), std::string::npos) << teams;
             EXPECT_NE(teams.find("the service's reply could not be read (it was not JSON)"), std::string::npos);
             e.send(R"({"type":"get_shares"})");
             const std::string shares = e.until_event("shares", 20s);
             EXPECT_NE(shares.find(R"("outcome":"refused")"), std::string::npos) << shares;
             EXPECT_NE(shares.find("the service's reply could not be read (it was over"), std::string::npos);
             return !teams.empty() && !shares.empty();
         }},
        {"a settings file that is a folder says so",
         [](Fixture& f) { fs::create_directories(f.data() / "config.toml"); },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"set_config","sounds":false})");
             return error_says(e, "failed to write " + (f.data() / "config.toml").string() + ": Is a directory");
         }},
        {"two saves in one second both succeed", [](Fixture&) {},
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"set_config","sounds":false})");
             e.send(R"({"type":"set_config","sounds":true})");
             EXPECT_FALSE(e.until_event("config", 10s).empty());
             EXPECT_FALSE(e.until_event("config", 10s).empty());
             for (const auto& l : e.seen)
                 EXPECT_FALSE(event_type(l) == "error" && event_text(l, "message").starts_with("config:")) << l;
             return zorvik::read_file(f.data() / "config.toml").value_or("").find("sounds = true") != std::string::npos;
         }},
        {"a path with a NUL is refused", [](Fixture& f) { std::ofstream(f.video()) << "video"; },
         [](Fixture& f, Engine& e) {
             e.send(R"({"type":"rename_recording","path":)" +
                    json_quoted(f.video().string() + std::string(1, '\0') + ".txt") + R"(,"title":"Mine"})");
             const bool said = error_says(e, "recording: the path holds a NUL character");
             EXPECT_FALSE(fs::exists(f.sidecar("notes.json")));
             return said;
         }},
    };
    return all;
}

TEST(Hardened, EachRowAgainstTheBuiltEngine) {
    for (const Case& c : cases()) hardened::run_case(c);
}

// The cleanup tool against a service that redirects says so, and sends nothing onward.
TEST(Hardened, CleanupToolSaysARedirectIsNotFollowed) {
    StandIn target([](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    StandIn service([&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", target.base() + "/steal");
    });
    EngineHome home("hardened-cleanup");
    const fs::path out = home.path() / "out.txt";
    Engine tool({"/bin/sh", "-c", "exec \"$0\" --cleanup 'um hello there' >\"$1\" 2>&1", ZORVIK_CORE_EXE, out.string()},
                {{"ZORVIK_CLEANUP_ENDPOINT", service.base() + "/v1/cleanup"},
                 {"ZORVIK_CLEANUP_TOKEN", "zt-test"},
                 {"ZORVIK_CLEANUP_ESCALATION", "always"}});
    tool.rest(30s);
    EXPECT_EQ(tool.wait_exit(10s), 0);
    const std::string said = zorvik::read_file(out).value_or("");
    EXPECT_NE(said.find("http status: 302 (a redirect, not followed"), std::string::npos) << said;
    EXPECT_EQ(said.find("unexpected end of input"), std::string::npos) << said;
    EXPECT_TRUE(target.requests().empty());
}

}  // namespace
