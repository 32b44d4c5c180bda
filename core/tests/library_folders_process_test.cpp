// zorvik-core over its pipe against a notes folder in a bad state: one the engine may not read,
// and one holding what saves cut short by a killed engine left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/modes.h"
#include "zorvik/test_support/tool_run.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::json_quoted;

namespace {

const std::vector<std::pair<std::string, std::string>> kQuiet = {{"ZORVIK_SOUNDS", "off"}};

// The engine as the user runs it: file modes hold even when the tests run as root.
std::unique_ptr<Engine> start_bound_by_modes(const EngineHome& home) {
    return std::make_unique<Engine>(
        zorvik::test_support::bound_by_modes(
            {"/bin/sh", "-c", "exec \"$0\" --ipc 2>>\"$1\"", ZORVIK_CORE_EXE, home.stderr_log().string()}),
        kQuiet);
}

std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(".md.tmp-") != std::string::npos)
            out.push_back(it->path().filename().string());
    return out;
}

// With a notes folder it may not read, every notes command says so, naming the folder and the
// cause, and the engine goes on: nothing is reported as no notes, and nothing ends it.
TEST(NotesFolder, OneTheEngineMayNotReadIsNamedInAnError) {
    EngineHome home{"unreadable-notes"};
    const fs::path notes = home.data() / "notes";
    fs::create_directories(notes);
    const fs::path note = notes / "2026-01-01T00-00-00.md";
    std::ofstream(note) << "a note\n";
    std::ofstream(home.data() / "history.jsonl") << R"({"at":"2026-03-01T09:00:00Z","text":"one"})"
                                                 << "\n";
    fs::permissions(notes, fs::perms::none);
    auto engine = start_bound_by_modes(home);
    ASSERT_FALSE(engine->until_event("ready", 20s).empty()) << ::testing::PrintToString(engine->seen);
    const std::string why = notes.string() + " (Permission denied)";
    struct Case {
        std::string command;
        std::string error;      // what the error says
        std::string then = "";  // the event that follows it, if any
    };
    const Case cases[] = {
        {R"({"type":"save_note","text":"new"})", "note: cannot create a note in " + notes.string() +
                                                     " (no access to its folder " + notes.string() +
                                                     ": Permission denied)"},
        {R"({"type":"save_note","path":)" + json_quoted(note.string()) + R"(,"text":"edit"})",
         "note: cannot open " + note.string() + " (Permission denied)"},
        {R"({"type":"get_note","path":)" + json_quoted(note.string()) + "}",
         "note: cannot open " + note.string() + " (Permission denied)"},
        {R"({"type":"get_history"})", "history: cannot read " + why, "history"},
        {R"({"type":"clear_notes"})", "delete: cannot read " + why},
        {R"({"type":"export_history"})", "export: cannot read " + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        engine->send(c.command);
        const std::size_t expected = c.then.empty() ? 1 : 2;
        std::vector<std::string> answer;
        engine->until(
            [&](const std::string& l) {
                const std::string type = event_type(l);
                if (type == "error" || type == "history" || type.starts_with("note_") || type == "deleted" ||
                    type == "exported")
                    answer.push_back(l);
                return answer.size() == expected;
            },
            10s);
        ASSERT_FALSE(answer.empty()) << "the engine stopped answering";
        EXPECT_EQ(event_type(answer[0]), "error") << answer[0];
        EXPECT_EQ(event_text(answer[0], "message"), c.error);
        ASSERT_EQ(answer.size(), expected) << ::testing::PrintToString(answer);
        if (!c.then.empty()) {
            EXPECT_EQ(event_type(answer[1]), c.then);
            // The dictations still show; the notes are not claimed to be none but named above.
            EXPECT_EQ(zorvik::test_support::event_number(answer[1], "total_entries"), 1u) << answer[1];
        }
    }
    // Nothing else came of them, and the engine still answers.
    engine->send(R"({"type":"ping"})");
    const std::string next =
        engine->until([](const std::string& l) { return event_type(l) != "log" && event_type(l) != "level"; }, 10s);
    EXPECT_EQ(event_type(next), "pong") << next;
    engine->send(R"({"type":"shutdown"})");
    engine->rest(20s);
    EXPECT_EQ(engine->wait_exit(10s), 0);
    fs::permissions(notes, fs::perms::owner_all);
    EXPECT_EQ(zorvik::read_file(note).value_or(""), "a note\n");
}

// The hands-free tool meets the same folder when it saves its note: it says why, and ends
// with its error rather than an abort.
TEST(NotesFolder, AHandsFreeNoteIntoOneTheToolMayNotWriteIsAnError) {
    if (std::system("command -v espeak-ng >/dev/null") != 0) GTEST_SKIP() << "espeak-ng is not installed";
    EngineHome home{"unwritable-notes"};
    const fs::path model = home.path() / "phrase.bin";
    const fs::path speech = home.path() / "speech.wav";
    ASSERT_EQ(std::system((std::string(ZORVIK_BINARY_DIR) + "/tools/gen_model --phrase ' hello from zorvik' " +
                           model.string() + " >/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("espeak-ng -w " + speech.string() + " 'hello from the hands free test'").c_str()), 0);
    home.env.set("ZORVIK_MODEL", model.string());
    home.env.set("ZORVIK_THREADS", "2");
    home.env.unset_all({"ZORVIK_VAD_MODEL"});
    const fs::path notes = home.data() / "notes";
    fs::create_directories(notes);
    fs::permissions(notes, fs::perms::none);
    std::string program;
    for (const std::string& part : zorvik::test_support::bound_by_modes({ZORVIK_CORE_EXE}))
        program += (program.empty() ? "" : " ") + part;
    const auto r = zorvik::test_support::run_tool(program, "--handsfree " + speech.string(), home.path());
    fs::permissions(notes, fs::perms::owner_all);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Error: failed to write " + notes.string() + "/"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("    no access to its folder " + notes.string() + ": Permission denied\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("  saved "), std::string::npos) << r.out;
}

// A save killed between writing its temporary file and renaming it leaves that file beside the
// note; the next start clears it, as it does for the settings, the history and the dictionary.
TEST(NotesFolder, WhatKilledSavesLeftIsClearedAtStart) {
    EngineHome home{"killed-saves"};
    const fs::path notes = home.data() / "notes";
    fs::create_directories(notes);
    std::ofstream(notes / "2026-01-01T00-00-00.md") << "kept\n";
    std::ofstream(notes / "2026-01-01T00-00-00.md.tmp-k1ll3d") << "half a save";
    std::ofstream(notes / "2026-01-01T00-00-01.md.tmp-Xy12ab") << "half a new note";
    std::ofstream(notes / "kept.txt.tmp-x") << "not a note's";
    std::ofstream(home.path() / "victim") << "not yours";
    fs::create_symlink(home.path() / "victim", notes / "planted.md.tmp-link");

    // Saves under way when the engine is killed, then a start on what they left.
    {
        auto engine = home.start_engine(kQuiet);
        ASSERT_FALSE(engine->until_event("ready", 20s).empty());
        const std::string big(150'000, 'a');
        for (int i = 0; i < 40; ++i) engine->send(R"({"type":"save_note","text":")" + big + R"("})");
        ASSERT_FALSE(engine->until_event("note_saved", 10s).empty());
        ::kill(engine->pid(), SIGKILL);
        engine->rest(10s);
    }
    auto engine = home.start_engine(kQuiet);
    ASSERT_FALSE(engine->until_event("ready", 20s).empty());
    EXPECT_EQ(leftovers(notes), std::vector<std::string>{"planted.md.tmp-link"});
    EXPECT_TRUE(fs::is_symlink(notes / "planted.md.tmp-link"));
    EXPECT_EQ(zorvik::read_file(home.path() / "victim").value_or(""), "not yours");
    EXPECT_EQ(zorvik::read_file(notes / "2026-01-01T00-00-00.md").value_or(""), "kept\n");
    EXPECT_TRUE(fs::exists(notes / "kept.txt.tmp-x"));
    engine->send(R"({"type":"shutdown"})");
    engine->rest(20s);
    EXPECT_EQ(engine->wait_exit(10s), 0);
}

}  // namespace
