// The overlays of zorvik-ui as users get them, timed and weighed. Run by bench/overlays.sh on the
// test display; it stands between the shell and the real engine, so that the moment an event
// leaves the engine is known:
//
//   overlay_driver ZORVIK_UI ZORVIK_CORE   starts zorvik-ui with this program as its engine
//   overlay_driver --ipc                   (the engine side, as zorvik-ui starts it) runs the
//                                          real engine and adds to its output the lines the
//                                          driver sends over $OVERLAY_BENCH_SOCKET
//
// It prints: engine `state` event -> the display's page reporting it drew that state
// (`hud_rendered`), p50/p99 over 200 changes; `toolbar` open event -> toolbar window mapped, the
// first (which creates the window) and p50 of the later ones; the toolbar chord (a tap of the
// dictation chord in a free session of the real engine, sent "free_toggle" as the shell would)
// from the tap's release to the window mapped; then, after every window has been shown once
// (the main window with each of its pages, the display, the edge bar, the toolbar, the tip, the
// dictionary window, the scratchpad, the three popups, the pick overlay, the capture window and
// a short recording's selector and pill) and the shell has idled 5 s, the resident memory of its
// process tree, process by process (RSS and PSS), the engine left out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (Status, None).
#include "zorvik/test_support/x11_windows.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// --- the engine side ---------------------------------------------------------------------------

// Copies whole lines from `from` to `to`; copies that share `to` take turns by lines. A line
// that `divert` takes is not copied.
void pump_lines(int from, std::mutex& mu, int to = 1, const std::function<bool(const std::string&)>& divert = nullptr) {
    std::string pending;
    char buf[4096];
    for (ssize_t n; (n = read(from, buf, sizeof buf)) > 0;) {
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl + 1);
            pending.erase(0, nl + 1);
            if (divert && divert(line.substr(0, nl))) continue;
            std::lock_guard l(mu);
            if (write(to, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
        }
    }
    if (to != 1) close(to);
}

// The real engine between the shell and this driver: it answers the pages as it would for a
// user, and the driver's lines join its output.
int run_engine() {
    const char* path = std::getenv("OVERLAY_BENCH_SOCKET");
    const char* core = std::getenv("OVERLAY_BENCH_CORE");
    if (!path || !core) return 2;
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path, sizeof a.sun_path - 1);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 2;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return 2;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string prog = core, ipc = "--ipc";
    char* argv[] = {prog.data(), ipc.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, core, &fa, nullptr, argv, environ) != 0) return 2;
    close(in[0]);
    close(out[1]);
    static std::mutex in_mu, out_mu;
    std::thread([w = in[1]] { pump_lines(0, in_mu, w); }).detach();
    // The driver's lines that start with '>' are commands for the engine, as the shell sends them.
    std::thread([s, w = in[1]] {
        pump_lines(s, out_mu, 1, [w](const std::string& line) {
            if (line.empty() || line[0] != '>') return false;
            std::lock_guard l(in_mu);
            const std::string cmd = line.substr(1) + "\n";
            return write(w, cmd.data(), cmd.size()) == static_cast<ssize_t>(cmd.size());
        });
    }).detach();
    pump_lines(out[0], out_mu);
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 1;
}

// --- the driver side ---------------------------------------------------------------------------

// Lines of the shell's standard error with the moment each was read.
class LineLog {
public:
    void start(int fd) {
        std::thread([this, fd] {
            std::string pending;
            char buf[4096];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
                const auto now = Clock::now();
                pending.append(buf, static_cast<std::size_t>(n));
                std::lock_guard l(mu_);
                for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                    lines_.push_back({now, pending.substr(0, nl)});
                    pending.erase(0, nl + 1);
                }
                cv_.notify_all();
            }
        }).detach();
    }
    // The moment of the first line from index `from` on that contains `needle`.
    std::optional<Clock::time_point> wait(std::size_t from, const std::string& needle, std::chrono::seconds limit) {
        std::unique_lock l(mu_);
        const auto until = Clock::now() + limit;
        for (std::size_t i = from;;) {
            for (; i < lines_.size(); ++i)
                if (lines_[i].second.find(needle) != std::string::npos) return lines_[i].first;
            if (cv_.wait_until(l, until) == std::cv_status::timeout && i == lines_.size()) return std::nullopt;
        }
    }
    std::size_t size() {
        std::lock_guard l(mu_);
        return lines_.size();
    }
    std::string tail(std::size_t n) {
        std::lock_guard l(mu_);
        std::string out;
        for (std::size_t i = lines_.size() > n ? lines_.size() - n : 0; i < lines_.size(); ++i)
            out += "  " + lines_[i].second + "\n";
        return out;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::pair<Clock::time_point, std::string>> lines_;
};

bool viewable(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Waits, polling each millisecond, until the window labelled `label` is (or is not) viewable.
std::optional<Clock::time_point> wait_viewable(Display* d, pid_t pid, const std::string& label, bool want,
                                               std::chrono::seconds limit, std::map<std::string, Window>& known) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (!known.count(label))
            if (auto w = zorvik::test_support::find_client_window(d, pid, label)) known[label] = *w;
        if (known.count(label) && viewable(d, known[label]) == want) return Clock::now();
        std::this_thread::sleep_for(known.count(label) ? 1ms : 5ms);
    }
    return std::nullopt;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProcMemory {
    pid_t pid;
    std::string name;
    long rss_kb = 0, pss_kb = 0, anon_kb = 0;
};

long field_kb(const std::string& text, const std::string& key) {
    auto at = text.find(key);
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + key.size());
}

// `root` and its descendants, without `skip` and its own.
std::vector<ProcMemory> tree_memory(pid_t root, pid_t skip = 0) {
    std::map<pid_t, std::vector<pid_t>> children;
    std::map<pid_t, std::string> names;
    for (auto& e : fs::directory_iterator("/proc")) {
        const std::string n = e.path().filename();
        if (n.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_all(e.path() / "stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        const pid_t pid = std::atoi(n.c_str());
        children[ppid].push_back(pid);
        names[pid] = stat.substr(open + 1, close - open - 1);
    }
    std::vector<ProcMemory> out;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        if (p == skip) continue;
        ProcMemory m{p, names[p]};
        // The engine (this program as its stand-in, and the real one below it) is not weighed.
        if (m.name == "overlay_driver") continue;
        const std::string status = read_all("/proc/" + std::to_string(p) + "/status");
        m.rss_kb = field_kb(status, "VmRSS:");
        m.anon_kb = field_kb(status, "RssAnon:");
        m.pss_kb = field_kb(read_all("/proc/" + std::to_string(p) + "/smaps_rollup"), "Pss:");
        out.push_back(m);
        for (pid_t c : children[p]) todo.push_back(c);
    }
    return out;
}

// Main-window script: a "bench_open" event from the engine asks the page to run a command, as
// the page's own button would.
constexpr const char* kPageScript = R"js((() => {
  const hook = setInterval(() => {
    if (!window.__zorvik_event || window.__bench_hooked) return;
    window.__bench_hooked = true;
    clearInterval(hook);
    const inner = window.__zorvik_event;
    window.__zorvik_event = (name, payload) => {
      if (name === "core://event" && payload && payload.type === "bench_open")
        window.webkit.messageHandlers.zorvik.postMessage({ id: 900000001, cmd: payload.cmd, args: payload.args || {} });
      if (name === "core://event" && payload && payload.type === "bench_tabs") {
        const tabs = [...document.querySelectorAll("nav.tabs button")];
        tabs.concat(tabs.slice(0, 1)).forEach((b, i) => setTimeout(() => b.click(), 700 * i));
      }
      return inner(name, payload);
    };
  }, 50);
})();)js";

int run_driver(const fs::path& ui, const fs::path& core) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "overlays: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    char tmpl[] = "/tmp/overlay-bench.XXXXXX";
    const fs::path work = mkdtemp(tmpl);
    for (const char* sub : {"home", "run", "data", "config", "cache"}) fs::create_directories(work / sub);
    fs::permissions(work / "run", fs::perms::owner_all);
    std::ofstream(work / "page.js") << kPageScript;

    const fs::path sock = work / "engine.sock";
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, sock.c_str(), sizeof a.sun_path - 1);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0) {
        std::fprintf(stderr, "overlays: cannot listen on %s\n", sock.c_str());
        return 1;
    }

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (auto eq = s.find('='); eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    env["HOME"] = (work / "home").string();
    env["XDG_RUNTIME_DIR"] = (work / "run").string();
    env["XDG_DATA_HOME"] = (work / "data").string();
    env["XDG_CONFIG_HOME"] = (work / "config").string();
    env["XDG_CACHE_HOME"] = (work / "cache").string();
    env["ZORVIK_CORE_EXE"] = fs::read_symlink("/proc/self/exe").string();
    env["OVERLAY_BENCH_SOCKET"] = sock.string();
    env["OVERLAY_BENCH_CORE"] = core.string();
    env["ZORVIK_PAGE_SCRIPT"] = (work / "page.js").string();
    std::vector<std::string> envs;
    for (auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = ui.string();
    char* argv[] = {prog.data(), nullptr};
    int err[2];
    if (pipe(err) != 0) return 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_adddup2(&fa, err[1], 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "overlays: cannot start %s\n", prog.c_str());
        return 1;
    }
    close(err[1]);
    LineLog log;
    log.start(err[0]);

    int rc = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "overlays: %s\nlast lines of the shell:\n%s", what.c_str(), log.tail(30).c_str());
        rc = 1;
    };
    pollfd pf{listener, POLLIN, 0};
    int engine = -1;
    if (poll(&pf, 1, 60000) == 1) engine = accept(listener, nullptr, nullptr);
    std::map<std::string, Window> known;
    auto send = [&](const std::string& line) {
        std::string l = line + "\n";
        return write(engine, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    };
    auto show_and_wait = [&](const std::string& line, const std::string& label) {
        send(line);
        if (!wait_viewable(d, pid, label, true, 60s, known)) fail("the " + label + " window was never shown");
    };
    do {
        if (engine < 0) {
            fail("the shell did not start its engine within 60 s");
            break;
        }
        if (!log.wait(0, "hud rendered: idle", 90s)) {
            fail("the display's page never reported itself drawn");
            break;
        }
        if (!wait_viewable(d, pid, "main", true, 60s, known)) fail("the main window was never shown");

        // The display: each state change, timed to the page's report.
        std::vector<double> hud;
        const char* states[] = {"listening", "processing", "idle"};
        for (int i = 0; i < 201 && rc == 0; ++i) {
            const std::string state = states[i % 3];
            const std::size_t from = log.size();
            const auto t0 = Clock::now();
            send(R"({"type":"state","state":")" + state + R"("})");
            auto t1 = log.wait(from, "hud rendered: " + state, 30s);
            if (!t1)
                fail("no report for the state " + state);
            else if (i > 0)
                hud.push_back(ms(*t1 - t0));
            std::this_thread::sleep_for(100ms);
        }
        if (rc) break;

        // The toolbar: open -> mapped, close -> unmapped.
        std::vector<double> toolbar;
        double first = 0;
        for (int i = 0; i < 21 && rc == 0; ++i) {
            const auto t0 = Clock::now();
            send(R"({"type":"toolbar","open":true})");
            auto t1 = wait_viewable(d, pid, "toolbar", true, 60s, known);
            if (!t1) {
                fail("the toolbar was never shown");
                break;
            }
            if (i == 0)
                first = ms(*t1 - t0);
            else
                toolbar.push_back(ms(*t1 - t0));
            // A created toolbar is settled by its own passes for 1.3 s; later ones are not.
            std::this_thread::sleep_for(i == 0 ? 1500ms : 300ms);
            send(R"({"type":"toolbar","open":false})");
            if (!wait_viewable(d, pid, "toolbar", false, 30s, known)) fail("the toolbar never closed");
            std::this_thread::sleep_for(200ms);
        }
        if (rc) break;

        // The toolbar as users open it: a tap of the dictation chord in a free session, timed from
        // the tap's release to the window mapped; Esc closes it again.
        std::vector<double> chord;
        send(R"(>{"type":"free_toggle"})");
        if (!log.wait(0, "hud rendered: free", 60s)) {
            fail("no free session started (the engine needs ZORVIK_MODEL and a microphone)");
            break;
        }
        std::this_thread::sleep_for(500ms);
        const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), super = XKeysymToKeycode(d, XK_Super_L),
                      esc = XKeysymToKeycode(d, XK_Escape);
        for (int i = 0; i < 20 && rc == 0; ++i) {
            XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
            XTestFakeKeyEvent(d, super, True, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(60ms);
            XTestFakeKeyEvent(d, super, False, CurrentTime);
            XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
            XSync(d, False);
            const auto t0 = Clock::now();
            auto t1 = wait_viewable(d, pid, "toolbar", true, 30s, known);
            if (!t1) {
                fail("a tap of the chord in the free session never showed the toolbar");
                break;
            }
            chord.push_back(ms(*t1 - t0));
            std::this_thread::sleep_for(300ms);
            XTestFakeKeyEvent(d, esc, True, CurrentTime);
            XTestFakeKeyEvent(d, esc, False, CurrentTime);
            XSync(d, False);
            if (!wait_viewable(d, pid, "toolbar", false, 30s, known)) fail("Esc never closed the toolbar");
            // Well past the double tap, which would finish the session.
            std::this_thread::sleep_for(1000ms);
        }
        send(R"(>{"type":"cancel"})");
        if (rc) break;

        show_and_wait(R"({"type":"tip","message":"Hold the chord to dictate"})", "tip");
        std::this_thread::sleep_for(500ms);
        send(R"({"type":"tip","message":""})");
        show_and_wait(R"({"type":"mode","mode":"dictionary"})", "dictadd");
        show_and_wait(R"({"type":"bench_open","cmd":"scratchpad_open"})", "scratchpad");
        if (rc) break;

        // The popups, from the engine's own events.
        show_and_wait(R"({"type":"usage","email":"ann@example.com","status":"ready","meters":[{"label":"weekly",)"
                      R"("percent":7,"resets_at":null}],"credits":null,"fetched_at":1796119200,"stale":false,)"
                      R"("error":null})",
                      "usage");
        show_and_wait(R"({"type":"translation","original":"Guten Morgen","text":"Good morning","language":"English"})",
                      "translate");
        show_and_wait(R"({"type":"error","message":"notes-auto: the chat server did not answer"})", "notice");
        if (rc) break;

        // The pick overlay, as the toolbar's element entry opens it; outside a free session the
        // engine refuses the pick, so its cancellation is sent here.
        show_and_wait(R"({"type":"bench_open","cmd":"pick_start"})", "pick");
        std::this_thread::sleep_for(500ms);
        send(R"({"type":"pick_cancelled"})");
        if (!wait_viewable(d, pid, "pick", false, 30s, known)) fail("the pick overlay never closed");
        if (rc) break;

        // A capture on its frozen frame, closed again.
        show_and_wait(R"({"type":"bench_open","cmd":"capture_start"})", "capture");
        std::this_thread::sleep_for(1s);
        send(R"({"type":"bench_open","cmd":"capture_done"})");
        if (!wait_viewable(d, pid, "capture", false, 30s, known)) fail("the capture window never closed");
        if (rc) break;

        // A recording of a region, chosen on the selector, with its pill, then stopped.
        show_and_wait(R"({"type":"bench_open","cmd":"record_toggle"})", "capture");
        std::this_thread::sleep_for(1s);
        send(R"({"type":"bench_open","cmd":"record_region","args":{"x":100,"y":100,"width":320,"height":240}})");
        if (!wait_viewable(d, pid, "recpill", true, 60s, known)) fail("the recording pill was never shown");
        if (rc) break;
        std::this_thread::sleep_for(2s);
        send(R"({"type":"bench_open","cmd":"record_toggle"})");
        if (!wait_viewable(d, pid, "recpill", false, 60s, known)) fail("the recording pill never went away");
        if (rc) break;

        // Every page of the main window, the library among them, back to the first.
        send(R"({"type":"bench_tabs"})");
        std::this_thread::sleep_for(6s);  // seven clicks 700 ms apart

        std::this_thread::sleep_for(5s);

        const auto procs = tree_memory(pid);
        long rss = 0, pss = 0;
        std::string rows;
        for (const auto& p : procs) {
            rows += "  " + p.name + " (" + std::to_string(p.pid) + "): RSS " + std::to_string(p.rss_kb / 1024) +
                    " MB (" + std::to_string(p.anon_kb / 1024) + " MB its own), PSS " +
                    std::to_string(p.pss_kb / 1024) + " MB\n";
            rss += p.rss_kb;
            pss += p.pss_kb;
        }
        std::printf(
            "overlays: state event -> hud_rendered over %zu changes: p50 %.1f ms, p99 %.1f ms (target 30 / "
            "100 ms)\n",
            hud.size(), percentile(hud, 0.5), percentile(hud, 0.99));
        std::printf(
            "overlays: toolbar open event -> window mapped: first (creates it) %.1f ms; later %zu: p50 "
            "%.1f ms, p90 %.1f ms\n",
            first, toolbar.size(), percentile(toolbar, 0.5), percentile(toolbar, 0.9));
        std::printf(
            "overlays: toolbar chord (a tap in a free session, from its release) -> window mapped over %zu taps: "
            "p50 %.1f ms, p90 %.1f ms (target 100 ms p50)\n",
            chord.size(), percentile(chord, 0.5), percentile(chord, 0.9));
        std::printf(
            "overlays: shell process tree idle after main (every page), hud, edge bar, toolbar, tip, dictadd, "
            "scratchpad, usage, translate, notice, pick, capture and recpill were shown: RSS %ld MB, PSS %ld MB "
            "(target 450 MB)\n%s",
            rss / 1024, pss / 1024, rows.c_str());
    } while (false);

    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (engine >= 0) close(engine);
    close(listener);
    XCloseDisplay(d);
    fs::remove_all(work);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--ipc") return run_engine();
    if (argc < 3) {
        std::fprintf(stderr, "usage: overlay_driver ZORVIK_UI ZORVIK_CORE\n");
        return 2;
    }
    return run_driver(argv[1], argv[2]);
}
