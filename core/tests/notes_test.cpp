// The notes store: path checks, front matter, saving, listing and clearing.
#include "history/notes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "fake_recycle.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/time.h"
#include "zorvik/test_support/env.h"

using namespace zorvik;
namespace fs = std::filesystem;

namespace {

// "/" and `n` copies of `c` and ".md".
std::string long_path(std::size_t n, char c) {
    std::string p(1, '/');
    p.append(n, c);
    p.append(".md");
    return p;
}

class Notes : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path();
        dir = root / "notes";
        fs::create_directories(dir);
    }
    fs::path write(const fs::path& p, std::string_view body) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << body;
        return p;
    }
    zorvik::test_support::TempDir tmp{"notes"};
    fs::path root, dir;
};

TEST_F(Notes, PathsFromOutsideAreCheckedBeforeAnythingIsRead) {
    write(dir / "a.md", "x");
    write(dir / "UPPER.MD", "x");
    write(dir / "sub" / "deep.md", "x");
    write(root / "outside.md", "secret");
    fs::create_directories(dir / "folder.md");
    fs::create_symlink(root / "outside.md", dir / "link.md");
    const std::string d = dir.string();
    struct Case {
        std::string path;
        std::string refusal;  // "" when accepted
    };
    const Case cases[] = {
        {"   ", "no path given"},
        {"notes/a.md", "notes/a.md is not an absolute path"},
        {d + "/a.txt", d + "/a.txt is not a .md note"},
        {d + "/noext", d + "/noext is not a .md note"},
        {d + "/missing.md", d + "/missing.md (No such file or directory)"},
        {d + "/../outside.md", d + "/../outside.md is outside the notes directory"},
        {d + "/link.md", d + "/link.md is outside the notes directory"},
        {d + "/folder.md", d + "/folder.md is not a file"},
        {d + "/a.md", ""},
        {d + "/UPPER.MD", ""},
        {d + "/sub/../a.md", ""},
        {d + "/sub/deep.md", ""},
        {long_path(1021, 'x'), "that path is implausibly long for a note"},
    };
    for (const auto& c : cases) {
        auto r = history::check_note_path(dir, c.path);
        if (c.refusal.empty()) {
            EXPECT_TRUE(r) << c.path << ": " << r.error().display();
        } else if (c.refusal.ends_with("(No such file or directory)")) {
            ASSERT_FALSE(r) << c.path;
            EXPECT_EQ(r.error().display(), std::string("cannot open ").append(c.refusal));
        } else {
            ASSERT_FALSE(r) << c.path;
            EXPECT_EQ(r.error().display(), c.refusal);
        }
    }
    // 1024 characters pass the length test (and then fail for being absent).
    const std::string at_limit = long_path(1020, 'y');
    EXPECT_TRUE(history::check_note_path(dir, at_limit).error().display().starts_with("cannot open "));
    auto no_dir = history::check_note_path(root / "nowhere", d + "/a.md");
    EXPECT_TRUE(no_dir.error().display().starts_with("no notes directory at " + (root / "nowhere").string() + " ("));
    // Every command goes through the check.
    EXPECT_EQ(history::load_note(dir, d + "/../outside.md").error().display(),
              d + "/../outside.md is outside the notes directory");
    EXPECT_EQ(history::save_note(dir, d + "/link.md", "overwrite").error().display(),
              d + "/link.md is outside the notes directory");
    EXPECT_EQ(*read_file(root / "outside.md"), "secret");
    platform::fake::FakeRecycler bin(root / "bin");
    EXPECT_FALSE(history::recycle_note(bin, dir, d + "/link.md"));
    EXPECT_TRUE(fs::exists(root / "outside.md"));
}

TEST_F(Notes, FrontMatterAndTimeTexts) {
    struct Case {
        std::string file;
        std::string text;
        std::string at;
        std::string body;
        double audio;
        std::uint64_t chunks;
    };
    const Case cases[] = {
        {"2026-03-01T09-15-02-3.md", "hello", "2026-03-01T09:15:02Z", "hello", 0, 0},
        {"n.md", "---\nrecorded: 2026-01-02T03-04-05Z\naudio_seconds: 12.5\nchunks: +7\n---\n\n  body\n",
         "2026-01-02T03:04:05Z", "body", 12.5, 7},
        {"n.md", "---\r\nrecorded: a\nrecorded: 2026-01-02T03-04-05\naudio_seconds: x\nchunks: -1\n---\nb",
         "2026-01-02T03:04:05Z", "b", 0, 0},
        {"n.md", "---\nrecorded: x\nno closing line\n", "n", "---\nrecorded: x\nno closing line", 0, 0},
        {"n.md", "---\n---\nbody", "n", "---\n---\nbody", 0, 0},
        {"n.md", "---\naudio_seconds: 1\naudio_seconds: 2.25\nchunks: 99999999999999999999\n-----\nrest", "n", "rest",
         2.25, 0},
    };
    for (const auto& c : cases) {
        const events::NoteEntry e = history::read_note_file(write(dir / c.file, c.text), history::kNoteTextLimit);
        EXPECT_EQ(e.at, c.at) << c.text;
        EXPECT_EQ(e.text, c.body) << c.text;
        EXPECT_EQ(e.audio_secs, c.audio) << c.text;
        EXPECT_EQ(e.chunks, c.chunks) << c.text;
        EXPECT_EQ(e.path, (dir / c.file).string());
    }
    EXPECT_EQ(history::note_time_text(" 2026-03-01T09-15-02ZZ "), "2026-03-01T09:15:02Z");
    EXPECT_EQ(history::note_time_text("2026-03-01T09-15-02.123"), "2026-03-01T09:15:02Z");
    EXPECT_EQ(history::note_time_text("yesterday"), "yesterday");
}

TEST_F(Notes, SavingNeverTakesOverAnotherNote) {
    auto first = history::save_note(dir, std::nullopt, "  first note \n\n");
    ASSERT_TRUE(first) << first.error().display();
    const std::string stamp = first->path.substr(dir.string().size() + 1, 19);
    EXPECT_EQ(*read_file(first->path), "---\nrecorded: " + stamp + "Z\nsource: scratchpad\n---\n\n  first note\n");
    EXPECT_EQ(first->text, "first note");
    EXPECT_EQ(first->at, history::note_time_text(stamp));
    // The user's text: the owner's alone, in a folder of the owner's alone.
    EXPECT_EQ(fs::status(first->path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

    // Names already taken in this second (by anyone) are skipped, never overwritten.
    const auto now = std::chrono::system_clock::now();
    for (auto t : {now, now + std::chrono::seconds(1)}) {
        const std::string s = utc_file_stamp(t);
        if (!fs::exists(dir / (s + ".md"))) write(dir / (s + ".md"), "someone else's");
        write(dir / (s + "-1.md"), "someone else's");
    }
    auto second = history::save_note(dir, std::nullopt, "second");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->path.ends_with("-2.md")) << second->path;
    for (int ahead = 0; ahead < 5; ++ahead) {  // a slow machine may cross a second or two
        const std::string s = utc_file_stamp(now + std::chrono::seconds(ahead));
        if (!fs::exists(dir / (s + ".md"))) write(dir / (s + ".md"), "x");
        for (int i = 1; i <= 99; ++i)
            if (!fs::exists(dir / fmt::format("{}-{}.md", s, i))) write(dir / fmt::format("{}-{}.md", s, i), "x");
    }
    auto full = history::save_note(dir, std::nullopt, "third");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().display(), "too many notes were created in the same second");
    EXPECT_EQ(*read_file(dir / (utc_file_stamp(now) + "-1.md")), "someone else's");

    // An edit keeps the front matter written by another note writer.
    const fs::path hf =
        write(dir / "hf.md", "---\nrecorded: 2026-01-01T00-00-00Z\naudio_seconds: 3\nvad: on\n---\n\nold\n");
    auto edited = history::save_note(dir, hf.string(), "new body");
    ASSERT_TRUE(edited);
    EXPECT_EQ(*read_file(hf), "---\nrecorded: 2026-01-01T00-00-00Z\naudio_seconds: 3\nvad: on\n---\n\nnew body\n");
    EXPECT_FALSE(fs::exists(dir / "hf.md.tmp"));
    EXPECT_EQ(edited->audio_secs, 3.0);

    // A link planted where the temporary file goes is replaced, never written through.
    write(root / "victim.txt", "untouched");
    fs::create_symlink(root / "victim.txt", dir / "hf.md.tmp");
    ASSERT_TRUE(history::save_note(dir, hf.string(), "again"));
    EXPECT_EQ(*read_file(root / "victim.txt"), "untouched");
    EXPECT_TRUE(read_file(hf)->ends_with("\n\nagain\n"));

    EXPECT_EQ(history::save_note(dir, std::string("  "), "x").error().display(), "no path given");
    EXPECT_EQ(history::save_note(dir, hf.string(), std::string(history::kNoteTextLimit + 1, 'a')).error().display(),
              "that note is longer than 200000 characters");
    EXPECT_TRUE(history::save_note(dir, hf.string(), std::string(history::kNoteTextLimit, 'a')));
}

TEST_F(Notes, ListingCountsNamesNewestFirst) {
    write(dir / "2026-01-01T00-00-01.md", std::string(history::kNoteListLimit, 'a'));
    write(dir / "2026-01-01T00-00-02.md", std::string(history::kNoteListLimit + 1, 'b'));
    write(dir / "2026-01-01T00-00-03.MD", "c");
    fs::create_directories(dir / "2026-01-01T00-00-04.md");  // counted, never listed
    write(dir / "other.txt", "x");
    EXPECT_EQ(history::count_notes(dir), 4u);
    const auto listed = history::list_notes(dir, 3);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);  // the newest name failed the check but took its place
    EXPECT_EQ((*listed)[0].text, "c");
    EXPECT_EQ((*listed)[1].text.size(), history::kNoteListLimit);
    EXPECT_TRUE((*listed)[1].truncated);
    const auto all = history::list_notes(dir, 10);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_FALSE((*all)[2].truncated);
    const auto none = history::list_notes(root / "none", 10);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(history::count_notes(root / "none"), 0u);
}

// A folder that cannot be listed is an error naming it, never a folder without notes: a file in
// its place stands for one the user may not read (root reads through any mode).
TEST_F(Notes, AFolderThatCannotBeListedIsAnError) {
    const fs::path blocked = write(root / "blocked", "not a folder");
    const std::string why = "cannot read " + blocked.string() + " (Not a directory)";
    platform::fake::FakeRecycler bin(root / "bin");
    const auto listed = history::list_notes(blocked, 10);
    const auto counted = history::count_notes(blocked);
    const auto named = history::note_names(blocked);
    const auto cleared = history::clear_notes(bin, blocked);
    ASSERT_FALSE(listed || counted || named || cleared);
    for (const Error& e : {listed.error(), counted.error(), named.error(), cleared.error()})
        EXPECT_EQ(e.display(), why);
    EXPECT_FALSE(history::save_note(blocked, std::nullopt, "x"));
    EXPECT_FALSE(history::write_new_note(blocked, [](std::string_view) { return std::string("x"); }));
}

// What a save killed between writing its temporary file and renaming it leaves beside a note.
TEST_F(Notes, LeftoverTemporariesOfSavesAreRemoved) {
    write(dir / "a.md", "kept");
    write(dir / "a.md.tmp-k1ll3d", "half a save");
    write(dir / "gone.MD.tmp-x", "a new note's half save");
    write(dir / "b.md.tmp", "no suffix: not ours");
    write(dir / "c.txt.tmp-x", "not a note's");
    write(root / "victim", "not yours");
    fs::create_symlink(root / "victim", dir / "d.md.tmp-link");
    history::remove_leftover_note_temps(dir);
    EXPECT_FALSE(fs::exists(dir / "a.md.tmp-k1ll3d"));
    EXPECT_FALSE(fs::exists(dir / "gone.MD.tmp-x"));
    for (const char* kept : {"a.md", "b.md.tmp", "c.txt.tmp-x"}) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(dir / "d.md.tmp-link"));
    EXPECT_EQ(*read_file(root / "victim"), "not yours");
    history::remove_leftover_note_temps(root / "none");  // no folder: nothing to do
}

TEST_F(Notes, ClearingMovesEveryNoteAndReportsRefusals) {
    write(dir / "a.md", "a");
    write(dir / "b.md", "b");
    fs::create_directories(dir / "c.md");
    write(dir / "keep.txt", "k");
    platform::fake::FakeRecycler bin(root / "bin");
    const history::ClearNotesSummary s = history::clear_notes(bin, dir).value();
    EXPECT_EQ(s.moved_count, 2u);
    EXPECT_EQ(s.recycled_count, 2u);
    EXPECT_EQ(s.failed_count, 1u);
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_EQ(s.errors[0], (dir / "c.md").string() + " is not a file");
    EXPECT_TRUE(fs::exists(root / "bin" / "a.md"));
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));

    write(dir / "d.md", "d");
    bin.refuse = true;
    const history::ClearNotesSummary refused = history::clear_notes(bin, dir).value();
    EXPECT_EQ(refused.moved_count, 0u);
    EXPECT_EQ(refused.failed_count, 2u);
    EXPECT_TRUE(fs::exists(dir / "d.md"));
    const history::ClearNotesSummary none = history::clear_notes(bin, root / "none").value();
    EXPECT_EQ(none.moved_count + none.failed_count, 0u);
}

}  // namespace
