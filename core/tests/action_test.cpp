// Button runs: the toolbar list and key tables, output routes, command buttons on real
// programs (output caps, time-outs, exit texts, the payload file) and chains of steps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "action/action.h"
#include "action/chain.h"
#include "action/command.h"
#include "action/output.h"
#include "action/runner.h"
#include "fake_clipboard.h"
#include "fake_process.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/text.h"
#include "zorvik/platform/private_temp.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/pid_file.h"

using namespace zorvik;
using namespace zorvik::action;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::EnvGuard;
using test_support::TempDir;

namespace {

Action button(std::string id, ButtonKind kind) {
    Action a;
    a.id = id;
    a.label = id;
    a.kind = kind;
    a.on_toolbar = true;
    return a;
}

// Events gathered from run threads.
struct Events {
    std::mutex mu;
    std::vector<events::Event> seen;
    events::Emit emit() {
        return [this](const events::Event& e) {
            std::lock_guard lock(mu);
            seen.push_back(e);
        };
    }
    std::vector<events::ActionRun> runs() {
        std::lock_guard lock(mu);
        std::vector<events::ActionRun> out;
        for (const auto& e : seen)
            if (auto* r = std::get_if<events::ActionRun>(&e)) out.push_back(*r);
        return out;
    }
    std::size_t count_consents() {
        std::lock_guard lock(mu);
        std::size_t n = 0;
        for (const auto& e : seen) n += std::holds_alternative<events::ActionConsent>(e);
        return n;
    }
    // Waits for the final ok/failed of a run.
    std::optional<events::ActionRun> final_run(std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& r : runs())
                if (r.outcome != events::ActionOutcome::Started) return r;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
};

// A private folder under a test folder of its own.
struct PayloadHome {
    TempDir tmp{"action"};
    EnvGuard runtime{"XDG_RUNTIME_DIR", std::nullopt};
    EnvGuard tmpdir{"TMPDIR", tmp.path().string()};
    ProgramHost host() const {
        ProgramHost h;
        h.payload_dir = [] { return platform::private_temp_dir(); };
        return h;
    }
    std::vector<fs::path> payload_files() const {
        std::vector<fs::path> out;
        auto dir = platform::private_temp_dir();
        if (!dir) return out;
        for (const auto& e : fs::directory_iterator(*dir)) out.push_back(e.path());
        return out;
    }
};

IntegrationEvent payload_for(std::string id = "btn") {
    Action a = button(id, ButtonKind::Command);
    return action_payload(a, "kate", "the selection", "2026-03-04T05:06:07Z");
}

CommandOutcome sh(const PayloadHome& home, const std::string& script, std::uint64_t timeout_ms = 10000,
                  bool wait = true, const IntegrationEvent& payload = payload_for()) {
    return run_command_button({"sh", {"-c", script, "sh", "{payload}"}, wait, timeout_ms}, payload, home.host());
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

}  // namespace

TEST(Toolbar, BuiltInEntriesThenToolbarButtonsAndKeyTablesByButtonId) {
    EXPECT_EQ(toolbar_entries({}).size(), 5u);
    EXPECT_EQ(toolbar_entries({}).back().id, "finish");
    EXPECT_EQ(toolbar_entries({}).back().key, "");

    Action both = button("both", ButtonKind::Webhook);
    both.on_palette = true;
    both.key = "7";
    both.key_char = u'7';
    Action history = button("hist", ButtonKind::Webhook);
    history.on_toolbar = false;
    history.on_history = true;
    history.key = "H";
    history.key_char = u'H';
    Action nokey = button("plain", ButtonKind::Webhook);
    nokey.icon = "star";
    const std::vector<Action> reg = {history, both, nokey};

    const auto entries = toolbar_entries(reg);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[5].id, "both");
    EXPECT_EQ(entries[5].key, "7");
    EXPECT_EQ(entries[6].icon, "star");

    const auto [palette, toolbar] = action_key_tables(reg);
    const hotkey::ActionKey seven{'7', {hotkey::ActionKind::Custom, "both"}};
    EXPECT_EQ(palette, hotkey::KeyTable{seven});
    EXPECT_EQ(toolbar, hotkey::KeyTable{seven});
}

TEST(ActionPayload, IdIsTheButtonAndTimeWithoutColonsAndConsentListsCommands) {
    const auto p = payload_for("deploy");
    EXPECT_EQ(p.id, "deploy-2026-03-04T05-06-07");
    EXPECT_EQ(p.event, "action");
    EXPECT_EQ(p.app, "kate");
    EXPECT_EQ(p.text, "the selection");
    EXPECT_EQ(p.markdown, "the selection");

    Action chain = button("c", ButtonKind::Chain);
    chain.steps = {Step{.kind = StepKind::Command, .command = "a", .args = {"-x", "{payload}"}},
                   Step{.kind = StepKind::Summarize}, Step{.kind = StepKind::Command, .command = "b"}};
    EXPECT_EQ(describe_action_commands(chain), "a -x {payload} ; then b");
    EXPECT_TRUE(runs_commands(chain));
    chain.steps.erase(chain.steps.begin());
    chain.steps.pop_back();
    EXPECT_FALSE(runs_commands(chain));
}

TEST(OutputRoute, EachRouteReportsWhatItDid) {
    platform::fake::FakeClipboard clip;
    std::vector<std::string> pasted;
    OutputTarget target;
    target.paste = [&](std::string_view t) -> Status {
        pasted.emplace_back(t);
        return {};
    };
    target.copy = [&](std::string_view t) -> Status {
        if (!clip.set_text(t)) return fail("no");
        return {};
    };
    const std::string long_text(10000, 'x');
    std::string three_lines = std::string(200, 'a') + "\r\n" + std::string(200, 'b') + "\n" + std::string(100, 'c');

    struct Case {
        OutputRoute route;
        std::string text;
        RunEnd end;
    };
    const std::vector<Case> cases = {
        {OutputRoute::Insert, long_text, {true, "inserted 6000 characters at the caret"}},
        {OutputRoute::Insert, "", {true, "exited 0 — no output to insert"}},
        {OutputRoute::Insert, "héllo wörld", {true, "inserted 11 characters at the caret"}},
        {OutputRoute::Clipboard, long_text, {true, "copied 10000 characters to the clipboard"}},
        {OutputRoute::Clipboard, "", {true, "exited 0 — no output to copy"}},
        {OutputRoute::Notify, three_lines, {true, std::string(200, 'a') + "  " + std::string(98, 'b')}},
        {OutputRoute::Notify, "", {true, "exited 0"}},
        {OutputRoute::Ignore, "anything", {true, "exited 0"}},
    };
    for (const auto& c : cases) EXPECT_EQ(route_output(c.route, c.text, "exited 0", target), c.end) << c.text.size();
    ASSERT_EQ(pasted.size(), 2u);  // the empty output pasted nothing
    EXPECT_EQ(pasted[0].size(), 6000u);
    EXPECT_EQ(clip.text()->size(), 10000u);

    OutputTarget broken;
    broken.paste = [](std::string_view) -> Status { return fail("the chord was refused"); };
    EXPECT_EQ(route_output(OutputRoute::Insert, "x", "finished", broken),
              (RunEnd{false, "output captured but the paste failed (the chord was refused)"}));
    EXPECT_EQ(route_output(OutputRoute::Clipboard, "x", "finished", broken),
              (RunEnd{false, "output captured but the clipboard refused it (no clipboard on this desktop)"}));
    EXPECT_EQ(shorten_for_display("line one\r\nline two\xff\n", 300), "line one  line two\xEF\xBF\xBD");
}

TEST(CommandButton, PayloadReachesTheProgramByArgumentAndEnvironmentThenGoes) {
    PayloadHome home;
    // The button id tries to climb out of the folder: it never shapes the path.
    const auto payload = payload_for("../../escape");
    auto out =
        sh(home, R"sh(test "$1" = "$ZORVIK_PAYLOAD" && stat -c %a "$1" && stat -c %a "$(dirname "$1")" && cat "$1")sh",
           10000, true, payload);
    ASSERT_TRUE(std::holds_alternative<CommandOutput>(out)) << std::get<CommandFailed>(out).detail;
    const std::string text = std::get<CommandOutput>(out).text;
    EXPECT_TRUE(text.starts_with("600\n700\n{\"v\":1,\"event\":\"action\",\"id\":\"../../escape-2026-03-04T05-06-07\""))
        << text;
    EXPECT_TRUE(home.payload_files().empty());  // removed after a waited run

    // Arguments reach the program as they are, never through a shell.
    const fs::path planted = home.tmp.path() / "pwned";
    auto echo =
        run_command_button({"echo", {"$(touch " + planted.string() + ")", ";", "|"}, true, 5000}, payload, home.host());
    ASSERT_TRUE(std::holds_alternative<CommandOutput>(echo));
    EXPECT_EQ(std::get<CommandOutput>(echo).text, "$(touch " + planted.string() + ") ; |");
    EXPECT_FALSE(fs::exists(planted));
}

TEST(CommandButton, ExitCodesAndStartFailuresGiveTheirTexts) {
    PayloadHome home;
    struct Case {
        std::string script;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"printf 'first line\\r\\nsecond line\\n' >&2; exit 2", "exited with code 2: first line  second line"},
        {"exit 1", "exited with code 1"},
        {"echo out; exit 255", "exited with code 255"},
    };
    for (const auto& c : cases) {
        auto out = sh(home, c.script);
        ASSERT_TRUE(std::holds_alternative<CommandFailed>(out)) << c.script;
        EXPECT_EQ(std::get<CommandFailed>(out).detail, c.detail);
    }
    auto missing = run_command_button({"zorvik-no-such-program", {}, true, 1000}, payload_for(), home.host());
    ASSERT_TRUE(std::holds_alternative<CommandFailed>(missing));
    EXPECT_EQ(std::get<CommandFailed>(missing).detail,
              "could not start \"zorvik-no-such-program\": No such file or directory");
    EXPECT_TRUE(home.payload_files().empty());
}

TEST(CommandButton, OutputIsCappedAndTheProgramNeverStallsOnAFullPipe) {
    PayloadHome home;
    // 100,000 bytes out and 10,000 bytes of error, then a clean exit
    auto out = sh(home, "head -c 100000 /dev/zero | tr '\\0' a; head -c 10000 /dev/zero | tr '\\0' e >&2; exit 0");
    ASSERT_TRUE(std::holds_alternative<CommandOutput>(out));
    EXPECT_EQ(std::get<CommandOutput>(out).text, std::string(65536, 'a'));

    auto err = sh(home, "head -c 10000 /dev/zero | tr '\\0' e >&2; exit 3");
    ASSERT_TRUE(std::holds_alternative<CommandFailed>(err));
    EXPECT_EQ(std::get<CommandFailed>(err).detail, "exited with code 3: " + std::string(2048, 'e'));
}

TEST(CommandButton, TimeOutKillsTheWholeProcessGroup) {
    PayloadHome home;
    const fs::path pidfile = home.tmp.path() / "grandchild.pid";
    const auto started = std::chrono::steady_clock::now();
    auto out = sh(home, "sleep 30 & echo $! > " + pidfile.string() + "; wait", 400);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(std::holds_alternative<CommandFailed>(out));
    EXPECT_EQ(std::get<CommandFailed>(out).detail, "timed out after 400 ms and was killed");
    EXPECT_LT(took, 10s);
    // The shell wrote the line before its wait; the file is whole by now.
    const auto written = test_support::read_pid_line(pidfile);
    ASSERT_TRUE(written) << "the shell wrote the sleeper's process id";
    const pid_t grandchild = *written;
    test_support::eventually([&] { return !alive(grandchild); }, 2s);
    EXPECT_FALSE(alive(grandchild));
    EXPECT_TRUE(home.payload_files().empty());
}

TEST(CommandButton, AGrandchildHoldingThePipeDoesNotHoldTheRunPastItsTimeOut) {
    PayloadHome home;
    // The program ends at once but leaves a helper writing to its output in a group of its own.
    const auto started = std::chrono::steady_clock::now();
    auto out = sh(home, "echo ready; setsid sh -c 'sleep 20' & exit 0", 600);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_TRUE(std::holds_alternative<CommandOutput>(out));
    EXPECT_EQ(std::get<CommandOutput>(out).text, "ready");
}

TEST(CommandButton, AProgramNotWaitedForKeepsItsPayloadAndIsNotKilledByItsOutput) {
    PayloadHome home;
    const fs::path done = home.tmp.path() / "done";
    Action a = button("bg", ButtonKind::Command);
    a.command = "sh";
    a.args = {"-c", "sleep 0.3; head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; cp \"$1\" " + done.string(),
              "sh", "{payload}"};
    a.wait = false;
    a.stdout_route = OutputRoute::Ignore;
    StepContext ctx;
    ctx.payload = payload_for("bg");
    ctx.programs = home.host();
    EXPECT_EQ(run_command_action(a, ctx), (RunEnd{true, "launched \"sh\" (not waiting)"}));
    test_support::eventually([&] { return fs::exists(done); }, 5s);
    ASSERT_TRUE(fs::exists(done)) << "the program died before it finished";
    EXPECT_EQ(home.payload_files().size(), 1u);  // left for the program; the start-up sweep takes it
}

TEST(CommandButton, ThePrivateFolderRefusesOneThatIsNotOurs) {
    TempDir tmp("action-folder");
    EnvGuard runtime("XDG_RUNTIME_DIR", std::nullopt);
    EnvGuard tmpdir("TMPDIR", tmp.path().string());
    const fs::path expected = tmp.path() / ("zorvik-" + std::to_string(::geteuid()));
    // a link planted under the folder's name is never used
    fs::create_symlink(tmp.path(), expected);
    auto refused = platform::private_temp_dir();
    EXPECT_FALSE(refused);
    fs::remove(expected);
    fs::create_directory(expected);
    fs::permissions(expected, fs::perms::all);
    auto dir = platform::private_temp_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(fs::status(*dir).permissions(), fs::perms::owner_all);
}

namespace {

// Step bodies that record what they were handed.
struct ScriptedSteps : StepRunner {
    std::vector<std::string> calls;
    std::map<std::string, Result<std::string>> answers;
    Result<std::string> answer(const std::string& key, std::string_view text) {
        calls.push_back(key + ":" + std::string(text));
        auto it = answers.find(key);
        return it == answers.end() ? Result<std::string>(key + "(" + std::string(text) + ")") : it->second;
    }
    Result<std::string> ocr(const StepContext&) override { return answer("ocr", ""); }
    Result<std::string> translate(const StepContext&, std::string_view t,
                                  const std::optional<std::string>& l) override {
        return answer("translate/" + l.value_or("-"), t);
    }
    Result<std::string> summarize(const StepContext&, std::string_view t) override { return answer("summarize", t); }
    Result<std::string> prompt(const StepContext&, std::string_view i, std::string_view t) override {
        return answer("prompt/" + std::string(i), t);
    }
    Result<std::string> webhook(const StepContext&, std::string_view name, std::string_view t) override {
        calls.push_back("webhook/" + std::string(name) + ":" + std::string(t));
        return std::string(t);
    }
    Result<std::string> command(const StepContext&, const Step& s, std::string_view t) override {
        return answer("command/" + s.command, t);
    }
};

Action chain_of(std::vector<Step> steps, InputSource input = InputSource::Selection) {
    Action a = button("ch", ButtonKind::Chain);
    a.steps = std::move(steps);
    a.input = input;
    a.stdout_route = OutputRoute::Notify;
    return a;
}

}  // namespace

TEST(Chain, StepsPassTheTextOnAndReportEachStep) {
    Events ev;
    ScriptedSteps steps;
    StepContext ctx;
    ctx.payload = payload_for();
    const Action a = chain_of({Step{.kind = StepKind::Translate, .language = "German"},
                               Step{.kind = StepKind::Webhook, .text = "hook"}, Step{.kind = StepKind::Summarize}});
    EXPECT_EQ(run_chain(ev.emit(), a, ctx, steps), (RunEnd{true, "summarize(translate/German(the selection))"}));
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"translate/German:the selection",
                                                     "webhook/hook:translate/German(the selection)",
                                                     "summarize:translate/German(the selection)"}));
    std::vector<std::string> details;
    for (const auto& r : ev.runs()) details.push_back(r.detail);
    EXPECT_EQ(details, (std::vector<std::string>{"step 1/3: translate", "step 2/3: webhook", "step 3/3: summarize"}));
}

TEST(Chain, FailuresNameTheStepAndStopTheChain) {
    StepContext ctx;
    ctx.payload = payload_for();
    struct Case {
        Action action;
        std::map<std::string, Result<std::string>> answers;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {chain_of({Step{.kind = StepKind::Ocr}, Step{.kind = StepKind::Translate}}, InputSource::Image),
         {{"ocr", fail("no image to read")}},
         "step 1/2 (ocr): no image to read"},
        {chain_of({Step{.kind = StepKind::Summarize}, Step{.kind = StepKind::Command, .command = "x"}}),
         {{"command/x", std::string("  \n ")}},
         "step 2/2 (command): returned nothing"},
        {chain_of({Step{.kind = StepKind::Prompt, .text = "shorter"}}),
         {{"prompt/shorter", fail("the model said no")}},
         "step 1/1 (prompt): the model said no"},
    };
    for (const auto& c : cases) {
        Events ev;
        ScriptedSteps steps;
        steps.answers = c.answers;
        EXPECT_EQ(run_chain(ev.emit(), c.action, ctx, steps), (RunEnd{false, c.detail}));
    }
    // the step after a failure never runs
    ScriptedSteps steps;
    steps.answers = {{"summarize", fail("down")}};
    Events ev;
    run_chain(ev.emit(), chain_of({Step{.kind = StepKind::Summarize}, Step{.kind = StepKind::Prompt, .text = "p"}}),
              ctx, steps);
    EXPECT_EQ(steps.calls.size(), 1u);

    // without a cleanup endpoint the text steps refuse with the settings hint
    ContextSteps real;
    EXPECT_EQ(
        run_chain(ev.emit(), chain_of({Step{.kind = StepKind::Translate}}), ctx, real),
        (RunEnd{false, "step 1/1 (translate): needs the cleanup endpoint or a local model in Settings → Cleanup"}));
}

TEST(Chain, FirstTextComesFromTheSelectionOrTheClipboard) {
    Events ev;
    ScriptedSteps steps;
    StepContext ctx;
    ctx.payload = payload_for();
    ctx.payload.text = "  \n";
    const Action sel = chain_of({Step{.kind = StepKind::Summarize}});
    EXPECT_EQ(run_chain(ev.emit(), sel, ctx, steps), (RunEnd{false, "nothing to work on — the selection is empty"}));

    auto clip = std::make_shared<platform::fake::FakeClipboard>();
    ctx.clipboard = clip;
    const Action from_clip = chain_of({Step{.kind = StepKind::Summarize}}, InputSource::Clipboard);
    EXPECT_EQ(run_chain(ev.emit(), from_clip, ctx, steps),
              (RunEnd{false, "nothing to work on — the clipboard is empty"}));
    clip->outside_copy("copied text");
    EXPECT_EQ(run_chain(ev.emit(), from_clip, ctx, steps), (RunEnd{true, "summarize(copied text)"}));

    ContextSteps real;
    ctx.captures_dir.reset();
    EXPECT_EQ(run_chain(ev.emit(), chain_of({Step{.kind = StepKind::Ocr}}, InputSource::Image), ctx, real),
              (RunEnd{false, "step 1/1 (ocr): USERPROFILE is not set, so the captures folder is unknown"}));
}

TEST(StartAction, ProgramsWaitForConsentAndOtherChainsDoNot) {
    platform::FakeLauncher launcher;
    launcher.output = "hi";
    auto ctx_with = [&] {
        StepContext ctx;
        ctx.payload = payload_for();
        ctx.programs.launch = launcher.launcher();
        ctx.programs.payload_dir = [] { return platform::private_temp_dir(); };
        return ctx;
    };
    PayloadHome home;
    Action cmd = button("cmd", ButtonKind::Command);
    cmd.command = "tool";
    cmd.args = {"--in", "{payload}"};
    cmd.stdout_route = OutputRoute::Notify;
    {
        Events ev;
        start_action(ev.emit(), cmd, ctx_with());
        EXPECT_EQ(ev.count_consents(), 1u);
        EXPECT_TRUE(ev.runs().empty());
        EXPECT_TRUE(launcher.started().empty());
        EXPECT_EQ(std::get<events::ActionConsent>(ev.seen[0]).command, "tool --in {payload}");
    }
    {
        cmd.approved = true;
        Events ev;
        start_action(ev.emit(), cmd, ctx_with());
        auto end = ev.final_run();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->outcome, events::ActionOutcome::Ok);
        EXPECT_EQ(end->detail, "hi");
        ASSERT_EQ(launcher.started().size(), 1u);
        EXPECT_EQ(launcher.started()[0].args[0], "--in");
        EXPECT_TRUE(launcher.started()[0].args[1].find("zorvik-payload-") != std::string::npos);
    }
    {
        Events ev;
        Action chain = chain_of({Step{.kind = StepKind::Summarize}, Step{.kind = StepKind::Prompt, .text = "p"},
                                 Step{.kind = StepKind::Summarize}});
        start_action(ev.emit(), chain, ctx_with(), std::make_shared<ScriptedSteps>());
        EXPECT_EQ(ev.count_consents(), 0u);
        ASSERT_TRUE(ev.final_run());
        EXPECT_EQ(ev.runs().front().detail, "3 steps");
    }
    {
        Events ev;
        Action hook = button("wh", ButtonKind::Webhook);
        hook.integration = "gone";
        start_action(ev.emit(), hook, ctx_with());
        const auto runs = ev.runs();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].outcome, events::ActionOutcome::Failed);
        EXPECT_EQ(runs[1].detail, "no integration named \"gone\"");
    }
}
