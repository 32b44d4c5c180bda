// zorvik-core over its pipe with user buttons: consent before a program runs, approval that
// runs it once and survives only edits that keep its command line, webhook buttons delivering
// to a receiver on 127.0.0.1, and integrations edited in settings in force at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "approved_config.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/sha256.h"
#include "support/engine_process.h"
#include "zorvik/test_support/pid_file.h"
#include "zorvik/test_support/stand_in.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::EngineProcessTest;
using zorvik::test_support::process_runs;
using zorvik::test_support::Reaper;
using zorvik::test_support::StandIn;
namespace json = zorvik::json;

namespace {

class ActionProcess : public EngineProcessTest {
protected:
    ActionProcess() : EngineProcessTest("actions") {
        fs::create_directories(home / ".zorvik" / "notes");
        fs::create_directories(home / "tmp");
        engine_home.env.set("TMPDIR", (home / "tmp").string());
        engine_home.env.unset("XDG_RUNTIME_DIR");
    }
    // The final ok or failed `action_run`.
    json::Value run_end(std::chrono::milliseconds timeout = 10s) {
        const std::string line = engine->until(
            [](const std::string& l) {
                return zorvik::test_support::event_type(l) == "action_run" &&
                       zorvik::test_support::event_text(l, "outcome") != "started";
            },
            timeout);
        EXPECT_FALSE(line.empty()) << "the run never ended";
        auto v = json::parse(line);
        return v ? std::move(*v) : json::Value{};
    }
    std::size_t count(std::string_view type) const {
        return std::ranges::count_if(engine->seen,
                                     [&](const std::string& l) { return zorvik::test_support::event_type(l) == type; });
    }
    // A line `match` accepts, already read or still to come: deliveries run beside the run.
    std::string seen_or_next(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
        for (const std::string& l : engine->seen)
            if (match(l)) return l;
        return engine->until(match, timeout);
    }
    static bool button_approved(const std::string& config_line) {
        return config_line.find(R"("approved":true)") != std::string::npos;
    }
    // Starts the engine with one approved button `id` running `sh -c script` (`fields`: its
    // other settings, a line each) and presses it.
    void press_script_button(const std::string& id, const std::string& fields, const std::string& script) {
        ASSERT_NO_FATAL_FAILURE(write_approved_config(home / ".zorvik" / "config.toml",
                                                      "[[buttons]]\nid = \"" + id +
                                                          "\"\nkind = \"command\"\ncommand = \"sh\"\n" + fields +
                                                          "approved = true\nargs = [\"-c\", \"" + script + "\"]\n"));
        start();
        ASSERT_TRUE(engine->send(R"({"type":"custom_action","id":")" + id + R"("})"));
    }
};

// The `sleep` a button's script started and named in its pid file, killed at the end of the
// test if it still runs.
struct Sleeper {
    pid_t pid;
    Reaper reaper{pid, "sleep"};
};

// The sleeper `pid` names, once it runs; nothing when the file has no id.
std::optional<Sleeper> sleeper(std::optional<pid_t> pid) {
    if (!pid) {
        ADD_FAILURE() << "the script wrote no process id";
        return std::nullopt;
    }
    EXPECT_TRUE(zorvik::test_support::eventually([&] { return process_runs(*pid, "sleep"); }, 5s))
        << "its sleep does not run";
    return std::optional<Sleeper>(std::in_place, *pid);  // made in place: a copy's reaper would kill it
}

}  // namespace

TEST_F(ActionProcess, ConsentFirstThenApprovalRunsOnceAndAnArgumentEditAsksAgain) {
    const fs::path out = home / "payload-copy.json";
    std::ofstream(home / ".zorvik" / "config.toml")
        << "[[buttons]]\nid = \"stamp\"\nlabel = \"Stamp\"\nkind = \"command\"\ncommand = \"sh\"\n"
        << "args = [\"-c\", \"cat \\\"$ZORVIK_PAYLOAD\\\" > \\\"$1\\\"; echo stamped\", \"sh\", \"" << out.string()
        << "\"]\nstdout = \"notify\"\n";
    start();

    ASSERT_TRUE(engine->send(R"({"type":"custom_action","id":"stamp"})"));
    auto consent = event("action_consent");
    EXPECT_EQ(text(consent, "id"), "stamp");
    EXPECT_EQ(text(consent, "command"), "sh -c cat \"$ZORVIK_PAYLOAD\" > \"$1\"; echo stamped sh " + out.string());
    ASSERT_TRUE(engine->send(R"({"type":"custom_action","id":" stamp"})"));
    EXPECT_FALSE(engine->until_text(R"(action: no button named \" stamp\" — check Settings → Buttons)", 5s).empty());
    EXPECT_EQ(count("action_consent"), 1u);
    EXPECT_EQ(count("action_run"), 0u);
    EXPECT_FALSE(fs::exists(out));

    ASSERT_TRUE(engine->send(R"({"type":"approve_action","id":"stamp"})"));
    EXPECT_FALSE(engine->until_text("action stamp: approved — the command may run from now on", 5s).empty());
    EXPECT_TRUE(button_approved(engine->until_event("config", 5s)));
    auto end = run_end();
    EXPECT_EQ(text(end, "outcome"), "ok");
    EXPECT_EQ(text(end, "detail"), "stamped");
    EXPECT_EQ(count("action_consent"), 1u);
    auto copied = json::parse(*zorvik::read_file(out));
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(text(*copied, "event"), "action");
    EXPECT_EQ(text(*copied, "title"), "Stamp");
    EXPECT_TRUE(text(*copied, "id").starts_with("stamp-"));
    EXPECT_NE(zorvik::read_file(home / ".zorvik" / "config.toml")->find("approved = true"), std::string::npos);
    // no payload file outlives a waited run
    for (const auto& e : fs::recursive_directory_iterator(home / "tmp"))
        EXPECT_FALSE(e.path().filename().string().starts_with("zorvik-payload-")) << e.path();

    // a new label keeps the approval; a changed argument clears it
    const std::string args =
        R"(["-c","cat \"$ZORVIK_PAYLOAD\" > \"$1\"; echo stamped","sh",")" + out.string() + R"("])";
    ASSERT_TRUE(engine->send(R"({"type":"set_config","buttons":[{"id":"stamp","label":"Renamed","kind":"command",)"
                             R"("command":"sh","stdout":"notify","args":)" +
                             args + "}]}"));
    EXPECT_TRUE(button_approved(engine->until_event("config", 5s)));
    ASSERT_TRUE(engine->send(R"({"type":"set_config","buttons":[{"id":"stamp","label":"Renamed","kind":"command",)"
                             R"("command":"sh","stdout":"notify","args":["-c","echo changed"]}]})"));
    EXPECT_FALSE(button_approved(engine->until_event("config", 5s)));
    ASSERT_TRUE(engine->send(R"({"type":"custom_action","id":"stamp"})"));
    EXPECT_EQ(text(event("action_consent"), "command"), "sh -c echo changed");
}

TEST_F(ActionProcess, IntegrationsSavedInSettingsDeliverAtOnce) {
    StandIn rx([](const httplib::Request& req, httplib::Response& res) {
        const std::string ts = req.get_header_value("x-zorvik-timestamp");
        const bool ok = req.get_header_value("x-zorvik-signature") ==
                        "sha256=" + zorvik::to_hex(zorvik::hmac_sha256("s3", ts + "." + req.body));
        res.status = ok ? 200 : 401;
    });
    start();
    ASSERT_TRUE(
        engine->send(R"({"type":"set_config","integrations":[{"name":"inbox","url":")" + rx.base() +
                     R"(/in","secret":"s3"}],"buttons":[{"id":"send","kind":"webhook","integration":"inbox"}]})"));
    ASSERT_FALSE(engine->until_event("config", 5s).empty());

    ASSERT_TRUE(engine->send(R"({"type":"test_integration","name":"inbox"})"));
    auto test = event("integration_test");
    EXPECT_EQ(*test.find_last("status")->as_unsigned(), 200u);

    ASSERT_TRUE(engine->send(R"({"type":"custom_action","id":"send"})"));
    auto end = run_end();
    EXPECT_EQ(text(end, "outcome"), "ok");
    EXPECT_EQ(text(end, "detail"), R"(queued for delivery to "inbox")");
    auto delivered = seen_or_next(is_delivered, 15s);
    ASSERT_FALSE(delivered.empty());
    auto requests = rx.requests();
    ASSERT_EQ(requests.size(), 2u);
    auto body = json::parse(requests[1].body);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(text(*body, "event"), "action");

    // a saved screenshot reaches the integrations that take captures on their own
    ASSERT_TRUE(engine->send(R"({"type":"capture_saved","path":"/pics/shot one.png"})"));
    auto capture = engine->until(
        [](const std::string& l) {
            return is_delivered(l) && zorvik::test_support::event_text(l, "event") == "capture";
        },
        15s);
    ASSERT_FALSE(capture.empty());
    EXPECT_EQ(zorvik::test_support::event_text(capture, "subject"), "shot one") << capture;
    auto shot = json::parse(rx.requests().back().body);
    ASSERT_TRUE(shot.has_value());
    EXPECT_NE(rx.requests().back().body.find(R"("references":[{"kind":"image","path":"/pics/shot one.png")"),
              std::string::npos);

    // a reload that drops the entry takes it out of force too
    std::ofstream(home / ".zorvik" / "config.toml", std::ios::trunc) << "";
    ASSERT_TRUE(engine->send(R"({"type":"reload_config"})"));
    ASSERT_FALSE(engine->until_event("config", 5s).empty());
    ASSERT_TRUE(engine->send(R"({"type":"test_integration","name":"inbox"})"));
    EXPECT_FALSE(engine->until_text(R"(integration: no integration named \"inbox\")", 5s).empty());
}

TEST_F(ActionProcess, ChainReadsAScreenshotTranslatesItAndDeliversTheResult) {
    if (std::system("command -v pango-view >/dev/null") != 0) GTEST_SKIP() << "pango-view is not installed";
    fs::create_directories(home / ".zorvik" / "captures");
    const fs::path shot = home / ".zorvik" / "captures" / "shot.png";
    ASSERT_EQ(std::system(
                  ("pango-view --text 'Guten Morgen' --font 'DejaVu Sans 48' -q -o '" + shot.string() + "' 2>/dev/null")
                      .c_str()),
              0);
    std::mutex mu;
    std::string translated_from;
    StandIn service([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/translate") {
            std::lock_guard lock(mu);
            translated_from = req.body;
            res.set_content(R"({"text":"Good morning"})", "application/json");
            return;
        }
        const std::string ts = req.get_header_value("x-zorvik-timestamp");
        const bool ok = req.get_header_value("x-zorvik-signature") ==
                        "sha256=" + zorvik::to_hex(zorvik::hmac_sha256("s3", ts + "." + req.body));
        res.status = ok ? 200 : 401;
    });
    std::ofstream(home / ".zorvik" / "config.toml")
        << "[[integrations]]\nname = \"inbox\"\nurl = \"" << service.base() << "/hook\"\nsecret = \"s3\"\n\n"
        << "[[buttons]]\nid = \"read\"\nkind = \"chain\"\nstdout = \"notify\"\n"
        << "steps = [{kind = \"ocr\"}, {kind = \"translate\", language = \"English\"}, "
        << "{kind = \"webhook\", integration = \"inbox\"}]\n";
    start({{"ZORVIK_CLEANUP_ENDPOINT", service.base() + "/cleanup"}});

    ASSERT_TRUE(engine->send(R"({"type":"custom_action","id":"read"})"));
    auto end = run_end(90s);
    EXPECT_EQ(text(end, "outcome"), "ok") << text(end, "detail");
    EXPECT_EQ(text(end, "detail"), "Good morning");
    std::vector<std::string> details;
    for (const auto& l : engine->seen)
        if (zorvik::test_support::event_type(l) == "action_run")
            details.push_back(zorvik::test_support::event_text(l, "detail"));
    EXPECT_EQ(details, (std::vector<std::string>{"3 steps", "step 1/3: ocr", "step 2/3: translate", "step 3/3: webhook",
                                                 "Good morning"}));
    {
        std::lock_guard lock(mu);
        EXPECT_NE(translated_from.find(R"("language":"English","text":"Guten Morgen")"), std::string::npos)
            << translated_from;
    }
    auto delivered = seen_or_next(is_delivered, 15s);
    ASSERT_FALSE(delivered.empty());
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    auto body = json::parse(requests.back().body);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(text(*body, "text"), "Good morning");
    EXPECT_EQ(text(*body, "event"), "action");
}

TEST_F(ActionProcess, AnApprovalThatCannotBeSavedRunsNothing) {
    const fs::path cfg_dir = home / "cfg";
    fs::create_directories(cfg_dir);
    std::ofstream(cfg_dir / "config.toml") << "[[buttons]]\nid = \"go\"\nkind = \"command\"\ncommand = \"true\"\n";
    start({{"ZORVIK_CONFIG", (cfg_dir / "config.toml").string()}});
    ASSERT_TRUE(engine->send(R"({"type":"custom_action","id":"go"})"));
    EXPECT_EQ(text(event("action_consent"), "command"), "true");
    // the settings folder turns into a file under the running engine: no save can succeed
    fs::rename(cfg_dir, home / "cfg-moved");
    std::ofstream(cfg_dir) << "not a folder";

    ASSERT_TRUE(engine->send(R"({"type":"approve_action","id":" go "})"));
    const std::string refusal = engine->until_text("action: approved in memory but the config save failed (", 5s);
    ASSERT_FALSE(refusal.empty());
    EXPECT_NE(refusal.find(") — not running"), std::string::npos) << refusal;
    ASSERT_TRUE(engine->send(R"({"type":"approve_action","id":"missing"})"));
    EXPECT_FALSE(engine->until_text(R"(action: no button named \"missing\" to approve)", 5s).empty());
    EXPECT_EQ(count("action_run"), 0u);
}

// An approval is for the command lines its consent showed: approving without a consent, or after
// the lines changed, shows them (again) and runs nothing.
TEST_F(ActionProcess, AnApprovalWithoutItsConsentAsksFirst) {
    std::ofstream(home / ".zorvik" / "config.toml")
        << "[[buttons]]\nid = \"go\"\nkind = \"command\"\ncommand = \"echo\"\nargs = [\"hi\"]\nstdout = \"notify\"\n";
    start();
    ASSERT_TRUE(engine->send(R"({"type":"approve_action","id":"go"})"));
    EXPECT_FALSE(
        engine
            ->until_text(
                "action go: its commands as they are now are shown first — nothing runs until those are approved", 5s)
            .empty());
    EXPECT_EQ(text(event("action_consent"), "command"), "echo hi");
    ASSERT_TRUE(engine->send(R"({"type":"approve_action","id":"go"})"));
    EXPECT_EQ(text(run_end(), "detail"), "hi");
}

// A program a button launches without waiting is the user's: it outlives the engine, also when
// the engine's whole process group is killed, as the shell does when the engine will not stop.
TEST_F(ActionProcess, AProgramNotWaitedForOutlivesTheEngineAndKeepsItsPayload) {
    const fs::path pidfile = home / "bg.pid";
    ASSERT_NO_FATAL_FAILURE(press_script_button("bg", "wait = false\nstdout = \"ignore\"\n",
                                                "echo $$ > " + pidfile.string() + "; exec sleep 300"));
    auto end = run_end();
    EXPECT_EQ(text(end, "outcome"), "ok");
    EXPECT_EQ(text(end, "detail"), R"(launched "sh" (not waiting))");
    const auto bg = sleeper(zorvik::test_support::wait_for_pid_file(pidfile));
    ASSERT_TRUE(bg);
    const pid_t program = bg->pid;
    std::size_t payloads = 0;
    for (const auto& e : fs::recursive_directory_iterator(home / "tmp"))
        payloads += e.path().filename().string().starts_with("zorvik-payload-");
    EXPECT_EQ(payloads, 1u);
    EXPECT_NE(::getpgid(program), ::getpgid(engine->pid())) << "the program is in the engine's process group";

    ASSERT_EQ(::kill(-engine->pid(), SIGKILL), 0);
    EXPECT_NE(engine->wait_exit(10s), 0);
    // The engine's death signal, had the program one, came with the engine's end.
    EXPECT_TRUE(process_runs(program, "sleep")) << "the program died with the engine";
}

// A waited run reports when its program exits; what the program left running is the user's
// and keeps running, through the engine's orderly stop too.
TEST_F(ActionProcess, AWaitedRunEndsWithItsProgramAndLeavesItsBackgroundChildRunning) {
    const fs::path pidfile = home / "server.pid";
    ASSERT_NO_FATAL_FAILURE(press_script_button("serve", "stdout = \"notify\"\ntimeout_ms = 300000\n",
                                                "sleep 301 & echo $! > " + pidfile.string() + "; echo started"));
    auto end = run_end(20s);
    EXPECT_EQ(text(end, "outcome"), "ok");
    EXPECT_EQ(text(end, "detail"), "started");
    // Read at once: the script wrote it before it ended.
    const auto server = sleeper(zorvik::test_support::read_pid_line(pidfile));
    ASSERT_TRUE(server);

    ASSERT_TRUE(engine->send(R"({"type":"shutdown"})"));
    EXPECT_FALSE(engine->until_event("exiting", 10s).empty());
    EXPECT_EQ(engine->wait_exit(10s), 0);
    EXPECT_TRUE(process_runs(server->pid, "sleep")) << "the server died with the engine";
}

// A run still going when the engine stops is waited for, within a bound, and then ends with
// everything it started; the engine still says it is exiting.
TEST_F(ActionProcess, ARunStillGoingAtTheStopEndsWithWhatItStarted) {
    const fs::path pidfile = home / "helper.pid";
    ASSERT_NO_FATAL_FAILURE(press_script_button("long", "stdout = \"notify\"\ntimeout_ms = 300000\n",
                                                "sleep 302 & echo $! > " + pidfile.string() + "; wait"));
    const auto run = sleeper(zorvik::test_support::wait_for_pid_file(pidfile));
    ASSERT_TRUE(run);
    const pid_t helper = run->pid;
    engine->close_input();
    const auto lines = engine->rest(30s);
    EXPECT_EQ(engine->wait_exit(10s), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(zorvik::test_support::event_type(lines.back()), "exiting");
    EXPECT_EQ(count("action_run"), 1u) << "only its start: the run had not ended";
    zorvik::test_support::eventually([&] { return !process_runs(helper, "sleep"); }, 10s);
    EXPECT_FALSE(process_runs(helper, "sleep")) << "the run's helper outlived the engine";
}
