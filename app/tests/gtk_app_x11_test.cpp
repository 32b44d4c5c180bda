// zorvik-ui driven as a user would, on the test desktop (Xvfb with openbox): its windows and
// their places, a page that calls commands and receives engine events, --minimised, the single
// instance, a missing engine, and an exit that leaves no engine behind. The main window's picture
// is kept under build/.../artefacts.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The program with the shell's own minimal page, whose calls the tests know, and the program
// as users get it, with the built front end.
const fs::path ui_program = fs::path(ZORVIK_BINARY_DIR) / "app" / "gtk" / "zorvik-ui-minimal-page";
const fs::path real_program = fs::path(ZORVIK_BINARY_DIR) / "app" / "gtk" / "zorvik-ui";

std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One history line, oldest first, one a minute; two of them hold the word "needle".
std::string fmt_entry(int i) {
    std::ostringstream at;
    at << "2026-12-" << (10 + i / 1440) << "T" << std::setw(2) << std::setfill('0') << (i / 60) % 24 << ":"
       << std::setw(2) << std::setfill('0') << i % 60 << ":00Z";
    const std::string text =
        (i == 4990 || i == 4995) ? "find the needle here" : "dictation number " + std::to_string(i);
    return R"({"at":")" + at.str() + R"(","text":")" + text + R"(","route":"rules","app":"code","audio_ms":)" +
           std::to_string(1000 + i % 7 * 300) + R"(,"total_ms":)" + std::to_string(200 + i % 5 * 40) + "}";
}

struct Ui {
    pid_t pid = -1;
    fs::path log;
};

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
        d = XOpenDisplay(nullptr);
        if (!d) GTEST_SKIP() << "cannot open the display";
        // A window that goes away between two queries must not end the test (and leave the
        // programs it started running).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        dir = fs::temp_directory_path() / ("gtk-app-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        for (const char* sub : {"home", "run", "data", "config", "cache"}) fs::create_directories(dir / sub);
        fs::permissions(dir / "run", fs::perms::owner_all);
    }
    void TearDown() override {
        for (auto& u : started)
            if (u.pid > 0 && kill(u.pid, 0) == 0) {
                kill(u.pid, SIGKILL);
                waitpid(u.pid, nullptr, 0);
            }
        if (d) XCloseDisplay(d);
        fs::remove_all(dir);
    }

    Ui start(std::vector<std::string> args, std::map<std::string, std::string> extra = {},
             fs::path program = ui_program) {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string s = *e;
            auto eq = s.find('=');
            if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
        }
        env["HOME"] = (dir / "home").string();
        env["XDG_RUNTIME_DIR"] = (dir / "run").string();
        env["XDG_DATA_HOME"] = (dir / "data").string();
        env["XDG_CONFIG_HOME"] = (dir / "config").string();
        env["XDG_CACHE_HOME"] = (dir / "cache").string();
        env.erase("LOCALAPPDATA");
        env["ZORVIK_CORE_EXE"] = ZORVIK_REAL_CORE;
        for (auto& [k, v] : extra) env[k] = v;
        std::vector<std::string> envs;
        for (auto& [k, v] : env) envs.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& s : envs) envp.push_back(s.data());
        envp.push_back(nullptr);
        args.insert(args.begin(), program.string());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Ui ui;
        ui.log = dir / ("ui-" + std::to_string(started.size()) + ".log");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, ui.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(posix_spawn(&ui.pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        started.push_back(ui);
        return ui;
    }

    bool wait_log(const Ui& ui, std::string_view needle, std::chrono::seconds limit = 40s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (read_all(ui.log).find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no \"" << needle << "\" in the log:\n" << read_all(ui.log);
        return false;
    }

    // Exit code, or nothing when it did not end within the limit.
    std::optional<int> wait_exit(pid_t pid, std::chrono::seconds limit = 15s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                for (auto& u : started)
                    if (u.pid == pid) u.pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    struct Win {
        Window id = 0;
        int x = 0, y = 0, w = 0, h = 0;
        bool viewable = false;
        std::string title;
    };

    std::optional<std::string> wm_name(Window w, const char* prop = "_NET_WM_NAME", const char* type = "UTF8_STRING") {
        Atom utf8 = XInternAtom(d, type, False), name = XInternAtom(d, prop, False);
        Atom actual;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, name, 0, 256, False, utf8, &actual, &format, &n, &after, &data) == Success &&
            data) {
            std::string s(reinterpret_cast<char*>(data), n);
            XFree(data);
            return s;
        }
        return std::nullopt;
    }

    std::optional<std::uint32_t> wm_pid(Window w) {
        Atom prop = XInternAtom(d, "_NET_WM_PID", False);
        Atom actual;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, prop, 0, 1, False, XA_CARDINAL, &actual, &format, &n, &after, &data) == Success &&
            data && n == 1) {
            auto v = static_cast<std::uint32_t>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
            return v;
        }
        if (data) XFree(data);
        return std::nullopt;
    }

    // The client window of process `pid` for the window labelled `label` (its role), anywhere
    // in the tree.
    std::optional<Win> find_window(pid_t pid, const std::string& label) {
        std::vector<Window> todo{DefaultRootWindow(d)};
        while (!todo.empty()) {
            Window w = todo.back();
            todo.pop_back();
            if (wm_name(w, "WM_WINDOW_ROLE", "STRING") == label && wm_pid(w) == static_cast<std::uint32_t>(pid)) {
                XWindowAttributes a{};
                XGetWindowAttributes(d, w, &a);
                Win out;
                out.id = w;
                Window child;
                XTranslateCoordinates(d, w, a.root, 0, 0, &out.x, &out.y, &child);
                out.w = a.width;
                out.h = a.height;
                out.viewable = a.map_state == IsViewable;
                out.title = wm_name(w).value_or("");
                return out;
            }
            Window root, parent, *kids = nullptr;
            unsigned n = 0;
            if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
                for (unsigned i = 0; i < n; ++i) todo.push_back(kids[i]);
                if (kids) XFree(kids);
            }
        }
        return std::nullopt;
    }

    std::optional<Win> wait_window(pid_t pid, const std::string& label, bool viewable,
                                   std::chrono::seconds limit = 20s) {
        auto until = std::chrono::steady_clock::now() + limit;
        std::optional<Win> w;
        while (std::chrono::steady_clock::now() < until) {
            w = find_window(pid, label);
            if (w && w->viewable == viewable) return w;
            std::this_thread::sleep_for(100ms);
        }
        return w;
    }

    // Children of `pid` running the engine.
    std::vector<pid_t> engine_children(pid_t pid) {
        std::vector<pid_t> out;
        for (auto& e : fs::directory_iterator("/proc")) {
            std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = read_all(e.path() / "stat");
            auto close = stat.rfind(')');
            if (close == std::string::npos || stat.find("(zorvik-core)") == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state;
            pid_t ppid;
            rest >> state >> ppid;
            if (ppid == pid && state != 'Z') out.push_back(std::stoi(name));
        }
        return out;
    }

    // Keeps the window's picture; true when the page drew something (not one flat colour).
    bool grab_png(Window w, const fs::path& file) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w, &a)) return false;
        XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!img) return false;
        std::vector<unsigned char> rgb(static_cast<std::size_t>(a.width) * a.height * 3);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                auto* o = &rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
                o[0] = (p >> 16) & 0xFF;
                o[1] = (p >> 8) & 0xFF;
                o[2] = p & 0xFF;
            }
        XDestroyImage(img);
        fs::create_directories(file.parent_path());
        png_image pi{};
        pi.version = PNG_IMAGE_VERSION;
        pi.width = a.width;
        pi.height = a.height;
        pi.format = PNG_FORMAT_RGB;
        if (!png_image_write_to_file(&pi, file.c_str(), 0, rgb.data(), 0, nullptr)) return false;
        bool varied = false;
        for (std::size_t i = 3; i < rgb.size() && !varied; ++i) varied = rgb[i] != rgb[i % 3];
        return varied;
    }

    void save_png(Window w, const fs::path& file) {
        auto until = std::chrono::steady_clock::now() + 30s;
        while (!grab_png(w, file) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(250ms);
        std::this_thread::sleep_for(1s);  // let the first paint finish
        EXPECT_TRUE(grab_png(w, file)) << "the main window's picture is a single colour";
    }

    Display* d = nullptr;
    fs::path dir;
    std::vector<Ui> started;
};

}  // namespace

TEST_F(Desktop, StartsItsWindowsPagesAndEngineAndLeavesNoEngineBehind) {
    auto ui = start({}, {{"ZORVIK_CORE_PROBE", ""}});
    for (const char* line : {"page: main loaded", "page: hud loaded", "page: menubar loaded"}) wait_log(ui, line);
    // Pages call commands; plug-in commands follow each window's grants.
    wait_log(ui, "page: main version 0.9.0");
    wait_log(ui, "page: hud version refused: plugin:app|version not allowed");
    // Engine events reach the pages, and the self-test drives the engine.
    wait_log(ui, "core probe: PASS core reached ready");
    wait_log(ui, "core probe: PASS ping answered");
    wait_log(ui, "page: hud event pong");
    wait_log(ui, "page: main event pong");

    auto main = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->title, "Zorvik");
    EXPECT_EQ(main->w, 900);
    EXPECT_EQ(main->h, 640);
    auto hud = find_window(ui.pid, "hud");
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->title, "Zorvik HUD");
    EXPECT_FALSE(hud->viewable);
    EXPECT_EQ(hud->w, 364);
    EXPECT_EQ(hud->h, 132);
    int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    EXPECT_EQ(hud->x, (sw - 364) / 2);
    EXPECT_EQ(hud->y, sh - (132 + 110));
    auto bar = find_window(ui.pid, "menubar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title, "Zorvik Bar");
    EXPECT_EQ(bar->w, 18);
    EXPECT_EQ(bar->h, 76);
    EXPECT_FALSE(bar->viewable);
    wait_log(ui, "hud: window 0x");
    wait_log(ui, "menubar: window 0x");

    save_png(main->id, fs::path(ZORVIK_BINARY_DIR) / "artefacts" / "main-window-minimal-page.png");

    auto engines = engine_children(ui.pid);
    ASSERT_EQ(engines.size(), 1u);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
    EXPECT_NE(kill(engines[0], 0), 0) << "the engine outlived the application";
}

TEST_F(Desktop, MinimisedStartStaysHiddenAndASecondStartBringsItForward) {
    auto ui = start({"--minimised"});
    wait_log(ui, "page: main loaded");
    auto main = wait_window(ui.pid, "main", false);
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->viewable);

    auto quiet = start({"--minimised"});
    EXPECT_EQ(wait_exit(quiet.pid), 0);
    wait_log(ui, "single-instance: second launch refused, argv=[\"" + ui_program.string() + "\", \"--minimised\"]");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(find_window(ui.pid, "main")->viewable);

    auto second = start({});
    EXPECT_EQ(wait_exit(second.pid), 0);
    wait_log(ui, "single-instance: second launch refused, argv=[\"" + ui_program.string() + "\"]");
    auto shown = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->viewable);
    EXPECT_TRUE(engine_children(second.pid).empty());

    // Minimised, it comes back the same way.
    XIconifyWindow(d, shown->id, DefaultScreen(d));
    XFlush(d);
    ASSERT_TRUE(wait_window(ui.pid, "main", false));
    auto third = start({});
    EXPECT_EQ(wait_exit(third.pid), 0);
    auto again = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->viewable);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

// Without a runtime folder the shell's instance socket lives in the temporary folder, where
// anyone may create its folder first: one of another user, with a socket listening in it, is
// refused, hears nothing, and the shell starts on its own.
TEST_F(Desktop, AnInstanceFolderOfAnotherUserIsRefusedAndTheShellStarts) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's folder needs root";
    const fs::path tmp = dir / "tmp";
    const fs::path planted = tmp / ("zorvik-ui-" + std::to_string(::getuid()));
    fs::create_directories(planted);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = (planted / "sock").string();
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    for (const fs::path& p : {planted, fs::path(sock)}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ::chmod(planted.c_str(), 0777);

    auto ui = start({}, {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.string()}});
    wait_log(ui, "single-instance: " + planted.string() + " belongs to another user — starting without it");
    wait_log(ui, "page: main loaded");
    EXPECT_EQ(kill(ui.pid, 0), 0) << "the shell did not start";
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the planted socket heard the shell";
    EXPECT_EQ(errno, EAGAIN);
    ::close(listener);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

TEST_F(Desktop, AMissingEngineIsReportedToThePagesAndTheApplicationRuns) {
    // A copy of the program away from the build tree, where no engine lies beside it.
    fs::create_directories(dir / "bin");
    fs::copy_file(ui_program, dir / "bin" / "zorvik-ui");
    auto ui = start({}, {{"ZORVIK_CORE_EXE", (dir / "no-such-engine").string()}}, dir / "bin" / "zorvik-ui");
    wait_log(ui, "core: ");
    wait_log(ui, "page: main engine failed");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(kill(ui.pid, 0), 0) << "the application ended";
    auto main = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(main);
    // Closing the main window ends the application.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = main->id;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, main->id, False, NoEventMask, &e);
    XFlush(d);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

TEST_F(Desktop, TheProgramUsersGetShowsItsBundleAndTheHudReportsWhatItShows) {
    auto ui = start({}, {}, real_program);
    // The heads-up display's page reports the state it shows once it is up.
    wait_log(ui, "hud rendered: ");
    auto main = wait_window(ui.pid, "main", true);
    ASSERT_TRUE(main);
    save_png(main->id, fs::path(ZORVIK_BINARY_DIR) / "artefacts" / "main-window.png");
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

TEST_F(Desktop, SelfTestsStartByTheirSwitches) {
    auto ui = start({}, {{"ZORVIK_HUD_HOLD", ""},
                         {"ZORVIK_HUD_PROBE", "1"},
                         {"ZORVIK_CAPTURE_PROBE", "1"},
                         {"ZORVIK_RECPILL_PROBE", "shy"},
                         {"ZORVIK_TOOLBAR_PROBE", "0"}});
    wait_log(ui, "hud held: visible=");
    wait_log(ui, "hud held: asked the page to open the mode row");
    wait_log(ui, "hud held: foreground 0x");
    wait_log(ui, "capture probe: FAIL \u2014 no capture window (see stderr for the reason)");
    wait_log(ui, "recpill probe: FAIL \u2014 no recording bar to look at");
    const std::string log = read_all(ui.log);
    EXPECT_EQ(log.find("hud probe:"), std::string::npos) << "the hold runs instead of the focus test";
    EXPECT_EQ(log.find("toolbar probe:"), std::string::npos) << "a switch set to 0 is off";
    auto hud = find_window(ui.pid, "hud");
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->viewable);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}

// The Library tab inside the program users get, against the real engine, with a long history: its
// rows appear, a search narrows them, a note cut in the list is read whole, and clearing moves the
// history file to the trash. How fast the rows appear is measured by bench/library_open.sh.
TEST_F(Desktop, TheLibraryListsALongHistorySearchesReadsANoteAndClearsToTheTrash) {
    const fs::path data = dir / "home" / ".zorvik";
    fs::create_directories(data / "notes");
    {
        std::ofstream h(data / "history.jsonl");
        for (int i = 0; i < 5000; ++i) h << fmt_entry(i) << '\n';
    }
    {
        std::ofstream n(data / "notes" / "2026-12-14T09-00-00.md");
        n << "---\nrecorded: 2026-12-14T09:00:00Z\naudio_seconds: 41\nchunks: 3\n---\n"
          << std::string(5000, 'x') << " END-OF-NOTE\n";
    }
    auto ui = start({}, {{"ZORVIK_LIBRARY_PROBE", "1"}}, real_program);
    ASSERT_TRUE(wait_log(ui, "library probe: first rows painted ", 90s));
    EXPECT_NE(read_all(ui.log).find("(101 rows;"), std::string::npos) << read_all(ui.log);
    wait_log(ui, "library probe: scrolled to ");
    wait_log(ui, "library probe: search \"needle\" narrowed 101 rows to 2");
    wait_log(ui, "library probe: note opened: 5012 characters, ending \" END-OF-NOTE\"");
    wait_log(ui, "library probe: cleared: Cleared 5000 dictations from the history.");
    wait_log(ui, "library probe: done");
    const std::string log = read_all(ui.log);
    EXPECT_EQ(log.find("library probe: FAIL"), std::string::npos) << log;
    EXPECT_EQ(read_all(data / "history.jsonl"), "");
    const std::string trashed = read_all(dir / "data" / "Trash" / "files" / "history.jsonl");
    EXPECT_EQ(std::count(trashed.begin(), trashed.end(), '\n'), 5000);
    kill(ui.pid, SIGTERM);
    EXPECT_EQ(wait_exit(ui.pid), 0);
}
