// zorvik-core over its pipe against the Library's files in a bad state: a notes folder the engine
// may not read, a history file it may not write, others' access to the notes, and what saves and
// exports cut short by a killed engine left behind.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/modes.h"
#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/tool_run.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;
using zorvik::test_support::event_number;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::json_quoted;

namespace {

const std::vector<std::pair<std::string, std::string>> kQuiet = {{"ZORVIK_SOUNDS", "off"}};

// The engine as the user runs it: file modes hold even when the tests run as root.
std::unique_ptr<Engine> start_bound_by_modes(const EngineHome& home,
                                             std::vector<std::pair<std::string, std::string>> env = kQuiet) {
    return std::make_unique<Engine>(
        zorvik::test_support::bound_by_modes(
            {"/bin/sh", "-c", "exec \"$0\" --ipc 2>>\"$1\"", ZORVIK_CORE_EXE, home.stderr_log().string()}),
        std::move(env));
}

void stop(Engine& engine) {
    engine.send(R"({"type":"shutdown"})");
    engine.rest(20s);
    EXPECT_EQ(engine.wait_exit(10s), 0);
}

// The engine's answer to one command: the next event of one of `types`.
std::string answer(Engine& engine, const std::string& command, std::initializer_list<std::string_view> types) {
    engine.send(command);
    return engine.until([&](const std::string& l) { return std::ranges::find(types, event_type(l)) != types.end(); },
                        20s);
}

// The permission bits, as `ls -l` users read them: "0644".
std::string mode_of(const fs::path& p) {
    return fmt::format("{:04o}", static_cast<unsigned>(fs::status(p).permissions()));
}

// The notes folder with one note in it, "a note".
fs::path write_one_note(const fs::path& notes) {
    fs::create_directories(notes);
    const fs::path note = notes / "2026-01-01T00-00-00.md";
    std::ofstream(note) << "a note\n";
    return note;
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
    const fs::path note = write_one_note(notes);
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

// Clearing empties the history file where it is: the same file, with its mode and every other
// name it has; one the engine may not write is named in an error and left as it was.
TEST(HistoryFile, ClearingEmptiesTheSameFileOrSaysWhyNot) {
    const std::string two = R"({"at":"2026-03-01T09:00:00Z","text":"one"})"
                            "\n"
                            R"({"at":"2026-03-01T09:01:00Z","text":"two"})"
                            "\n";
    struct Case {
        const char* name;
        bool named;        // through ZORVIK_HISTORY, in a folder of its own
        unsigned mode;     // the file's, before and after
        bool second_name;  // a hard link beside it
        bool writable;
    };
    const Case cases[] = {
        {"the data folder's own", false, 0600, true, true},
        {"one named at 0644", true, 0644, true, true},
        {"one the user closed (0000)", false, 0000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHome home{"clear-history"};
        const fs::path file = c.named ? home.path() / "kept" / "dictations.jsonl" : home.data() / "history.jsonl";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << two;
        const fs::path other = file.parent_path() / "other-name.jsonl";
        if (c.second_name) fs::create_hard_link(file, other);
        fs::permissions(file, fs::perms(c.mode));
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        auto env = kQuiet;
        if (c.named) env.emplace_back("ZORVIK_HISTORY", file.string());
        auto engine = start_bound_by_modes(home, env);
        ASSERT_FALSE(engine->until_event("ready", 20s).empty()) << ::testing::PrintToString(engine->seen);
        const std::string got = answer(*engine, R"({"type":"clear_history"})", {"deleted", "error"});
        stop(*engine);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(mode_of(file), fmt::format("{:04o}", c.mode));
        if (c.writable) {
            ASSERT_EQ(event_type(got), "deleted") << got;
            EXPECT_EQ(event_number(got, "count"), 2u);
            EXPECT_EQ(event_text(got, "path"), file.string());
            EXPECT_EQ(after.st_size, 0);
            if (c.second_name) { EXPECT_EQ(fs::file_size(other), 0u); }
        } else {
            ASSERT_EQ(event_type(got), "error") << got;
            EXPECT_EQ(event_text(got, "message"), "delete: could not empty " + file.string() + " (Permission denied)");
            fs::permissions(file, fs::perms::owner_read);
            EXPECT_EQ(zorvik::read_file(file).value_or(""), two);
        }
    }
}

// A saved note leaves the notes folder the owner's alone, whether the save makes a new note or
// edits one.
TEST(NotesFolder, ASaveMakesItPrivate) {
    EngineHome home{"notes-modes"};
    const fs::path notes = home.data() / "notes";
    const fs::path note = write_one_note(notes);
    auto engine = home.start_engine(kQuiet);
    ASSERT_FALSE(engine->until_event("ready", 20s).empty());
    for (const std::string& command :
         {R"({"type":"save_note","path":)" + json_quoted(note.string()) + R"(,"text":"edit"})",
          std::string(R"({"type":"save_note","text":"new"})")}) {
        SCOPED_TRACE(command);
        fs::permissions(notes, fs::perms(0755));
        const std::string got = answer(*engine, command, {"note_saved", "error"});
        EXPECT_EQ(event_type(got), "note_saved") << got;
        EXPECT_EQ(mode_of(notes), "0700");
    }
    stop(*engine);
}

// An export killed at any point leaves no file under an export's name, only whole exports; what
// it wrote meanwhile is cleared at the next start, and a link planted under such a name is left.
TEST(Exports, AKilledExportLeavesNoPartOfItself) {
    EngineHome home{"killed-exports"};
    const fs::path exports = home.data() / "exports";
    {
        std::ofstream out(home.data() / "history.jsonl");
        for (int i = 0; i < 8000; ++i)
            out << R"({"at":"2026-03-01T09:00:00Z","text":"dictation )" << i << " " << std::string(400, 'x')
                << R"(","route":"rules","app":"code","audio_ms":1000,"total_ms":100})"
                << "\n";
    }
    fs::create_directories(home.data() / "notes");
    for (int i = 0; i < 300; ++i)
        std::ofstream(home.data() / "notes" / fmt::format("2026-02-01T00-{:02}-{:02}.md", i / 60, i % 60))
            << "note " << i << "\n"
            << std::string(150'000, 'n') << "\n";
    fs::create_directories(exports);
    std::ofstream(home.path() / "victim") << "not yours";
    fs::create_symlink(home.path() / "victim", exports / "zorvik-export-planted.md.tmp-link");

    // Every file under an export's name holds as many entries as its header says it has.
    const auto check_whole = [&] {
        for (const auto& entry : fs::directory_iterator(exports)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos) continue;
            SCOPED_TRACE(name);
            const std::string text = zorvik::read_file(entry.path()).value_or("");
            unsigned dictations = 0, notes = 0;
            ASSERT_EQ(std::sscanf(text.c_str(), "# Zorvik export\n\nGenerated %*s \u2014 %u dictations and %u notes",
                                  &dictations, &notes),
                      2)
                << text.substr(0, 200);
            std::size_t headings = 0;
            for (std::size_t at = text.find("\n### "); at != std::string::npos; at = text.find("\n### ", at + 1))
                ++headings;
            EXPECT_EQ(headings, dictations + notes);
            EXPECT_TRUE(text.ends_with(std::string(150'000, 'n') + "\n"));
        }
    };
    const auto temporaries = [&] {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(exports))
            if (const std::string name = entry.path().filename().string(); name.find(".tmp-") != std::string::npos)
                out.push_back(name);
        std::ranges::sort(out);
        return out;
    };
    // The size of the largest file there (a link aside).
    const auto bytes_written = [&] {
        std::optional<std::uintmax_t> most;
        for (const auto& entry : fs::directory_iterator(exports))
            if (!entry.is_symlink()) most = std::max(most.value_or(0), entry.file_size());
        return most;
    };

    // Killed as soon as the export has a file, while it reads, and at points of its writing. A
    // kill may come only once the export has ended (it writes fast), but not every one.
    int cut_short = 0;
    for (const std::uintmax_t written : {std::uintmax_t{0}, std::uintmax_t{1}, std::uintmax_t{4} << 20,
                                         std::uintmax_t{20} << 20, std::uintmax_t{40} << 20}) {
        SCOPED_TRACE(fmt::format("killed once {} bytes were written", written));
        auto engine = home.start_engine(kQuiet);
        ASSERT_FALSE(engine->until_event("ready", 20s).empty());
        EXPECT_EQ(temporaries(), std::vector<std::string>{"zorvik-export-planted.md.tmp-link"});
        engine->send(R"({"type":"export_history"})");
        EXPECT_TRUE(zorvik::test_support::eventually(
            [&] { return bytes_written().value_or(0) >= written && bytes_written(); }, 30s, 1ms));
        ::kill(engine->pid(), SIGKILL);
        engine->rest(10s);
        check_whole();
        if (temporaries().size() > 1) ++cut_short;
    }
    EXPECT_GT(cut_short, 0) << "every export ended before it was killed";
    auto engine = home.start_engine(kQuiet);
    ASSERT_FALSE(engine->until_event("ready", 20s).empty());
    EXPECT_EQ(temporaries(), std::vector<std::string>{"zorvik-export-planted.md.tmp-link"});
    const std::string done = answer(*engine, R"({"type":"export_history"})", {"exported", "error"});
    ASSERT_EQ(event_type(done), "exported") << done;
    EXPECT_EQ(event_number(done, "notes"), 300u);
    check_whole();
    EXPECT_EQ(temporaries(), std::vector<std::string>{"zorvik-export-planted.md.tmp-link"});
    EXPECT_EQ(zorvik::read_file(home.path() / "victim").value_or(""), "not yours");
    stop(*engine);
}

}  // namespace
