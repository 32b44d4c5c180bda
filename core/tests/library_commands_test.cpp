// The dictionary, history and notes commands in process, with fakes around the main loop.
#include "engine/library_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "engine/dictation.h"
#include "engine/main_loop.h"
#include "engine/ordered_work.h"
#include "fake_audio.h"
#include "fake_clipboard.h"
#include "fake_input.h"
#include "fake_recycle.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"

using namespace zorvik;
using namespace zorvik::engine;
namespace fs = std::filesystem;

namespace {

class PromptRecognizer : public Recognizer {
public:
    Status decode(const asr::RecogniserParams& params, const std::vector<float>&) override {
        prompts.push_back(params.prompt);
        return {};
    }
    std::vector<asr::Segment> segments() const override {
        asr::Segment s;
        s.text = " kafka streams";
        s.no_speech_prob = 0.01f;
        return {s};
    }
    std::vector<std::string> prompts;
};

class LibraryCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
        env.set("ZORVIK_DICTIONARY", (dir / "dictionary.toml").string());
        env.set("ZORVIK_PACKS_DIR", (dir / "packs").string());
        env.set("ZORVIK_HISTORY", (dir / "history.jsonl").string());

        host = std::make_shared<platform::fake::FakeAudioHost>();
        host->default_input = platform::AudioDevice{"mic0", "Test Mic"};
        host->inputs = std::vector<platform::AudioDevice>{*host->default_input};
        host->input_config = platform::StreamConfig{16000, 1, platform::SampleFormat::F32};
        recognizer = std::make_shared<PromptRecognizer>();
        st.emit = [this](const events::Event& e) { lines.push_back(events::event_line(e)); };
        st.facilities.audio = host;
        st.facilities.inserter = std::make_shared<uia::Inserter>(std::make_shared<platform::fake::FakeClipboard>(),
                                                                 std::make_shared<platform::fake::FakeInput>());
        st.facilities.clock = std::make_shared<ManualClock>();
        st.recognizer = recognizer;
        st.dictionary = std::make_shared<const dictionary::Dictionary>(dictionary::load_dictionary(quiet_logger()));
        st.prompt_line = dictionary::vocabulary_prompt_line(*st.dictionary);
        st.config.cleanup_escalation = "never";
        auto [idle_tx, idle_rx] = make_channel<std::uint64_t>();
        st.microphone.idle_sender = idle_tx;
        idle = std::move(idle_rx);
    }
    void TearDown() override {
        st.facilities.inserter.reset();
        env.restore();
    }

    void run(cmd::Command c) {
        bool stop = false;
        handle_command(st, std::move(c), stop);
    }
    void dictate() {
        on_engage(st);
        host->feed(host->stream_count() - 1, std::vector<float>(16000, 0.25f));
        on_release(st);
    }

    zorvik::test_support::EnvScope env;
    zorvik::test_support::TempDir tmp{"library-cmd"};
    fs::path dir;
    std::shared_ptr<platform::fake::FakeAudioHost> host;
    std::shared_ptr<PromptRecognizer> recognizer;
    Receiver<std::uint64_t> idle;
    EngineState st;
    std::vector<std::string> lines;
};

TEST_F(LibraryCommands, AnEditReachesTheNextDictationsPromptAndReplacements) {
    dictate();
    ASSERT_EQ(recognizer->prompts.size(), 1u);
    EXPECT_TRUE(recognizer->prompts[0].starts_with("Vocabulary: shadcn, TanStack")) << recognizer->prompts[0];

    run(cmd::EditDictionary{{cmd::AddVocabulary{"Kafka"}, cmd::SetReplacement{"kafka streams", "Kafka Streams"}}});
    dictate();
    ASSERT_EQ(recognizer->prompts.size(), 2u);
    EXPECT_TRUE(recognizer->prompts[1].starts_with("Vocabulary: Kafka, shadcn, TanStack")) << recognizer->prompts[1];
    bool transcript = false;
    for (const auto& l : lines)
        if (zorvik::test_support::event_type(l) == "transcript" &&
            zorvik::test_support::event_text(l, "text") == "Kafka Streams.")
            transcript = true;
    EXPECT_TRUE(transcript) << ::testing::PrintToString(lines);
}

TEST_F(LibraryCommands, ARefusedEditChangesNeitherTheFileNorTheLoadedDictionary) {
    run(cmd::EditDictionary{{cmd::AddVocabulary{"Kafka"}}});
    const auto loaded = st.dictionary;
    lines.clear();
    run(cmd::EditDictionary{{cmd::AddVocabulary{"Zig"}, cmd::AddVocabulary{"Kafka"}}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], R"({"type":"error","message":"dictionary: Kafka is already in your vocabulary"})");
    EXPECT_EQ(st.dictionary, loaded);
    EXPECT_EQ(*read_file(dir / "dictionary.toml"), "vocabulary = [\"Kafka\"]\n");

    // A file that is there but is not text is never replaced by an edit.
    std::ofstream(dir / "dictionary.toml", std::ios::binary) << "vocabulary = [\"\xff\"]\n";
    lines.clear();
    run(cmd::EditDictionary{{cmd::AddVocabulary{"Zig"}}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], R"({"type":"error","message":"dictionary: could not read )" +
                            (dir / "dictionary.toml").string() + R"( (it is not UTF-8 text) — nothing written"})");
    EXPECT_EQ(*read_file(dir / "dictionary.toml"), "vocabulary = [\"\xff\"]\n");

    // A dictionary path whose folder cannot be made: the write error with its causes.
    std::ofstream(dir / "blocker") << "x";
    env.set("ZORVIK_DICTIONARY", (dir / "blocker" / "dictionary.toml").string());
    lines.clear();
    run(cmd::EditDictionary{{cmd::AddVocabulary{"Zig"}}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(zorvik::test_support::event_text(lines[0], "message")
                    .starts_with("dictionary: could not create " + (dir / "blocker").string() + ": "))
        << lines[0];
    EXPECT_EQ(st.dictionary, loaded);

    // A linked dictionary is written at its target; the link stays.
    env.set("ZORVIK_DICTIONARY", (dir / "dictionary.toml").string());
    fs::remove(dir / "dictionary.toml");
    fs::create_directories(dir / "dotfiles");
    std::ofstream(dir / "dotfiles" / "dictionary.toml") << "vocabulary = [\"Kafka\"]\n";
    fs::create_symlink(dir / "dotfiles" / "dictionary.toml", dir / "dictionary.toml");
    run(cmd::EditDictionary{{cmd::AddVocabulary{"Zig"}}});
    EXPECT_TRUE(fs::is_symlink(dir / "dictionary.toml"));
    EXPECT_EQ(*read_file(dir / "dotfiles" / "dictionary.toml"), "vocabulary = [\"Kafka\", \"Zig\"]\n");
}

TEST_F(LibraryCommands, ClearingNotesReportsEachRefusalThenTheTotals) {
    env.set("USERPROFILE", dir.string());
    const fs::path notes = dir / ".zorvik" / "notes";
    fs::create_directories(notes);
    std::ofstream(notes / "a.md") << "a";
    std::ofstream(notes / "b.md") << "b";

    run(cmd::ClearNotes{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0],
        R"({"type":"error","message":"delete: there is no Recycle Bin on this desktop, so nothing was deleted"})");

    auto bin = std::make_shared<platform::fake::FakeRecycler>(dir / "bin");
    bin->refuse = true;
    st.facilities.recycler = bin;
    lines.clear();
    run(cmd::ClearNotes{});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(zorvik::test_support::event_text(lines[0], "message")
                    .starts_with("delete: the file would be deleted permanently"))
        << lines[0];
    EXPECT_EQ(zorvik::test_support::event_type(lines[1]), "error") << lines[1];
    EXPECT_EQ(lines[2], R"({"type":"deleted","what":"notes","count":0,"failed":2,"recycled":true,"path":")" +
                            notes.string() + R"("})");
    EXPECT_TRUE(fs::exists(notes / "a.md"));

    bin->refuse = false;
    lines.clear();
    run(cmd::DeleteNote{(notes / "a.md").string()});
    EXPECT_EQ(lines, std::vector<std::string>{
                         R"({"type":"deleted","what":"note","count":1,"failed":0,"recycled":true,"path":")" +
                         (notes / "a.md").string() + R"("})"});
    EXPECT_TRUE(fs::exists(dir / "bin" / "a.md"));
}

// A dictation's history line takes its place among the history commands: while earlier work
// holds the history's queue (an export, say), neither the line nor a clear overtakes the other.
TEST_F(LibraryCommands, ADictationsHistoryLineKeepsItsPlaceAmongTheHistoryCommands) {
    const fs::path history = dir / "history.jsonl";
    const auto lines_in = [&] {
        std::ifstream in(history);
        std::size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    };
    for (const bool clear_first : {true, false}) {
        SCOPED_TRACE(clear_first ? "a clear, then a dictation" : "a dictation, then a clear");
        auto [tx, rx] = make_channel<EngineMsg>();
        st.main_sender = tx;
        st.main_receiver = std::move(rx);
        std::mutex mu;
        std::vector<std::string> seen;
        st.emit = [&](const events::Event& e) {
            std::lock_guard lock(mu);
            seen.push_back(events::event_line(e));
        };
        std::ofstream(history) << R"({"at":"2026-03-01T09:00:00Z","text":"one"})"
                               << "\n"
                               << R"({"at":"2026-03-01T09:01:00Z","text":"two"})"
                               << "\n";

        // With nothing queued, a history command answers on the loop at once.
        run(cmd::GetHistory{});
        {
            std::lock_guard lock(mu);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(zorvik::test_support::event_number(seen[0], "total_entries"), 2u);
            seen.clear();
        }
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        run_in_order(st, Data::HistoryAndNotes, false, [gate] {
            gate.wait();
            return LoopStep{};
        });
        if (clear_first) run(cmd::ClearHistory{});
        dictate();
        if (!clear_first) run(cmd::ClearHistory{});
        run(cmd::GetHistory{});
        EXPECT_EQ(lines_in(), 2u) << "nothing on the history ran before the work ahead of it";
        release.set_value();
        while (!queue_idle(st, Data::HistoryAndNotes)) {
            auto [status, msg] = st.main_receiver.recv_timeout(std::chrono::seconds(10));
            ASSERT_EQ(status, RecvStatus::Ok) << "the queue never handed its work back";
            handle_message(st, std::move(*msg));
        }
        std::vector<std::string> answers;
        {
            std::lock_guard lock(mu);
            for (const auto& l : seen)
                if (const auto t = zorvik::test_support::event_type(l); t == "deleted" || t == "history")
                    answers.push_back(l);
        }
        ASSERT_EQ(answers.size(), 2u) << ::testing::PrintToString(seen);
        EXPECT_EQ(zorvik::test_support::event_number(answers[0], "count"), clear_first ? 2u : 3u);
        EXPECT_EQ(zorvik::test_support::event_number(answers[1], "total_entries"), clear_first ? 1u : 0u);
        EXPECT_EQ(lines_in(), clear_first ? 1u : 0u);
        st.emit = [this](const events::Event& e) { lines.push_back(events::event_line(e)); };
    }
}

}  // namespace
