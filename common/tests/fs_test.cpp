// Whole-file writes against hostile neighbours.
#include "zorvik/common/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

namespace {

namespace fs = std::filesystem;

// A scratch folder; "another user" is nobody (65534), which the tests, run as root, can make.
struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& name)
        : dir(fs::temp_directory_path() / ("zorvik-fs-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    fs::path file(const std::string& name, const std::string& text) const {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

constexpr uid_t kNobody = 65534;

bool give_away(const fs::path& p) { return ::lchown(p.c_str(), kNobody, kNobody) == 0 && ::geteuid() != kNobody; }

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

uid_t owner_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_uid;
}

}  // namespace

// Private data: links to this user's own files and folders are followed (and kept on writing);
// another user's file, folder or link target, a FIFO and a device are refused with the reason,
// before anything is read or written.
TEST(FilePolicies, PrivateDataFollowsOwnLinksAndRefusesOthersFifosAndDevices) {
    Scratch s("private");
    const auto theirs = s.file("theirs/notes.md", "their note");
    const auto their_file = s.file("their-file.toml", "theirs = 1");
    if (!give_away(s.dir / "theirs") || !give_away(theirs) || !give_away(their_file))
        GTEST_SKIP() << "cannot give files to another user here (not root)";
    const auto mine = s.file("dotfiles/config.toml", "mine = 1");
    fs::create_directories(s.dir / "data");
    fs::create_symlink(mine, s.dir / "data" / "config.toml");
    fs::create_symlink(s.dir / "dotfiles", s.dir / "data" / "moved");
    fs::create_symlink(their_file, s.dir / "data" / "linked-theirs.toml");
    fs::create_symlink(s.dir / "theirs", s.dir / "data" / "notes");
    ASSERT_EQ(::mkfifo((s.dir / "data" / "fifo").c_str(), 0600), 0);
    const mode_t their_folder_mode = mode_of(s.dir / "theirs");

    const auto bound = private_file(1 << 20);
    EXPECT_EQ(*read_file(s.dir / "data" / "config.toml", bound), "mine = 1");
    EXPECT_EQ(*read_file(s.dir / "data" / "moved" / "config.toml", bound), "mine = 1");
    ASSERT_TRUE(write_file_atomic(s.dir / "data" / "config.toml", "mine = 2", private_write()));
    EXPECT_TRUE(fs::is_symlink(s.dir / "data" / "config.toml"));
    EXPECT_EQ(*read_file(mine), "mine = 2");
    EXPECT_EQ(mode_of(mine), 0600u);

    struct Case {
        const char* name;
        Status got;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"another user's file", status_of(read_file(their_file, bound)), "it belongs to another user"},
        {"a link to another user's file", status_of(read_file(s.dir / "data" / "linked-theirs.toml", bound)),
         "it belongs to another user"},
        {"a file in a linked folder of another user",
         status_of(read_file(s.dir / "data" / "notes" / "notes.md", bound)), "it belongs to another user"},
        {"a FIFO", status_of(read_file(s.dir / "data" / "fifo", bound)), "not a regular file"},
        {"a device", status_of(read_file("/dev/zero", bound)), "not a regular file"},
        {"a write over another user's file", write_file_atomic(s.dir / "data" / "linked-theirs.toml", "x"),
         "it belongs to another user"},
        {"a new file in another user's folder", write_file_atomic(s.dir / "data" / "notes" / "new.md", "x"),
         "its folder belongs to another user"},
        {"an export in another user's folder", status_of(create_exclusive_file(s.dir / "data" / "notes" / "e.md")),
         "its folder belongs to another user"},
        {"a log through a link", status_of(open_private_log(s.dir / "data" / "config.toml", false)), "it is a link"},
        {"a log that is a FIFO", status_of(open_private_log(s.dir / "data" / "fifo", false)), "not a regular file"},
        {"another user's folder made private", make_private_dir(s.dir / "data" / "notes"),
         "it belongs to another user"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.got) << c.name;
        EXPECT_EQ(c.got.error().display(), c.why) << c.name;
    }
    // Nothing of theirs was changed, chmod-ed or added to.
    EXPECT_EQ(*read_file(their_file), "theirs = 1");
    EXPECT_EQ(*read_file(theirs), "their note");
    EXPECT_EQ(mode_of(s.dir / "theirs"), their_folder_mode);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir / "theirs"), fs::directory_iterator()), 1);
    EXPECT_EQ(owner_of(s.dir / "theirs"), kNobody);
}

// The size is judged on the open descriptor, before a byte is read.
TEST(FilePolicies, TheBoundIsCheckedBeforeReading) {
    Scratch s("bound");
    const auto big = s.dir / "big.key";
    { std::ofstream f(big, std::ios::binary); }
    fs::resize_file(big, std::uintmax_t{4} << 30);  // sparse: 4 GiB that are never read
    const auto r = read_file(big, private_file(32));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "it is 4294967296 bytes, over the limit of 32");
}

// Named by the user: another user's regular file is read; it is written only when the user's own,
// and a refused write leaves it as it was. A shared file keeps its permissions.
TEST(FilePolicies, NamedByTheUserIsReadWhoeverOwnsItAndWrittenOnlyWhenOwn) {
    Scratch s("named");
    const auto team = s.file("team/dictionary.txt", "Kubernetes\n");
    const auto mine = s.file("mine/dictionary.txt", "Zorvik\n");
    fs::permissions(mine, static_cast<fs::perms>(0644));
    if (!give_away(s.dir / "team") || !give_away(team)) GTEST_SKIP() << "cannot give files to another user here";
    EXPECT_EQ(*read_file(team, named_file(1 << 20)), "Kubernetes\n");
    EXPECT_FALSE(read_file(team, private_file(1 << 20)));
    const auto w = write_file_atomic(team, "changed", named_write());
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().display(), "it belongs to another user");
    EXPECT_EQ(*read_file(team), "Kubernetes\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir / "team"), fs::directory_iterator()), 1);

    ASSERT_TRUE(write_file_atomic(mine, "Zorvik\nGTK\n", named_write()));
    EXPECT_EQ(*read_file(mine), "Zorvik\nGTK\n");
    EXPECT_EQ(mode_of(mine), 0644u);
    EXPECT_FALSE(read_file(s.dir / "missing.txt", named_file(10)));
}

// Folders: new ones are 0700, an own one loses the others' access, an own linked one is kept
// as the user made it; the advisory lock is exclusive between holders.
TEST(FilePolicies, PrivateFoldersAndTheLock) {
    Scratch s("dirs");
    ASSERT_TRUE(make_private_dir(s.dir / "a" / "b"));
    EXPECT_EQ(mode_of(s.dir / "a" / "b"), 0700u);
    fs::create_directories(s.dir / "open");
    fs::permissions(s.dir / "open", static_cast<fs::perms>(0755));
    ASSERT_TRUE(make_private_dir(s.dir / "open"));
    EXPECT_EQ(mode_of(s.dir / "open"), 0700u);
    fs::create_directories(s.dir / "bigdisk" / "recordings");
    fs::permissions(s.dir / "bigdisk" / "recordings", static_cast<fs::perms>(0750));
    fs::create_symlink(s.dir / "bigdisk" / "recordings", s.dir / "a" / "recordings");
    ASSERT_TRUE(make_private_dir(s.dir / "a" / "recordings"));
    EXPECT_TRUE(fs::is_symlink(s.dir / "a" / "recordings"));
    ASSERT_TRUE(check_own_dir(s.dir / "a" / "recordings"));
    if (::geteuid() == 0) {
        // Nothing is made inside another user's folder, here reached through a link.
        fs::create_directories(s.dir / "theirs");
        ASSERT_EQ(::chown((s.dir / "theirs").c_str(), 65534, 65534), 0);
        fs::create_symlink(s.dir / "theirs", s.dir / "a" / "data");
        const Status refused = make_private_dir(s.dir / "a" / "data" / "updates");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), (s.dir / "a" / "data").string() + " belongs to another user");
        EXPECT_TRUE(fs::is_empty(s.dir / "theirs"));
    }

    auto first = lock_file(s.dir / "a" / "engine.lock", 0);
    ASSERT_TRUE(first);
    const auto second = lock_file(s.dir / "a" / "engine.lock", 50);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().display(), "another process holds it");
    *first = FileLock();
    EXPECT_TRUE(lock_file(s.dir / "a" / "engine.lock", 0));
}

// A new file that cannot be written whole is not left behind.
TEST(FilePolicies, ANewFileThatFailsIsRemoved) {
    Scratch s("new");
    auto f = create_exclusive_file(s.dir / "export.md");
    ASSERT_TRUE(f);
    EXPECT_EQ(mode_of(s.dir / "export.md"), 0600u);
    ASSERT_TRUE(finish_new_file(std::move(*f), s.dir / "export.md", "hello"));
    EXPECT_EQ(*read_file(s.dir / "export.md"), "hello");
    EXPECT_FALSE(create_exclusive_file(s.dir / "export.md")) << "never over what is there";
    // /dev/full fails every write: the file the stream stood for is removed.
    File full(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(full);
    const auto placeholder = s.file("half.md", "");
    const auto r = finish_new_file(std::move(full), placeholder, std::string(1 << 16, 'x'));
    ASSERT_FALSE(r);
    EXPECT_FALSE(fs::exists(placeholder));
}

// A new file is judged by its own name in the user's own folder: a link planted there is named
// as the cause, wherever it points (another user's folder, say).
TEST(FilePolicies, ALinkAtANewFilesNameIsNamedAsTheCause) {
    Scratch s("newlink");
    const auto theirs = s.file("theirs/note.md", "theirs\n");
    give_away(theirs);  // another user's when this runs as root
    give_away(s.dir / "theirs");
    fs::create_directories(s.dir / "mine");
    const std::vector<std::pair<const char*, std::function<Status(const fs::path&)>>> openers = {
        {"create_exclusive_file", [](const fs::path& p) { return status_of(create_exclusive_file(p)); }},
        {"open_private_output", [](const fs::path& p) { return status_of(open_private_output(p)); }},
        {"lock_file", [](const fs::path& p) { return status_of(lock_file(p, 0)); }},
        {"open_private_log", [](const fs::path& p) { return status_of(open_private_log(p, false)); }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        const fs::path at = s.dir / "mine" / name;
        fs::create_symlink(theirs, at);
        const Status r = open(at);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "it is a link");
    }
    EXPECT_EQ(*read_file(theirs), "theirs\n");
    const auto plain = s.file("mine/plain.md", "kept\n");
    const auto taken = create_exclusive_file(plain);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().display(), "something is already there");
}

// A folder the user names is made with the usual permissions and left as the user keeps it;
// nothing is made inside another user's folder.
TEST(FilePolicies, NamedFoldersAreMadeOnlyInTheUsersOwn) {
    Scratch s("nameddir");
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(make_named_dir(s.dir / "models" / "sub"));
    EXPECT_EQ(mode_of(s.dir / "models" / "sub"), 0755u);
    fs::permissions(s.dir / "models", static_cast<fs::perms>(0775));
    ASSERT_TRUE(make_named_dir(s.dir / "models"));
    EXPECT_EQ(mode_of(s.dir / "models"), 0775u) << "an existing folder is left as it is";
    ::umask(mask);
    const auto file = s.file("models/model.bin", "x");
    const Status not_dir = make_named_dir(file);
    ASSERT_FALSE(not_dir);
    EXPECT_EQ(not_dir.error().display(), "Not a directory");
    if (::geteuid() != 0) GTEST_SKIP() << "cannot give a folder to another user here";
    fs::create_directories(s.dir / "shared");
    ASSERT_TRUE(give_away(s.dir / "shared"));
    const Status refused = make_named_dir(s.dir / "shared" / "models");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), (s.dir / "shared").string() + " belongs to another user");
    EXPECT_TRUE(fs::is_empty(s.dir / "shared"));
    const Status folder = check_own_folder_for(s.dir / "shared" / "model.bin.part");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().display(), "its folder belongs to another user");
    EXPECT_TRUE(check_own_folder_for(s.dir / "models" / "model.bin.part"));
}
