// zorvik-ui against a hostile local user, page and release service, on the test desktop:
// links planted where the shell writes and reads its files (screenshot sidecars, preferences,
// logs, the update download), a huge preferences file and a FIFO in place of the probe log, a
// call carrying a lone surrogate or a NUL, and an update address that only looks local; the
// shell's own folders as links to someone else's, and asset addresses naming what no page may
// show. Nothing outside the home may change, and every call gets a reply.
#include <sys/stat.h>
#include <unistd.h>

#include "shell/json_text.h"
#include "support/desktop_fixture.h"
#include "support/update_kit.h"
#include "update/updater.h"

using namespace zorvik::test_desktop;
using zorvik::shell::test::make_tar;
using zorvik::shell::test::SigningKey;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The smallest PNG: one pixel.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

std::string sidecar_json() { return std::string(R"({"v":1,"base":")") + kPng + R"(","annotations":[]})"; }

// The UTC file stamps of the next `seconds`, as a save names its picture.
std::vector<std::string> coming_stamps(int seconds) {
    std::vector<std::string> out;
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < seconds; ++i) {
        const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(i));
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H-%M-%S", &tm);
        out.emplace_back(buf);
    }
    return out;
}

class Hardened : public Desktop {
protected:
    fs::path outside() const { return dir / "outside"; }
    fs::path victim() const { return outside() / "victim.txt"; }
    fs::path shots() const { return dir / "home" / ".zorvik" / "screenshots"; }
    fs::path local() const { return dir / "data" / "Zorvik"; }

    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(outside());
        std::ofstream(victim()) << "not yours\n";
    }

    // Every entry under the outside folder with its bytes (a FIFO or link by its kind).
    std::map<fs::path, std::string> outside_now() const {
        std::map<fs::path, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(outside())) {
            const auto st = e.symlink_status();
            out[e.path()] = fs::is_regular_file(st) ? read_all(e.path()) : fs::is_fifo(st) ? "<fifo>" : "<other>";
        }
        return out;
    }

    // Every entry at and under `root`, links not followed, with its owner, mode and bytes.
    static std::map<fs::path, std::string> tree_now(const fs::path& root) {
        std::map<fs::path, std::string> out;
        const auto add = [&](const fs::path& p) {
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) return;
            out[p] = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " " +
                     (S_ISREG(st.st_mode) ? read_all(p) : "");
        };
        add(root);
        for (const auto& e : fs::recursive_directory_iterator(root)) add(e.path());
        return out;
    }

    // A folder with a file in it, readable by all as a home folder is; given to `nobody` when
    // `theirs`. False when it could not be given away.
    static bool make_folder(const fs::path& folder, bool theirs) {
        fs::create_directories(folder);
        std::ofstream(folder / "kept.txt") << "kept\n";
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        return !theirs || (::chown((folder / "kept.txt").c_str(), kNobody, kNobody) == 0 &&
                           ::chown(folder.c_str(), kNobody, kNobody) == 0);
    }

    static constexpr uid_t kNobody = 65534;

    Ui start_with(const std::string& script, std::map<std::string, std::string> fills,
                  std::map<std::string, std::string> env = {}) {
        env["ZORVIK_PAGE_SCRIPT"] = page_script(script, std::move(fills));
        env["ZORVIK_PAGE_CONSOLE"] = "1";
        env["ZORVIK_SOUNDS"] = "off";
        env["ZORVIK_MODEL"] = (dir / "no-model.bin").string();
        return start({"--minimised"}, env, real_program);
    }

    std::chrono::seconds limit() const {
        return std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(90s));
    }

    void stop(const Ui& ui) {
        kill(ui.pid, SIGTERM);
        EXPECT_EQ(wait_exit(ui.pid, std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(20s))),
                  0);
    }
};

TEST_F(Hardened, AHostilePagesCallsAreAnsweredAndNoLinkIsFollowed) {
    // A screenshot whose sidecar is a link to someone's file, links waiting at the names the
    // next saves will take, and links in place of the preferences and the engine's log.
    fs::create_directories(shots());
    const fs::path picture = shots() / "2026-01-01T00-00-00.png";
    std::ofstream(picture, std::ios::binary) << zorvik::base64_decode(kPng).value_or("");
    std::ofstream(outside() / "theirs.json") << sidecar_json();
    fs::create_symlink(outside() / "theirs.json", shots() / "2026-01-01T00-00-00.json");
    for (const std::string& stamp : coming_stamps(240)) fs::create_symlink(victim(), shots() / (stamp + ".json"));
    fs::create_directories(local());
    std::ofstream(outside() / "prefs.json")
        << R"({"hud_position":"top-left","menubar_position":"left","theme":"light"})";
    const bool someone_else = ::geteuid() == 0 && ::chown((outside() / "prefs.json").c_str(), 65534, 65534) == 0;
    fs::create_symlink(outside() / "prefs.json", local() / "ui-prefs.json");
    fs::create_symlink(victim(), local() / "core.log");
    const auto before = outside_now();

    auto ui = start_with("hardened_drive.js",
                         {{"@REOPEN@", picture.string()}, {"@PNG@", kPng}, {"@SIDECAR@", sidecar_json()}});
    ASSERT_TRUE(wait_log(ui, "hardened-script: done", limit()));
    const std::string log = read_all(ui.log);
    EXPECT_EQ(log.find("NO REPLY"), std::string::npos) << log;
    EXPECT_NE(log.find("hardened-script: surrogate error capture_reopen refused: the call holds text that is not "
                       "valid Unicode (a lone surrogate)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("hardened-script: nul error invalid argument \"path\" for command capture_reopen: the path "
                       "holds a NUL character"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("hardened-script: reopen error no sidecar for " + picture.string()), std::string::npos) << log;
    EXPECT_NE(log.find("2026-01-01T00-00-00.json): it is a link"), std::string::npos) << log;
    EXPECT_NE(log.find("hardened-script: save ok"), std::string::npos) << log;
    if (someone_else) {
        EXPECT_NE(log.find(R"(hardened-script: prefs ok {"hud_position":"bottom-center")"), std::string::npos) << log;
    }
    stop(ui);

    EXPECT_EQ(outside_now(), before) << "a file outside the home changed";
    for (const auto& e : fs::directory_iterator(shots())) {
        if (e.path().extension() == ".json") { EXPECT_TRUE(fs::is_symlink(e.symlink_status())) << e.path(); }
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(local() / "core.log")));
}

TEST_F(Hardened, AHugePreferencesFileAndAFifoLogHoldNothingAndLogsArePrivate) {
    fs::create_directories(local());
    std::ofstream(local() / "ui-prefs.json") << "{";
    fs::resize_file(local() / "ui-prefs.json", std::uintmax_t{1} << 30);
    fs::create_directories(dir / "run" / "zorvik");
    ASSERT_EQ(::mkfifo((dir / "run" / "zorvik" / "zorvik-hud-probe.log").c_str(), 0600), 0);
    fs::create_directories(shots());

    auto ui = start_with("hardened_drive.js",
                         {{"@REOPEN@", (shots() / "none.png").string()}, {"@PNG@", kPng}, {"@SIDECAR@", "{}"}});
    ASSERT_TRUE(wait_log(ui, "hardened-script: done", limit()));
    const std::string log = read_all(ui.log);
    EXPECT_NE(log.find(R"(hardened-script: prefs ok {"hud_position":"bottom-center")"), std::string::npos) << log;
    stop(ui);

    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "run" / "zorvik" / "zorvik-hud-probe.log")));
    EXPECT_EQ(fs::file_size(local() / "ui-prefs.json"), std::uintmax_t{1} << 30) << "the user's file was replaced";
    ASSERT_TRUE(fs::exists(local() / "core.log"));
    EXPECT_EQ(fs::status(local() / "core.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(local()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The peak resident memory of a running process, in MiB; -1 when it cannot be read.
long peak_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

// A 3 GiB autostart entry is read no further than a desktop entry's bound: the shell starts
// small, and takes the entry for none, as one it cannot read. On the first run the default
// writes its own entry over it; once the first run is done it is left as it is, and off.
TEST_F(Hardened, AHugeAutostartEntryIsReadAsNoneWithoutBeingLoaded) {
    const fs::path entry = dir / "config" / "autostart" / "zorvik-ui.desktop";
    const fs::path first_run = local() / "first-run";  // written by the first run
    constexpr std::uintmax_t kHuge = std::uintmax_t{3} << 30;
    fs::create_directories(shots());
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first run" : "a later run");
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << "[Desktop Entry]\nExec=/opt/other/zorvik-ui --minimised\n";
        fs::resize_file(entry, kHuge);
        auto ui = start_with("hardened_drive.js",
                             {{"@REOPEN@", (shots() / "none.png").string()}, {"@PNG@", kPng}, {"@SIDECAR@", "{}"}});
        ASSERT_TRUE(wait_log(ui, "hardened-script: done", limit()));
        const long peak = peak_mib(ui.pid);
        const std::string log = read_all(ui.log);
        const std::string ours =
            zorvik::shell::json_quoted("\"" + fs::canonical(real_program).string() + "\" --minimised");
        const std::string current = "\"current\":" + ours + "}";
        if (first) {
            EXPECT_NE(log.find(R"(hardened-script: autostart ok {"enabled":true,"registered":)" + ours + "," + current),
                      std::string::npos)
                << log;
        } else {
            EXPECT_NE(log.find(R"(hardened-script: autostart ok {"enabled":false,"registered":"",)" + current),
                      std::string::npos)
                << log;
        }
        stop(ui);
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, 1024) << "the entry was loaded";
        EXPECT_TRUE(fs::exists(first_run));
        if (first) {
            EXPECT_LT(fs::file_size(entry), 4096u) << "the first-run default did not write its entry";
        } else {
            EXPECT_EQ(fs::file_size(entry), kHuge) << "the user's entry was replaced";
        }
    }
}

// The data folder and the runtime folder as links. To a folder of another user: nothing there
// is written, created or chmod-ed, and the shell says why and runs on. To the user's own folder
// elsewhere: it is used through the link, which stays a link.
TEST_F(Hardened, TheShellsFoldersAreUsedThroughALinkOnlyToTheUsersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    struct Case {
        const char* what;
        fs::path link;
        bool theirs;
    };
    const Case cases[] = {
        {"data folder", local(), true},
        {"data folder", local(), false},
        {"runtime folder", dir / "run" / "zorvik", true},
        {"runtime folder", dir / "run" / "zorvik", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.theirs ? " to another user's" : " to the user's own"));
        const fs::path target = dir / ("target-" + std::to_string(n++));
        ASSERT_TRUE(make_folder(target, c.theirs));
        fs::remove_all(local());
        fs::remove_all(dir / "run" / "zorvik");
        fs::create_directories(c.link.parent_path());
        fs::create_symlink(target, c.link);
        const auto before = tree_now(target);

        auto ui = start_with("hardened_files_drive.js", {{"@ASSETS@", "[]"}});
        ASSERT_TRUE(wait_log(ui, "files-script: done", limit()));
        const std::string refused =
            "the " + std::string(c.what) + " " + c.link.string() + " is left alone (it belongs to another user)";
        const bool data = c.link == local();
        if (c.theirs) {
            EXPECT_TRUE(wait_log(ui, refused)) << "the shell does not say why";
            if (data) {
                EXPECT_TRUE(wait_log(ui, "files-script: prefs error could not use the folder " + c.link.string()));
            }
        } else {
            EXPECT_EQ(read_all(ui.log).find("is left alone"), std::string::npos) << read_all(ui.log);
        }
        if (!c.theirs || !data) { EXPECT_TRUE(wait_log(ui, R"(files-script: prefs ok {"hud_position")")); }
        stop(ui);

        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.link)));
        if (c.theirs) {
            EXPECT_EQ(tree_now(target), before) << "another user's folder changed";
        } else if (data) {
            EXPECT_NE(read_all(target / "ui-prefs.json").find("\"light\""), std::string::npos);
            EXPECT_TRUE(fs::exists(target / "first-run"));
            EXPECT_TRUE(fs::exists(target / "core.log"));
        } else {
            EXPECT_NE(read_all(target / "zorvik-hud-probe.log").find("hud: window"), std::string::npos);
        }
    }
}

// Asset addresses a page might ask for: a huge file, another user's, a FIFO and a link out of the
// scope are refused (the page's image fails) and the shell answers the next call at once; the
// user's own small pictures, one of them through a link inside the scope, load.
TEST_F(Hardened, AnAssetIsServedOnlyWhenItIsTheUsersOwnSmallPictureInTheScope) {
    const fs::path z = dir / "home" / ".zorvik";
    fs::create_directories(z / "icons");
    const std::string png = zorvik::base64_decode(kPng).value_or("");
    std::ofstream(z / "icons" / "mine.png", std::ios::binary) << png;
    fs::create_symlink(z / "icons" / "mine.png", z / "linked.png");
    // A picture a decoder would show, with a gigabyte of holes after its end.
    std::ofstream(z / "huge.png", std::ios::binary) << png;
    fs::resize_file(z / "huge.png", std::uintmax_t{1} << 30);
    std::ofstream(z / "theirs.png", std::ios::binary) << png;
    const bool someone_else = ::geteuid() == 0 && ::chown((z / "theirs.png").c_str(), kNobody, kNobody) == 0;
    ASSERT_EQ(::mkfifo((z / "fifo.png").c_str(), 0600), 0);
    std::ofstream(outside() / "mine.png", std::ios::binary) << png;
    fs::create_symlink(outside() / "mine.png", z / "out.png");

    struct Case {
        const char* name;
        fs::path path;
        bool loads;
    };
    std::vector<Case> cases = {
        {"huge", z / "huge.png", false},          {"fifo", z / "fifo.png", false},    {"out", z / "out.png", false},
        {"mine", z / "icons" / "mine.png", true}, {"linked", z / "linked.png", true},
    };
    if (someone_else) cases.insert(cases.begin() + 1, {"theirs", z / "theirs.png", false});
    std::string list = "[";
    for (const auto& c : cases)
        list += (list.size() > 1 ? "," : "") +
                ("[\"" + std::string(c.name) + "\"," + zorvik::shell::json_quoted(c.path.string()) + "]");
    list += "]";

    auto ui = start_with("hardened_files_drive.js", {{"@ASSETS@", list}});
    ASSERT_TRUE(wait_log(ui, "files-script: done", limit()));
    const std::string log = read_all(ui.log);
    for (const auto& c : cases) {
        const std::string name = c.name;
        EXPECT_NE(log.find("files-script: asset " + name + (c.loads ? " loaded 1x1" : " refused")), std::string::npos)
            << name << "\n"
            << log;
        EXPECT_NE(log.find("files-script: after " + name + " ok"), std::string::npos) << name << "\n" << log;
    }
    stop(ui);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(z / "fifo.png")));
}

class HardenedUpdates : public Hardened {
protected:
    SigningKey key;
    std::string document, package;
    zorvik::test_support::StandIn service{[this](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/release/latest.json") return zorvik::test_support::reply(res, 200, document);
        if (req.path == "/zorvik.tar") return res.set_content(package, "application/x-tar");
        res.status = 404;
    }};
    fs::path install_dir;

    void SetUp() override {
        Hardened::SetUp();
        if (IsSkipped()) return;
        install_dir = dir / "install";
        fs::create_directories(install_dir);
        fs::copy_file(real_program, install_dir / "zorvik-ui");
        package = make_tar({{"zorvik-ui", read_all(ZORVIK_REPORTING_UI), '0', 0755}});
    }

    void offer(const std::string& url) {
        document = zorvik::shell::test::release_json("0.9.1", "Faster start", url,
                                                     key.sign(package, "timestamp:1\tversion:0.9.1"),
                                                     zorvik::shell::update::build_platform());
    }

    std::string run_update() {
        auto ui = start({},
                        {{"ZORVIK_PAGE_SCRIPT", page_script("updates_drive.js", {{"@RESTART@", "0"}})},
                         {"ZORVIK_PAGE_CONSOLE", "1"},
                         {"ZORVIK_UPDATE_ENDPOINT", service.base() + "/release/latest.json"},
                         {"ZORVIK_UPDATE_PUBKEY", key.public_config()}},
                        install_dir / "zorvik-ui");
        EXPECT_TRUE(wait_log(ui, "updates-script: done", limit()));
        const std::string log = read_all(ui.log);
        stop(ui);
        return log;
    }
};

TEST_F(HardenedUpdates, AnAddressThatOnlyLooksLocalIsRefused) {
    offer("http://127.0.0.1:1@127.0.0.2:" + std::to_string(service.port()) + "/zorvik.tar");
    const std::string before = read_all(install_dir / "zorvik-ui");
    const std::string log = run_update();
    EXPECT_NE(log.find("is not an https address"), std::string::npos) << log;
    EXPECT_EQ(read_all(install_dir / "zorvik-ui"), before);
    for (const auto& r : service.requests()) EXPECT_NE(r.path, "/zorvik.tar");
}

TEST_F(HardenedUpdates, ALinkPlantedAtTheDownloadIsNotWrittenThrough) {
    offer(service.base() + "/zorvik.tar");
    const fs::path updates = dir / "home" / ".zorvik" / "updates";
    fs::create_directories(updates);
    fs::permissions(updates, fs::perms::owner_all);
    const std::string name = "zorvik-0.9.1-" + std::string(zorvik::shell::update::build_platform()) + ".tar.part";
    fs::create_symlink(victim(), updates / name);
    const auto before = outside_now();
    const std::string log = run_update();
    EXPECT_NE(log.find("updates-script: button Install 0.9.1"), std::string::npos) << log;
    EXPECT_NE(log.find("Installed. The new version runs from the next start"), std::string::npos) << log;
    EXPECT_EQ(read_all(install_dir / "zorvik-ui"), read_all(ZORVIK_REPORTING_UI));
    EXPECT_EQ(outside_now(), before) << "the download was written through the link";
}

}  // namespace
