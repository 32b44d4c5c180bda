// The dictation road through the real engine on the test display and sound server, timed as
// a user feels it: chord released -> text in a window. Run by bench/road_e2e.sh, which makes
// the model and the utterances and starts nothing itself; the fixtures come from ./dev bench.
//
//   road_e2e_driver MODEL RUNS WAV... [--cli WHISPER_CLI]
//
// For each thread setting (the default, and 4) and each load (idle, one busy process per
// processor) it prints p50 and p90 of release -> text, of press -> listening and of the
// engine's own share (release -> text minus the decode and the paste's fixed 33 ms), then
// whisper-cli's decode of the same audio with the engine's vocabulary prompt as the floor
// and our decode over it; a second line splits the engine's share into its steps.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/test_window.h"
#include "zorvik/common/json_reader.h"

// Last: Xlib defines macros (Status, None) that our headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zorvik::test_support::Engine;
using zorvik::test_support::run_output;
using zorvik::test_support::TestWindow;

namespace {

constexpr double kPasteFixedWaitMs = 33.0;
const char* const kPasted = "Ship the release.";

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

double audio_seconds(const std::string& wav) {
    const auto out = run_output("soxi -D '" + wav + "' 2>/dev/null");
    return out ? std::atof(out->c_str()) : 0;
}

// One busy process per processor for as long as it lives.
class BusyLoad {
public:
    explicit BusyLoad(int n) {
        for (int i = 0; i < n; ++i) {
            const pid_t p = fork();
            if (p == 0) {
                alarm(900);  // never outlives a stuck benchmark
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (p > 0) pids_.push_back(p);
        }
    }
    ~BusyLoad() {
        for (pid_t p : pids_) kill(p, SIGKILL);
        for (pid_t p : pids_) waitpid(p, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

class Keys {
public:
    Keys() : dpy_(XOpenDisplay(nullptr)) {
        if (dpy_ == nullptr) return;
        ctrl_ = XKeysymToKeycode(dpy_, XK_Control_L);
        super_ = XKeysymToKeycode(dpy_, XK_Super_L);
    }
    ~Keys() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }
    void chord(bool down) {
        XTestFakeKeyEvent(dpy_, down ? ctrl_ : super_, down, CurrentTime);
        XTestFakeKeyEvent(dpy_, down ? super_ : ctrl_, down, CurrentTime);
        XSync(dpy_, False);
    }
    void clear_window() {
        const KeyCode a = XKeysymToKeycode(dpy_, XK_a), bs = XKeysymToKeycode(dpy_, XK_BackSpace);
        XTestFakeKeyEvent(dpy_, ctrl_, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, a, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, a, False, CurrentTime);
        XTestFakeKeyEvent(dpy_, ctrl_, False, CurrentTime);
        XTestFakeKeyEvent(dpy_, bs, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, bs, False, CurrentTime);
        XSync(dpy_, False);
    }

private:
    Display* dpy_;
    KeyCode ctrl_ = 0, super_ = 0;
};

struct Samples {
    std::vector<double> release_to_text, press_to_listening, own_share, asr, heard_ms;
    // The share's steps; the rest is the hook, the clipboard and the window's redraw.
    std::vector<double> focus, resample, cleanup, rest;
};

std::optional<double> member_ms(const std::string& line, const char* name) {
    auto v = zorvik::json::parse(line);
    if (!v) return std::nullopt;
    const auto* timings = v->find_last("timings");
    if (timings == nullptr) return std::nullopt;
    const auto* m = timings->find_last(name);
    if (m == nullptr || m->as_unsigned() == nullptr) return std::nullopt;
    return static_cast<double>(*m->as_unsigned());
}

// One engine for a thread setting; every utterance `runs` times.
bool measure(const std::string& model, std::optional<int> threads, const std::vector<std::string>& wavs, int runs,
             std::vector<Samples>& out) {
    const fs::path home = fs::temp_directory_path() / ("zorvik-road-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("ZORVIK_MODEL", model.c_str(), 1);
    setenv("ZORVIK_SOUNDS", "off", 1);
    if (threads)
        setenv("ZORVIK_THREADS", std::to_string(*threads).c_str(), 1);
    else
        unsetenv("ZORVIK_THREADS");

    TestWindow window("Zorvik road bench");
    if (!window.wait_ready()) return false;
    run_output("xdotool search --name 'Zorvik road bench' windowactivate --sync >/dev/null 2>&1");
    Keys keys;
    if (!keys.ok()) return false;
    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    if (engine.until_event("ready", 30s).empty()) return false;
    engine.until_event("permissions", 5s);
    std::this_thread::sleep_for(500ms);

    out.assign(wavs.size(), {});
    for (std::size_t w = 0; w < wavs.size(); ++w) {
        for (int r = 0; r < runs + 1; ++r) {  // the first run warms up and is not counted
            engine.seen.clear();
            const auto press = Clock::now();
            keys.chord(true);
            if (engine.until_state("listening", 10s).empty()) return false;
            const auto listening = Clock::now();
            run_output("paplay --device=mic '" + wavs[w] + "'");
            std::this_thread::sleep_for(150ms);
            const auto release = Clock::now();
            keys.chord(false);
            const std::string seen = window.wait_text(kPasted, 60s);
            const auto text = Clock::now();
            const std::string transcript = engine.until_event("transcript", 10s);
            engine.until_state("idle", 10s);
            if (seen != kPasted) {
                std::fprintf(stderr, "road bench: the window shows '%s'; the engine said:\n", seen.c_str());
                for (const auto& l : engine.seen) std::fprintf(stderr, "  %s\n", l.c_str());
                return false;
            }
            keys.clear_window();
            window.wait_text("", 5s);
            if (r == 0) continue;
            const double total = ms_between(release, text);
            out[w].release_to_text.push_back(total);
            out[w].press_to_listening.push_back(ms_between(press, listening));
            const auto asr = member_ms(transcript, "asr_ms");
            const auto focus = member_ms(transcript, "focus_ms");
            const auto resample = member_ms(transcript, "resample_ms");
            const auto cleanup = member_ms(transcript, "cleanup_ms");
            if (auto v = zorvik::json::parse(transcript); v)
                if (const auto* a = v->find_last("audio_ms"); a != nullptr && a->as_unsigned() != nullptr)
                    out[w].heard_ms.push_back(static_cast<double>(*a->as_unsigned()));
            if (asr && focus && resample && cleanup) {
                const double share = total - *asr - kPasteFixedWaitMs;
                out[w].own_share.push_back(share);
                out[w].asr.push_back(*asr);
                out[w].focus.push_back(*focus);
                out[w].resample.push_back(*resample);
                out[w].cleanup.push_back(*cleanup);
                // The focus is read beside the decode, so it is not part of the share.
                out[w].rest.push_back(share - *resample - *cleanup);
            }
        }
    }
    engine.send(R"({"type":"shutdown"})");
    engine.until_event("exiting", 5s);
    fs::remove_all(home);
    return true;
}

// whisper-cli's own decode time ("total time" minus "load time") on the same audio.
std::optional<double> cli_floor(const std::string& cli, const std::string& model, const std::string& wav, int threads,
                                const std::string& prompt, int runs) {
    std::vector<double> v;
    // The engine's audio context rule for this length.
    const int ctx = std::clamp(static_cast<int>(std::ceil(audio_seconds(wav) * 50.0)) + 100, 256, 1500);
    for (int r = 0; r < runs; ++r) {
        const auto out = run_output("'" + cli + "' -m '" + model + "' -f '" + wav + "' -t " + std::to_string(threads) +
                                    " -ac " + std::to_string(ctx) + " -bs 1 -bo 1 -ng -nfa -l en --prompt '" + prompt +
                                    "' 2>&1 >/dev/null | grep -E 'load time|total time'");
        if (!out) return std::nullopt;
        double load = 0, total = 0;
        for (std::size_t at = 0; at < out->size();) {
            const auto end = out->find('\n', at);
            const std::string line = out->substr(at, end == std::string::npos ? std::string::npos : end - at);
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                const double ms = std::atof(line.c_str() + eq + 1);
                if (line.find("load time") != std::string::npos) load = ms;
                if (line.find("total time") != std::string::npos) total = ms;
            }
            if (end == std::string::npos) break;
            at = end + 1;
        }
        v.push_back(total - load);
    }
    return percentile(v, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string cli;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cli" && i + 1 < argc)
            cli = argv[++i];
        else if (a.rfind("--benchmark", 0) != 0)
            args.push_back(a);
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: road_e2e_driver MODEL RUNS WAV... [--cli WHISPER_CLI]\n");
        return 2;
    }
    if (std::getenv("DISPLAY") == nullptr || std::getenv("PULSE_SERVER") == nullptr) {
        std::printf("road: skipped (needs the test display and sound server of ./dev bench)\n");
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::string model = args[0];
    const int runs = std::max(1, std::atoi(args[1].c_str()));
    const std::vector<std::string> wavs(args.begin() + 2, args.end());
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    const int default_threads = std::clamp(processors, 1, 12);

    // The engine's prompt with the built-in dictionary; no term holds a quote, so the shell line stays whole.
    const std::string prompt = zorvik::dictionary::vocabulary_prompt_line(zorvik::dictionary::builtin_pack_entry());
    std::printf("%-6s %-8s %-5s %22s %22s %22s %14s %10s\n", "audio", "threads", "load", "release->text p50/p90",
                "press->listening p50/p90", "engine share p50/p90", "whisper-cli", "ours/cli");
    int status = 0;
    for (const std::optional<int> threads : {std::optional<int>{}, std::optional<int>{4}}) {
        for (const bool busy : {false, true}) {
            std::optional<BusyLoad> load;
            if (busy) load.emplace(processors);
            std::vector<Samples> s;
            if (!measure(model, threads, wavs, runs, s)) {
                std::fprintf(stderr, "road bench: a run failed\n");
                status = 1;
                continue;
            }
            for (std::size_t w = 0; w < wavs.size(); ++w) {
                const int t = threads.value_or(default_threads);
                std::string floor = "-", ratio = "-";
                // The chord is held a little before and after the speech: whisper-cli gets the
                // utterance padded with silence to the length the engine heard, so both decode
                // as much audio.
                std::string heard = wavs[w];
                const double extra = percentile(s[w].heard_ms, 0.5) / 1000.0 - audio_seconds(wavs[w]);
                if (extra > 0.0) {
                    heard = wavs[w] + ".heard.wav";
                    if (!run_output("sox -V1 '" + wavs[w] + "' '" + heard + "' pad 0 " + std::to_string(extra)))
                        heard = wavs[w];
                }
                if (!cli.empty())
                    if (auto f = cli_floor(cli, model, heard, t, prompt, 3)) {
                        floor = std::to_string(static_cast<int>(*f)) + " ms";
                        char b[32];
                        std::snprintf(b, sizeof b, "%.2f", percentile(s[w].asr, 0.5) / *f);
                        ratio = b;
                    }
                const std::string label = threads ? std::to_string(*threads) : "default(" + std::to_string(t) + ")";
                std::printf("%-6.1f %-8s %-5s %12.0f / %5.0f ms %12.1f / %5.1f ms %12.1f / %5.1f ms %14s %10s\n",
                            audio_seconds(wavs[w]), label.c_str(), busy ? "busy" : "idle",
                            percentile(s[w].release_to_text, 0.5), percentile(s[w].release_to_text, 0.9),
                            percentile(s[w].press_to_listening, 0.5), percentile(s[w].press_to_listening, 0.9),
                            percentile(s[w].own_share, 0.5), percentile(s[w].own_share, 0.9), floor.c_str(),
                            ratio.c_str());
                std::printf(
                    "       share p50: resample %.0f, cleanup %.0f, the rest (hook, password check, clipboard, "
                    "redraw) %.1f ms; the focus read beside the decode %.0f ms\n",
                    percentile(s[w].resample, 0.5), percentile(s[w].cleanup, 0.5), percentile(s[w].rest, 0.5),
                    percentile(s[w].focus, 0.5));
                std::fflush(stdout);
            }
        }
    }
    return status;
}
