// Whole-file writes against hostile neighbours.
#include "zorvik/common/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zorvik;

namespace {

template <typename T>
Status status_of(const Result<T>& r) {
    if (r) return {};
    return std::unexpected(r.error());
}

}  // namespace

// Hostile neighbours: a planted link at the old fixed temporary name, a settings file that is a
// link kept by a dotfile manager, leftovers of a killed run, a backup taken while saving.
TEST(Fs, AtomicWriteNeverWritesThroughPlantedLinksAndKeepsUserLinks) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("zorvik-fs-links-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "dotfiles");
    const auto victim = dir / "victim.txt";
    { std::ofstream(victim) << "not yours"; }
    fs::create_symlink(victim, dir / "config.toml.tmp");
    const auto real = dir / "dotfiles" / "config.toml";
    { std::ofstream(real) << "old"; }
    fs::create_symlink(real, dir / "config.toml");

    ASSERT_TRUE(write_file_atomic(dir / "config.toml", "token = \"secret\"\n"));
    EXPECT_EQ(*read_file(victim), "not yours");
    EXPECT_TRUE(fs::is_symlink(dir / "config.toml"));
    EXPECT_EQ(*read_file(real), "token = \"secret\"\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    { std::ofstream(dir / "dotfiles" / "config.toml.tmp-abc123") << "half"; }
    remove_leftover_temps(dir / "config.toml");
    EXPECT_FALSE(fs::exists(dir / "dotfiles" / "config.toml.tmp-abc123"));
    EXPECT_TRUE(fs::exists(dir / "config.toml.tmp")) << "only our own siblings go";

    ASSERT_TRUE(keep_aside(real, dir / "kept"));
    ASSERT_TRUE(write_file_atomic(real, "new"));
    EXPECT_EQ(*read_file(dir / "kept"), "token = \"secret\"\n");
    EXPECT_EQ(*read_file(real), "new");

    ASSERT_TRUE(make_private_dir(dir / "data" / ".zorvik"));
    EXPECT_EQ(fs::status(dir / "data" / ".zorvik").permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(dir);
}

// A save that cannot take the place of its target says why, not "Success".
TEST(Fs, AFailedReplaceGivesTheRealError) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("zorvik-fs-replace-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "config.toml" / "inside");
    const auto r = write_file_atomic(dir / "config.toml", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Is a directory");
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "config.toml");
    fs::remove_all(dir);
}

// An in-place rewrite keeps the file (its inode, so open readers and hard links see the new text)
// and leaves nothing of a longer old text behind; a missing folder is the system's reason.
TEST(Fs, InPlaceWriteTruncatesTheSameFile) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("zorvik-fs-inplace-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto file = dir / "transcript.md";
    { std::ofstream(file) << "# A much longer old heading\n\nold body\n"; }
    fs::create_hard_link(file, dir / "other-name.md");

    ASSERT_TRUE(write_file_in_place(file, "# New\n"));
    EXPECT_EQ(*read_file(file), "# New\n");
    EXPECT_EQ(*read_file(dir / "other-name.md"), "# New\n");

    const auto r = write_file_in_place(dir / "missing" / "x.md", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "No such file or directory");
    fs::remove_all(dir);
}

// What stands in a file's place decides: a FIFO is refused without waiting for a writer, a
// link is never written through in place, a link to nothing or a folder is never replaced,
// and a bound refuses a larger file unread.
TEST(Fs, HostileFilesInAFilesPlaceAreRefused) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("zorvik-fs-hostile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto victim = dir / "victim.txt";
    { std::ofstream(victim) << "not yours"; }
    fs::create_symlink(victim, dir / "link.md");
    fs::create_symlink(dir / "missing", dir / "dangling.toml");
    fs::create_symlink(fifo, dir / "to-fifo.toml");

    struct Case {
        const char* name;
        Status got;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a FIFO read", status_of(read_file(fifo)), "not a regular file"},
        {"a link to a FIFO read", status_of(read_file(dir / "to-fifo.toml")), "not a regular file"},
        {"a FIFO opened for appending", status_of(open_regular_file(fifo, "ab")), "not a regular file"},
        {"a link appended to without following",
         status_of(open_regular_file(dir / "link.md", "ab", ReadOptions{.follow_links = false})), "it is a link"},
        {"a link rewritten in place", write_file_in_place(dir / "link.md", "x"), "it is a link"},
        {"a FIFO rewritten in place", write_file_in_place(fifo, "x"), "not a regular file"},
        {"a link to nothing replaced", write_file_atomic(dir / "dangling.toml", "x"), "it is a link to nothing"},
        {"a link to a FIFO replaced", write_file_atomic(dir / "to-fifo.toml", "x"), "not a regular file"},
        {"a folder checked", check_replaceable_file(dir / "folder"), "Is a directory"},
        {"a file over the bound", status_of(read_file(victim, ReadOptions{.max_bytes = 4})),
         "it is 9 bytes, over the limit of 4"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.got) << c.name;
        EXPECT_EQ(c.got.error().display(), c.why) << c.name;
    }
    EXPECT_EQ(*read_file(victim), "not yours");
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(refuse_nul_in_path(std::string("/a/ok.mp4\0.txt", 14)).error().display(),
              "the path holds a NUL character");
    fs::remove_all(dir);
}
