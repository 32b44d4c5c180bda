// Statistics over the history and the notes, and the Markdown export.
#include "history/stats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "history/history.h"
#include "history/notes.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

class Stats : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path();
        fs::create_directories(root / "notes");
        history = root / "history.jsonl";
    }
    void entry(std::string text, std::string route, std::uint64_t total, std::string app = "code",
               std::string at = "2026-03-01T09:15:02Z") {
        history::append_history_at(history, events::HistoryEntry{at, text, route, app, 1000, total}, quiet_logger());
    }
    void note(const std::string& name, const std::string& body) {
        std::ofstream(root / "notes" / name, std::ios::binary) << body;
    }
    zorvik::test_support::TempDir tmp{"stats"};
    fs::path root, history;
};

TEST_F(Stats, SumsTheHistoryAndTheNotes) {
    const events::HistoryStats none = history::history_stats(root / "missing.jsonl", root / "none");
    EXPECT_EQ(none.dictations + none.notes + none.words + none.median_total_ms, 0u);

    entry("  two\u3000 words  ", "rules", 100);
    entry("", "LLM", 300);
    entry("one", "llm", 200);
    entry("x y z", "llm_failed", 250);
    std::ofstream(history, std::ios::app) << "not json\n\n";
    note("a.md", "---\naudio_seconds: 1.5\naudio_seconds: 9\n---\nbody");
    note("b.MD", "---\naudio_seconds: 2\n---\n");
    note("c.md", "no front matter");
    fs::create_directories(root / "notes" / "d.md");  // refused by the path check: no audio
    const events::HistoryStats s = history::history_stats(history, root / "notes");
    EXPECT_EQ(s.dictations, 4u);
    EXPECT_EQ(s.words, 6u);
    EXPECT_EQ(s.audio_ms, 4000u);
    EXPECT_EQ(s.rules, 1u);
    EXPECT_EQ(s.llm, 1u);
    EXPECT_EQ(s.llm_failed, 1u);
    EXPECT_EQ(s.untouched, 0u);
    EXPECT_EQ(s.median_total_ms, 225u);
    EXPECT_EQ(s.notes, 4u);
    EXPECT_EQ(s.note_audio_secs, 3.5);  // the first audio_seconds of each note
}

TEST_F(Stats, MedianOfTheTotals) {
    const std::vector<std::pair<std::vector<std::uint64_t>, std::uint64_t>> cases = {
        {{100, 101}, 100}, {{7}, 7}, {{5000000000ULL, 5000000000ULL}, 4294967295ULL}, {{1, 2, 3}, 2}};
    for (const auto& [totals, median] : cases) {
        fs::remove(history);
        for (auto t : totals) entry("w", "rules", t);
        EXPECT_EQ(history::history_stats(history, root / "notes").median_total_ms, median);
    }
}

TEST_F(Stats, ExportWritesEverythingNewestFirstIntoANewFile) {
    entry("first words", "", 10, "", "2026-03-01T09:00:00Z");
    entry("second words", "rules", 10, "code", "2026-03-01T10:00:00Z");
    note("2026-03-01T09-15-02.md", "---\nrecorded: 2026-03-01T09-15-02Z\naudio_seconds: 2.25\n---\n\nolder note\n");
    note("2026-03-02T09-15-02.md", std::string(history::kNoteTextLimit + 5, 'n'));
    auto done = history::export_history(root / "exports", history, root / "notes");
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(done->entries, 2u);
    EXPECT_EQ(done->notes, 2u);
    EXPECT_TRUE(fs::path(done->path).filename().string().starts_with("zorvik-export-"));
    const std::string text = *read_file(done->path);
    const std::string generated_prefix = "# Zorvik export\n\nGenerated ";
    ASSERT_TRUE(text.starts_with(generated_prefix)) << text.substr(0, 200);
    const std::size_t after = text.find(" \u2014 2 dictations and 2 notes, newest first.\n\n## Dictations\n");
    ASSERT_NE(after, std::string::npos);
    const std::string notes_dir = (root / "notes").string();
    const std::string expected_rest =
        " \u2014 2 dictations and 2 notes, newest first.\n\n## Dictations\n"
        "\n### 2026-03-01T10:00:00Z \u2014 code (rules)\n\nsecond words\n"
        "\n### 2026-03-01T09:00:00Z \u2014 unknown app (unknown)\n\nfirst words\n"
        "\n## Notes\n"
        "\n### 2026-03-02T09:15:02Z \u2014 0.0s (" +
        notes_dir + "/2026-03-02T09-15-02.md)\n\n" + std::string(history::kNoteTextLimit, 'n') +
        "\n\n*(cut at the export bound \u2014 the file named above has the rest)*\n"
        "\n### 2026-03-01T09:15:02Z \u2014 2.2s (" +
        notes_dir + "/2026-03-01T09-15-02.md)\n\nolder note\n";
    EXPECT_EQ(text.substr(after), expected_rest);

    // The same second again: the first file is left as it was.
    auto again = history::export_history(root / "exports", history, root / "notes");
    if (!again) {
        EXPECT_TRUE(again.error().display().starts_with("will not overwrite " + done->path + " ("))
            << again.error().display();
        EXPECT_EQ(*read_file(done->path), text);
    }
}

TEST_F(Stats, ExportOfNothingHasTheHeadingsOnly) {
    auto done = history::export_history(root / "deep" / "exports", root / "none.jsonl", root / "none");
    ASSERT_TRUE(done);
    const std::string text = *read_file(done->path);
    EXPECT_NE(text.find(" \u2014 0 dictations and 0 notes, newest first.\n\n## Dictations\n\n## Notes\n"),
              std::string::npos)
        << text;
    std::ofstream(root / "blocker") << "x";
    auto refused = history::export_history(root / "blocker" / "exports", root / "none.jsonl", root / "none");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().display().starts_with("could not create " + (root / "blocker" / "exports").string()));
}

}  // namespace
