// The history file: its line form, appends with the line-end repair and compaction, the
// bounded reads, counting and clearing, on real files in a scratch folder.
#include "history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("zorvik-history-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "history.jsonl";
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string contents() { return read_file(path).value_or("<missing>"); }

    // Appends and returns what the append said on standard error.
    std::string append(const events::HistoryEntry& e, const fs::path& where) {
        ::testing::internal::CaptureStderr();
        history::append_history_at(where, e, stderr_logger());
        return ::testing::internal::GetCapturedStderr();
    }
    std::string append(const events::HistoryEntry& e) { return append(e, path); }

    fs::path dir, path;
};

events::HistoryEntry entry(std::string text, std::uint64_t audio = 1200, std::uint64_t total = 1500) {
    return events::HistoryEntry{"2026-03-01T09:15:02Z", std::move(text), "rules", "gedit", audio, total};
}

std::string line_of(const events::HistoryEntry& e) {
    std::string out;
    JsonWriter w(out);
    history::serialize_history_entry(e, w);
    return out + "\n";
}

// `n` filler entries of exactly `width` bytes each (at least 12), line feed included.
std::string filler(std::size_t n, std::size_t width, char c = 'x') {
    const std::string line = "{\"text\":\"" + std::string(width - 12, c) + "\"}\n";
    std::string out;
    out.reserve(n * width);
    for (std::size_t i = 0; i < n; ++i) out += line;
    return out;
}

TEST(HistoryLine, HasTheSixKeysInOrder) {
    const auto e =
        events::HistoryEntry{"2026-03-01T09:15:02Z", "say \"hi\"\n— ✓", "llm_failed", "", 0, 18446744073709551615u};
    EXPECT_EQ(
        line_of(e),
        "{\"at\":\"2026-03-01T09:15:02Z\",\"text\":\"say \\\"hi\\\"\\n— ✓\",\"route\":\"llm_failed\",\"app\":\"\","
        "\"audio_ms\":0,\"total_ms\":18446744073709551615}\n");
    auto back = history::parse_jsonl_line(line_of(e));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, e.text);
    EXPECT_EQ(back->total_ms, e.total_ms);
}

TEST(HistoryLine, NewEntriesAreStampedNow) {
    const auto e = history::new_history_entry("text", "rules", "app", 10, 20);
    EXPECT_EQ(e.at.size(), 20u);
    EXPECT_EQ(e.at.back(), 'Z');
    EXPECT_EQ(std::tuple(e.text, e.route, e.app, e.audio_ms, e.total_ms),
              std::tuple(std::string("text"), std::string("rules"), std::string("app"), 10u, 20u));
}

TEST(HistoryLine, ReadsOrRefusesEachLine) {
    struct Case {
        std::string line;
        std::optional<std::string> app;
        std::uint64_t audio = 0;
    };
    const std::string ok_head = R"({"at":"t","text":"x","route":"rules",)";
    const std::vector<Case> cases{
        {ok_head + R"("app":"a","audio_ms":5,"total_ms":6})", "a", 5},
        {ok_head + R"("app":"a","audio_ms":5,"total_ms":6,"extra":{"k":[1,2]}})", "a", 5},
        {R"({"text":"only text"})", "", 0},
        {"  \t" + ok_head + R"("audio_ms":7} )" + "\r\n", "", 7},
        {"{}", "", 0},
        // refused
        {ok_head + R"("audio_ms":-5})", std::nullopt},
        {ok_head + R"("audio_ms":1.5})", std::nullopt},
        {ok_head + R"("audio_ms":1e3})", std::nullopt},
        {ok_head + R"("audio_ms":18446744073709551616})", std::nullopt},
        {ok_head + R"("audio_ms":"5"})", std::nullopt},
        {R"({"text":5})", std::nullopt},
        {R"({"app":null})", std::nullopt},
        {R"({"at":"a","at":"b"})", std::nullopt},
        {R"({"x":1,"x":2})", std::nullopt},
        {R"({"at":"a"} {"at":"b"})", std::nullopt},
        {R"({"at":"a"}x)", std::nullopt},
        {R"(["at"])", std::nullopt},
        {R"({"at":"a")", std::nullopt},
        {"", std::nullopt},
        {"   \r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = history::parse_jsonl_line(c.line);
        ASSERT_EQ(got.has_value(), c.app.has_value()) << c.line;
        if (got) {
            EXPECT_EQ(got->app, *c.app) << c.line;
            EXPECT_EQ(got->audio_ms, c.audio) << c.line;
        }
    }
}

TEST(HistoryPageSize, DefaultsAndBounds) {
    const std::vector<std::pair<std::optional<std::uint32_t>, std::uint64_t>> cases{
        {std::nullopt, 100}, {0, 1}, {1, 1}, {250, 250}, {500, 500}, {501, 500}, {1000, 500}, {4294967295u, 500}};
    for (const auto& [limit, want] : cases) EXPECT_EQ(history::history_page_size(limit), want);
}

TEST_F(HistoryFile, AppendWritesOneLineAndRepairsAMissingLineEnd) {
    const auto a = entry("first"), b = entry("second"), c = entry("third");
    EXPECT_EQ(append(a), "");
    EXPECT_EQ(contents(), line_of(a));  // a new file: no leading line feed

    write("");
    EXPECT_EQ(append(a), "");
    EXPECT_EQ(contents(), line_of(a));  // an empty file: none either

    // An earlier crash left a line without its line end.
    std::string cut = line_of(a);
    cut.pop_back();
    write(cut);
    append(b);
    EXPECT_EQ(contents(), line_of(a) + line_of(b));
    append(c);
    EXPECT_EQ(contents(), line_of(a) + line_of(b) + line_of(c));
    const auto recent = history::read_recent_history_at(path, 10);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].text, "third");
    EXPECT_EQ(recent[2].text, "first");
}

TEST_F(HistoryFile, AppendCreatesMissingFolders) {
    const fs::path deep = dir / "not" / "there" / "h.jsonl";
    EXPECT_EQ(append(entry("x"), deep), "");
    EXPECT_EQ(read_file(deep).value_or(""), line_of(entry("x")));
}

TEST_F(HistoryFile, AppendFailuresAreReportedAndLoseOnlyTheEntry) {
    write("a file where a folder should be");
    EXPECT_EQ(append(entry("x"), path / "h.jsonl"),
              fmt::format("history: could not create {} (Not a directory) — not recording\n", path.string()));

    fs::create_directories(dir / "folder.jsonl");
    EXPECT_EQ(
        append(entry("x"), dir / "folder.jsonl"),
        fmt::format("history: could not open {} (Is a directory) — not recording\n", (dir / "folder.jsonl").string()));
}

TEST_F(HistoryFile, CompactsOnlyPastTwoMebibytes) {
    const auto e = entry("boundary");
    const std::size_t line = line_of(e).size();
    for (std::size_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra);
        // Filler lines of 1024 bytes, then one line that makes the total exact.
        const std::size_t before = history::kHistoryCompactAbove + extra - line;
        std::string body = filler(before / 1024 - 1, 1024);
        body += filler(1, before - body.size());
        write(body);
        EXPECT_EQ(append(e), "");
        const auto size = fs::file_size(path);
        if (extra == 0) {
            EXPECT_EQ(size, history::kHistoryCompactAbove);
        } else {
            EXPECT_LE(size, history::kHistoryCompactBytes);
            EXPECT_TRUE(contents().ends_with(line_of(e)));
        }
    }
}

TEST_F(HistoryFile, CompactionKeepsTheNewest2000Lines) {
    std::string body;
    for (int i = 0; i < 30000; ++i) body += fmt::format("{{\"text\":\"line {:05}\",\"pad\":\"{:040}\"}}\n", i, 0);
    body += "   \n\n";  // blank lines go
    write(body);
    append(entry("newest"));
    const std::string after = contents();
    const auto recent = history::read_recent_history_at(path, 5000);
    EXPECT_EQ(history::history_entry_count_at(path), 2000u);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().text, "newest");
    EXPECT_EQ(recent.back().text, "line 28001");
    EXPECT_TRUE(after.ends_with(line_of(entry("newest"))));
    EXPECT_FALSE(fs::exists(dir / "history.jsonl.tmp"));
}

TEST_F(HistoryFile, CompactionKeepsAtMostOneMebibyte) {
    write(filler(2100, 1000, 'a') + filler(1, 1000, 'b'));
    append(entry("newest"));
    const std::string after = contents();
    EXPECT_LE(after.size(), history::kHistoryCompactBytes);
    // Another 1000-byte line would not have fitted.
    EXPECT_GT(after.size() + 1000, history::kHistoryCompactBytes);
    EXPECT_TRUE(after.ends_with(filler(1, 1000, 'b') + line_of(entry("newest"))));
    EXPECT_EQ(after.substr(0, 1000), filler(1, 1000, 'a'));
}

// Corrupt lines among the entries are neither kept among them nor lost: they move beside the
// store, and the newest readable entries fill what is kept.
TEST_F(HistoryFile, CompactionMovesUnreadableLinesAside) {
    std::string body;
    for (int i = 0; i < 3000; ++i) {
        body += fmt::format("{{\"text\":\"entry {:05}\",\"pad\":\"{:0800}\"}}\n", i, 0);
        if (i % 3 == 0) body += fmt::format("{{\"text\":\"cut {:05}\n", i);  // a torn write
        if (i == 2990) body += "\xFF\xFE not UTF-8\n";
    }
    write(body);
    EXPECT_EQ(append(entry("newest")), "history: moved 1001 unreadable lines to " + path.string() + ".unreadable\n");
    const auto recent = history::read_recent_history_at(path, 5000);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().text, "newest");
    for (const auto& r : recent) EXPECT_EQ(r.text.rfind("cut", 0), std::string::npos) << r.text;
    EXPECT_LE(fs::file_size(path), history::kHistoryCompactBytes);
    const std::string aside = read_file(fs::path(path.string() + ".unreadable")).value_or("");
    EXPECT_EQ(std::count(aside.begin(), aside.end(), '\n'), 1001);
    EXPECT_TRUE(aside.starts_with("{\"text\":\"cut 00000\n"));
    EXPECT_NE(aside.find("\xFF\xFE not UTF-8\n"), std::string::npos);
    EXPECT_EQ(fs::status(path.string() + ".unreadable").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(HistoryFile, AHugeLastLineSurvivesAlone) {
    write(filler(1500, 1024));
    const auto huge = entry(std::string(1'200'000, 'h'));
    append(huge);
    EXPECT_EQ(contents(), line_of(huge));
}

TEST_F(HistoryFile, CompactionNeverWritesThroughAPlantedNameAndKeepsTheStorePrivate) {
    // A link planted at the old fixed temporary name is left alone; the rewritten store is the
    // owner's alone, like every line appended to it.
    const fs::path custom = dir / "dictations.log";
    const fs::path victim = dir / "victim.txt";
    { std::ofstream(victim) << "not yours"; }
    fs::create_symlink(victim, dir / "dictations.jsonl.tmp");
    { std::ofstream(custom, std::ios::binary) << filler(2100, 1000); }
    const std::string err = append(entry("x"), custom);
    EXPECT_EQ(err, "");
    EXPECT_LT(fs::file_size(custom), 2100u * 1000);
    EXPECT_EQ(*read_file(victim), "not yours");
    EXPECT_EQ(fs::status(custom).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The trim that follows a dictation moves unreadable lines aside like a log: a FIFO in the aside
// file's place never holds it, and a link to another user's file is neither appended to nor
// chmod-ed. The store is left as it was, and the dictation itself is kept.
TEST_F(HistoryFile, TheAsideFileIsNeverAFifoOrAnotherUsersFile) {
    const fs::path aside = fs::path(path.string() + ".unreadable");
    const fs::path theirs = dir / "theirs.txt";
    { std::ofstream(theirs) << "not yours\n"; }
    const bool other_user = ::geteuid() == 0 && ::chown(theirs.c_str(), 65534, 65534) == 0;
    const auto their_perms = fs::status(theirs).permissions();
    std::string body;
    for (int i = 0; i < 2200; ++i) body += fmt::format("{{\"text\":\"entry {:05}\",\"pad\":\"{:0960}\"}}\n", i, 0);
    body += "{\"text\":\"torn\n";
    for (const bool fifo : {true, false}) {
        if (!fifo && !other_user) continue;
        SCOPED_TRACE(fifo ? "a FIFO" : "a link to another user's file");
        fs::remove(aside);
        if (fifo)
            ASSERT_EQ(::mkfifo(aside.c_str(), 0600), 0);
        else
            fs::create_symlink(theirs, aside);
        write(body);
        const std::string err = append(entry("newest"));
        EXPECT_NE(err.find("history: could not open " + aside.string()), std::string::npos) << err;
        EXPECT_TRUE(contents().starts_with(body)) << "the store changed";
        EXPECT_TRUE(contents().ends_with(line_of(entry("newest"))));
    }
    EXPECT_EQ(*read_file(theirs), "not yours\n");
    EXPECT_EQ(fs::status(theirs).permissions(), their_perms);
}

TEST_F(HistoryFile, TheViewReadsOnlyTheLast512KiB) {
    // 600 lines of 1024 bytes; the window starts exactly on line 88's start, or inside it.
    for (std::size_t shift : {0u, 1u}) {
        SCOPED_TRACE(shift);
        std::string body;
        for (int i = 0; i < 600; ++i) {
            std::string l = fmt::format("{{\"text\":\"{:03}\",\"pad\":\"", i);
            const std::size_t width = 1024 + (i == 0 ? shift : 0);
            l += std::string(width - l.size() - 3, '.') + "\"}\n";
            body += l;
        }
        write(body);
        ASSERT_EQ(body.size(), 600u * 1024 + shift);
        const auto got = history::read_recent_history_at(path, 1000);
        ASSERT_EQ(got.size(), 511u);
        EXPECT_EQ(got.front().text, "599");
        EXPECT_EQ(got.back().text, "089");
        EXPECT_EQ(history::read_recent_history_at(path, 3).size(), 3u);
    }
}

TEST_F(HistoryFile, TheViewSkipsBadLinesAndAMissingFile) {
    EXPECT_TRUE(history::read_recent_history_at(path, 10).empty());
    write(line_of(entry("a")) + "not json\n\n" + R"({"text":7})" + "\n" + line_of(entry("b")) + "\xff\xfe\n");
    const auto got = history::read_recent_history_at(path, 10);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "b");
    EXPECT_EQ(got[1].text, "a");
}

TEST_F(HistoryFile, CountsNonBlankLinesUpToABadOne) {
    struct Case {
        std::string body;
        std::uint64_t want;
    };
    const std::vector<Case> cases{
        {"", 0},
        {"a\n\n  \t\nb\r\nc", 3},
        {"a\nb\n\xff\nc\n", 2},
        {"not parsed either\n{}\n", 2},
    };
    for (const auto& c : cases) {
        write(c.body);
        EXPECT_EQ(history::history_entry_count_at(path), c.want);
    }
    fs::remove(path);
    EXPECT_EQ(history::history_entry_count_at(path), 0u);
}

TEST_F(HistoryFile, CountReadsOnlyTheFirst4MiB) {
    write(filler(4096, 1024) + filler(10, 100));
    EXPECT_EQ(history::history_entry_count_at(path), 4096u);
    write(filler(4095, 1024) + filler(1, 1023) + filler(10, 100));  // the 4 MiB end cuts a line
    EXPECT_EQ(history::history_entry_count_at(path), 4097u);
}

TEST_F(HistoryFile, ClearEmptiesButKeepsTheFile) {
    write(line_of(entry("a")) + "\n" + line_of(entry("b")));
    auto n = history::clear_history_at(path);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 2u);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);

    fs::remove(path);
    n = history::clear_history_at(path);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0u);
    EXPECT_FALSE(fs::exists(path));  // not created

    // A history kept elsewhere behind a link: the file it names is emptied, the link stays.
    const fs::path kept = path.parent_path() / "kept" / "history.jsonl";
    fs::create_directories(kept.parent_path());
    std::ofstream(kept) << line_of(entry("c")) << "\n";
    fs::create_symlink(kept, path);
    n = history::clear_history_at(path);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 1u);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::file_size(kept), 0u);
    fs::remove(kept);  // a link to nothing has nothing to empty, and nothing is made
    n = history::clear_history_at(path);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0u);
    EXPECT_FALSE(fs::exists(kept));

    fs::remove(path);
    fs::create_directories(path);
    n = history::clear_history_at(path);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().display(), fmt::format("could not empty {} (Is a directory)", path.string()));
}

TEST(HistoryPath, FromTheEnvironmentOrTheDataFolder) {
    zorvik::test_support::EnvGuard profile("USERPROFILE", "/home/someone");
    zorvik::test_support::EnvGuard history("ZORVIK_HISTORY", std::nullopt);
    EXPECT_EQ(history::history_path(), fs::path("/home/someone/.zorvik/history.jsonl"));
    history.set("relative/h.jsonl");
    EXPECT_EQ(history::history_path(), fs::path("relative/h.jsonl"));
    history.set("bad\xff.jsonl");
    EXPECT_EQ(history::history_path(), fs::path("/home/someone/.zorvik/history.jsonl"));
}

}  // namespace
