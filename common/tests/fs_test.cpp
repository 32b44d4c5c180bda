// Whole-file writes against hostile neighbours.
#include "zorvik/common/fs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace zorvik;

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
