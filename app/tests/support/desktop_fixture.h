#pragma once
// The test desktop fixture for tests that drive zorvik-ui as a user would: a private home and
// runtime folder, programs started with their standard error kept, and the X11 queries the
// tests ask (windows by label, their places, pictures).
#include <gtest/gtest.h>

#include "zorvik/test_support/slow.h"
#include "zorvik/test_support/stand_in.h"
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "zorvik/test_support/x11_windows.h"
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zorvik::test_desktop {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program with the shell's own minimal page, whose calls the tests know, and the program
// as users get it, with the built front end.
inline const fs::path ui_program = fs::path(ZORVIK_BINARY_DIR) / "app" / "gtk" / "zorvik-ui-minimal-page";
inline const fs::path real_program = fs::path(ZORVIK_BINARY_DIR) / "app" / "gtk" / "zorvik-ui";

inline std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How many times `needle` appears in the file at `p`, e.g. how often a page has loaded.
inline int count_in(const fs::path& p, std::string_view needle) {
    const std::string text = read_all(p);
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The live children of `parent` running the program `name` (as /proc names it).
inline std::vector<pid_t> live_children(pid_t parent, const std::string& name) {
    std::vector<pid_t> out;
    for (auto& e : fs::directory_iterator("/proc")) {
        std::string pid = e.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = read_all(e.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(" + name + ")") == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') out.push_back(std::stoi(pid));
    }
    return out;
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
        // What the shell started (its web processes, the engine) can still write there for a
        // moment after the shell is gone.
        test_support::eventually(
            [&] {
                std::error_code ec;
                fs::remove_all(dir, ec);
                return !ec;
            },
            std::chrono::seconds(5), std::chrono::milliseconds(100));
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
        // Standard output too: page console lines land there when a test asks for them.
        posix_spawn_file_actions_adddup2(&fa, 2, 1);
        EXPECT_EQ(posix_spawn(&ui.pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        started.push_back(ui);
        return ui;
    }

    // The page script tests/support/`name` after the shared prelude, with the machine's slowness
    // and `fills` ("@KEY@" and its text) filled in, written into the test's folder: its path,
    // for ZORVIK_PAGE_SCRIPT.
    std::string page_script(const std::string& name, std::map<std::string, std::string> fills = {}) {
        const fs::path support = fs::path(ZORVIK_SOURCE_DIR) / "app" / "tests" / "support";
        std::string script = read_all(support / "drive_prelude.js") + read_all(support / name);
        fills["@SLOW@"] = std::to_string(zorvik::test_support::slow_factor());
        for (const auto& [key, text] : fills)
            for (auto at = script.find(key); at != std::string::npos; at = script.find(key, at + text.size()))
                script.replace(at, key.size(), text);
        const fs::path out = dir / name;
        std::ofstream(out) << script;
        return out.string();
    }

    static std::chrono::milliseconds stretched(std::optional<std::chrono::seconds> limit,
                                               std::chrono::seconds fallback) {
        return limit ? std::chrono::milliseconds(*limit) : test_support::slow(fallback);
    }

    // A limit given is taken as it is (callers stretch their own); the default one stretches.
    bool wait_log(const Ui& ui, std::string_view needle, std::optional<std::chrono::seconds> limit = {}) {
        auto until = std::chrono::steady_clock::now() + stretched(limit, 40s);
        while (std::chrono::steady_clock::now() < until) {
            if (read_all(ui.log).find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "no \"" << needle << "\" in the log:\n" << read_all(ui.log);
        return false;
    }

    // Exit code, or nothing when it did not end within the limit.
    std::optional<int> wait_exit(pid_t pid, std::optional<std::chrono::seconds> limit = {}) {
        auto until = std::chrono::steady_clock::now() + stretched(limit, 15s);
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
        return test_support::x11_text_property(d, w, prop, type);
    }

    std::optional<std::uint32_t> wm_pid(Window w) { return test_support::x11_window_pid(d, w); }

    // The client window of process `pid` for the window labelled `label` (its role), anywhere
    // in the tree.
    std::optional<Win> find_window(pid_t pid, const std::string& label) {
        auto w = test_support::find_client_window(d, pid, label);
        if (!w) return std::nullopt;
        XWindowAttributes a{};
        XGetWindowAttributes(d, *w, &a);
        Win out;
        out.id = *w;
        Window child;
        XTranslateCoordinates(d, *w, a.root, 0, 0, &out.x, &out.y, &child);
        out.w = a.width;
        out.h = a.height;
        out.viewable = a.map_state == IsViewable;
        out.title = wm_name(*w).value_or("");
        return out;
    }

    std::optional<Win> wait_window(pid_t pid, const std::string& label, bool viewable,
                                   std::optional<std::chrono::seconds> limit = {}) {
        auto until = std::chrono::steady_clock::now() + stretched(limit, 20s);
        std::optional<Win> w;
        while (std::chrono::steady_clock::now() < until) {
            w = find_window(pid, label);
            if (w && w->viewable == viewable) return w;
            std::this_thread::sleep_for(100ms);
        }
        return w;
    }

    // Children of `pid` running the engine.
    std::vector<pid_t> engine_children(pid_t pid) { return live_children(pid, "zorvik-core"); }

    // A window's picture as RGB rows; empty when it could not be read.
    struct Picture {
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        bool operator==(const Picture&) const = default;
        // Something drawn: not one flat colour.
        bool varied() const {
            for (std::size_t i = 3; i < rgb.size(); ++i)
                if (rgb[i] != rgb[i % 3]) return true;
            return false;
        }
    };

    Picture picture(Window w) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w, &a)) return {};
        XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!img) return {};
        Picture out{a.width, a.height, std::vector<unsigned char>(static_cast<std::size_t>(a.width) * a.height * 3)};
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                auto* o = &out.rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
                o[0] = (p >> 16) & 0xFF;
                o[1] = (p >> 8) & 0xFF;
                o[2] = p & 0xFF;
            }
        XDestroyImage(img);
        return out;
    }

    static bool write_png(const Picture& pic, const fs::path& file) {
        if (pic.rgb.empty()) return false;
        fs::create_directories(file.parent_path());
        png_image pi{};
        pi.version = PNG_IMAGE_VERSION;
        pi.width = pic.w;
        pi.height = pic.h;
        pi.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&pi, file.c_str(), 0, pic.rgb.data(), 0, nullptr) != 0;
    }

    // Keeps the window's picture; true when the page drew something (not one flat colour).
    bool grab_png(Window w, const fs::path& file) {
        const Picture pic = picture(w);
        return write_png(pic, file) && pic.varied();
    }

    // The window's picture once the page has drawn and stopped drawing: the same over a few
    // looks (a page tells nothing of its last paint). Empty when it never settles.
    Picture settled_picture(Window w, std::chrono::seconds bound = 30s) {
        Picture pic;
        if (!test_support::steady(
                pic, [&] { return picture(w); }, [](const Picture& p) { return p.varied(); }, bound))
            return {};
        return pic;
    }

    // Keeps the window's picture for a look, once drawn: a page that animates never settles, and
    // its last look is kept then.
    void save_png(Window w, const fs::path& file) {
        Picture pic;
        (void)test_support::eventually([&] { return (pic = picture(w)).varied(); }, 30s, 100ms);
        (void)test_support::steady(
            pic, [&] { return picture(w); }, [](const Picture& p) { return p.varied(); }, 3s);
        EXPECT_TRUE(pic.varied()) << "the window's picture is a single colour";
        write_png(pic, file);
    }

    Display* d = nullptr;
    fs::path dir;
    std::vector<Ui> started;
};

}  // namespace zorvik::test_desktop
