// The freedesktop.org trash: where a file goes, the record that restores it, and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "zorvik/common/fs.h"
#include "zorvik/platform/recycle.h"
#include "zorvik/test_support/env.h"

namespace fs = std::filesystem;
using zorvik::platform::system_recycler;

namespace {

std::string slurp(const fs::path& p) { return zorvik::read_file(p).value_or(std::string()); }

// The original path a .trashinfo names, decoded; "" when the record is not valid.
std::string trashinfo_path(const std::string& text) {
    static const std::regex shape(
        "^\\[Trash Info\\]\nPath=([^\n]+)\nDeletionDate=\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\n$");
    std::smatch m;
    if (!std::regex_match(text, m, shape)) return {};
    std::string out;
    const std::string enc = m[1];
    for (std::size_t i = 0; i < enc.size(); ++i) {
        if (enc[i] == '%' && i + 2 < enc.size()) {
            out += static_cast<char>(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (std::isalnum(static_cast<unsigned char>(enc[i])) || std::strchr("-._~/!$&'()*+,;=:@", enc[i])) {
            out += enc[i];
        } else {
            return {};  // a byte that should have been escaped
        }
    }
    return out;
}

class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir / "notes");
        env.set("XDG_DATA_HOME", (dir / "data").string());
    }
    void TearDown() override { fs::remove_all(dir); }
    zorvik::test_support::TempDir tmp{"trash"};
    fs::path note(const std::string& name, const std::string& body) {
        std::ofstream(dir / "notes" / name) << body;
        return dir / "notes" / name;
    }
    zorvik::test_support::EnvScope env;
    fs::path dir;
};

TEST_F(Trash, HomeTrashKeepsARecordThatRestoresTheFileAndNeverReusesAName) {
    const std::string name = "2026-03-01 09 15%\u00e9.md";
    const fs::path first = note(name, "first");
    auto r = system_recycler()->recycle(first);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(*r);
    EXPECT_FALSE(fs::exists(first));
    const fs::path trash = dir / "data" / "Trash";
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(slurp(trash / "files" / name), "first");
    const std::string info = slurp(trash / "info" / (name + ".trashinfo"));
    EXPECT_NE(info.find("Path=" + (dir / "notes").string() + "/2026-03-01%2009%2015%25%C3%A9.md\n"), std::string::npos)
        << info;
    EXPECT_EQ(trashinfo_path(info), first.string()) << info;

    // The same name again gets a name of its own; neither trashed file is replaced.
    note(name, "second");
    ASSERT_TRUE(system_recycler()->recycle(first));
    EXPECT_EQ(slurp(trash / "files" / name), "first");
    EXPECT_EQ(slurp(trash / "files" / (name + ".2")), "second");
    EXPECT_EQ(trashinfo_path(slurp(trash / "info" / (name + ".2.trashinfo"))), first.string());

    // An orphan in files/ (no record) still holds its name.
    std::ofstream(trash / "files" / "orphan.md") << "old";
    const fs::path orphan = note("orphan.md", "new");
    ASSERT_TRUE(system_recycler()->recycle(orphan));
    EXPECT_EQ(slurp(trash / "files" / "orphan.md"), "old");
    EXPECT_EQ(slurp(trash / "files" / "orphan.md.2"), "new");
    EXPECT_FALSE(fs::exists(trash / "info" / "orphan.md.trashinfo"));

    // Restoring as a desktop does: the record's path takes the file back.
    fs::rename(trash / "files" / name, trashinfo_path(info));
    EXPECT_EQ(slurp(first), "first");
}

TEST_F(Trash, AnUnusableTrashRefusesAndLeavesTheFile) {
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "Trash") << "not a folder";
    const fs::path file = note("keep.md", "body");
    auto r = system_recycler()->recycle(file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              file.string() +
                  " cannot be moved to the Recycle Bin from where it is (a network location, or a drive whose Recycle "
                  "Bin is switched off), so it has been left alone \u2014 deleting it would have been permanent");
    EXPECT_EQ(slurp(file), "body");

    auto missing = system_recycler()->recycle(dir / "notes" / "gone.md");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().display().starts_with("the shell could not delete ")) << missing.error().display();
}

TEST_F(Trash, AFileOnAnotherVolumeGoesToThatVolumesTrash) {
    struct stat shm {
    }, tmp{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable volume at /dev/shm";
    const std::string unique = "zorvik-trash-" + std::to_string(getpid());
    const fs::path folder = fs::path("/dev/shm") / unique;
    fs::create_directories(folder);
    std::ofstream(folder / "note.md") << "elsewhere";
    auto r = system_recycler()->recycle(folder / "note.md");
    ASSERT_TRUE(r) << r.error().display();
    // The volume's own trash, with the path written relative to the volume.
    const fs::path trash = fs::path("/dev/shm") / (".Trash-" + std::to_string(getuid()));
    fs::path stored = trash / "files" / "note.md";
    fs::path record = trash / "info" / "note.md.trashinfo";
    for (int n = 2; slurp(stored) != "elsewhere" && n < 50; ++n) {  // other runs may share the volume
        stored = trash / "files" / ("note.md." + std::to_string(n));
        record = trash / "info" / ("note.md." + std::to_string(n) + ".trashinfo");
    }
    EXPECT_EQ(slurp(stored), "elsewhere");
    EXPECT_EQ(trashinfo_path(slurp(record)), unique + "/note.md");
    EXPECT_FALSE(fs::exists(dir / "data" / "Trash"));
    fs::remove(stored);
    fs::remove(record);
    fs::remove_all(folder);
}

TEST_F(Trash, GioListsAndRestoresWhatWasTrashed) {
    if (std::system("gio trash --list >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio cannot read the trash here";
    const fs::path file = note("restore me.md", "back");
    ASSERT_TRUE(system_recycler()->recycle(file));
    const fs::path listing = dir / "listing.txt";
    ASSERT_EQ(std::system(("gio trash --list > '" + listing.string() + "'").c_str()), 0);
    EXPECT_NE(slurp(listing).find(file.string()), std::string::npos) << slurp(listing);
    ASSERT_EQ(std::system("gio trash --restore 'trash:///restore%20me.md'"), 0);
    EXPECT_EQ(slurp(file), "back");
}

}  // namespace
