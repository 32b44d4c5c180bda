// The dictation road through the real engine on the test display and sound server, timed as
// a user feels it: chord released -> text in a window. Run by bench/road_e2e.sh, which makes
// the model and the utterances and starts nothing itself; the fixtures come from ./dev bench.
//
//   road_e2e_driver MODEL RUNS WAV... [--cli WHISPER_CLI] [--compile COMMANDS_FILE]
//
// The engine runs as shipped (its own thread count and wait policy) and is started as the shell
// starts it, in a session of its own. For each load — idle, a parallel C++ compile in another
// session (twice as many jobs as processors), two busy processes per processor in another
// session, two per processor in the session that started the engine (the app's and its terminal's),
// and, with ZORVIK_ROAD_RECORD_DISPLAY naming a 1920x1080 display, the screen recorder's own
// ffmpeg run recording it at 30 fps (its frames counted after the row) — it prints p50 and p90 of release -> text, of press -> listening and of the
// engine's own share (release -> text minus the decode and the paste's fixed 33 ms), the load
// average seen, then whisper-cli's decode of the same audio with the engine's vocabulary
// prompt at its best thread count under that load, and our decode over it; a second line
// splits the engine's share into its steps.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dictionary/dictionary.h"
#include "recording/ffmpeg.h"
#include "zorvik/platform/compute_wait.h"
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

// A load beside the dictation for as long as it lives: `n` busy processes, or a shell line,
// in this session or in one of their own (as a build in a terminal is).
class Load {
public:
    static Load busy(int n, bool own_session) {
        Load l;
        l.start(own_session, [n] {
            for (int i = 0; i < n; ++i)
                if (fork() == 0) {
                    alarm(900);  // never outlives a stuck benchmark
                    volatile unsigned long spin = 0;
                    for (;;) spin = spin + 1;
                }
            for (;;) pause();
        });
        return l;
    }
    static Load shell(const std::string& line) {
        Load l;
        l.start(true, [&line] { execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr)); });
        return l;
    }
    Load() = default;
    Load(Load&& o) noexcept : leader_(std::exchange(o.leader_, -1)) {}
    Load& operator=(Load&&) = delete;
    ~Load() {
        if (leader_ <= 0) return;
        kill(-leader_, SIGKILL);
        waitpid(leader_, nullptr, 0);
    }

private:
    // The leader of a process group holding the whole load, so it ends at once.
    template <typename Body>
    void start(bool own_session, Body body) {
        const pid_t p = fork();
        if (p == 0) {
            if (own_session)
                setsid();
            else
                setpgid(0, 0);
            alarm(900);
            body();
            _exit(127);
        }
        if (p > 0 && !own_session) setpgid(p, p);
        leader_ = p;
        // Let it get going before anything is timed.
        std::this_thread::sleep_for(2s);
    }
    pid_t leader_ = -1;
};

// The screen recorder's ffmpeg run, as the shell starts it (encoder, bit rate, microphone),
// recording a whole 1920x1080 display for as long as it lives; `finish` stops it with "q" and
// counts the frames it kept.
class ScreenRecording {
public:
    static std::optional<ScreenRecording> start(const std::string& display, const fs::path& dir) {
        namespace sh = zorvik::shell;
        const auto spawn = zorvik::platform::system_process_launcher();
        const auto encoder = sh::probe_h264_encoder(spawn, "ffmpeg");
        if (!encoder) {
            std::fprintf(stderr, "road bench: this ffmpeg has no H.264 encoder\n");
            return std::nullopt;
        }
        ScreenRecording r;
        fs::create_directories(dir);
        r.output_ = dir / "recording.mp4";
        std::error_code ec;
        fs::remove(r.output_, ec);
        fs::remove(fs::path(r.output_).replace_extension("wav"), ec);
        // ZORVIK_ROAD_RECORD_MIC names the recording's microphone; else the default one, as the shell finds it.
        const char* mic = std::getenv("ZORVIK_ROAD_RECORD_MIC");
        const sh::RecordingRegion region{
            mic != nullptr ? std::optional<std::string>(mic) : sh::default_microphone(spawn), 0, 0, 1920, 1080};
        r.started_ = Clock::now();
        auto run = sh::start_ffmpeg(spawn, "ffmpeg", *encoder, region, r.output_, display);
        if (!run) {
            std::fprintf(stderr, "road bench: %s\n", run.error().c_str());
            return std::nullopt;
        }
        r.child_ = std::move(run->child);
        r.first_frame_ = run->began;  // the recording's start
        r.encoder_ = *encoder;
        r.microphone_ = region.microphone.value_or("none");
        return r;
    }
    // The line on the frames kept. The grab never skips a frame: one that falls behind takes the
    // next frames at once to catch up, so the count over the time grabbed, from the screen's
    // first frame (the recording's start) to the stop, is the test; the time from ffmpeg's launch
    // is shown. False when frames were dropped or the file is unreadable.
    bool finish() {
        const auto stop = Clock::now();
        const double from_launch = ms_between(started_, stop) / 1000.0;
        const double grabbed = ms_between(first_frame_, stop) / 1000.0;
        auto stopped = zorvik::shell::stop_ffmpeg(*child_, output_);
        const auto out = run_output(
            "ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 '" +
            output_.string() + "'");
        const long frames = out ? std::atol(out->c_str()) : -1;
        const bool ok = stopped && frames >= 29.5 * grabbed;
        std::printf(
            "       recording 1920x1080 at 30 fps (%s, microphone %s): %ld frames; %.1f s from the first frame to stop "
            "(%.2f fps, needs >= %.0f frames), %.1f s from launch: %s\n",
            encoder_.c_str(), microphone_.c_str(), frames, grabbed, frames / grabbed, 29.5 * grabbed, from_launch,
            !stopped ? stopped.error().c_str()
            : ok     ? "no frame dropped"
                     : "short of 29.5 fps");
        return ok;
    }

private:
    std::unique_ptr<zorvik::platform::ChildProcess> child_;
    fs::path output_;
    Clock::time_point started_, first_frame_;
    std::string encoder_, microphone_;
};

double load_average() {
    const auto out = run_output("cut -d' ' -f1 /proc/loadavg");
    return out ? std::atof(out->c_str()) : 0;
}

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

bool failed(const char* why) {
    std::fprintf(stderr, "road bench: %s\n", why);
    return false;
}

// One engine; every utterance `runs` times.
bool measure(const std::string& model, const std::vector<std::string>& wavs, int runs, std::vector<Samples>& out) {
    const fs::path home = fs::temp_directory_path() / ("zorvik-road-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("ZORVIK_MODEL", model.c_str(), 1);
    setenv("ZORVIK_SOUNDS", "off", 1);
    unsetenv("ZORVIK_THREADS");

    TestWindow window("Zorvik road bench");
    if (!window.wait_ready()) return failed("the test window did not show");
    zorvik::test_support::activate_window_named("Zorvik road bench");
    Keys keys;
    if (!keys.ok()) return failed("no display for the keys");
    // Started as the shell starts it: in a session, and so a scheduling group, of its own.
    Engine engine({ZORVIK_CORE_EXE, "--ipc"}, {}, true);
    if (engine.until_event("ready", 60s).empty()) return failed("the engine was not ready in 60 s");
    engine.until_event("permissions", 5s);
    std::this_thread::sleep_for(500ms);

    out.assign(wavs.size(), {});
    for (std::size_t w = 0; w < wavs.size(); ++w) {
        for (int r = 0; r < runs + 1; ++r) {  // the first run warms up and is not counted
            engine.seen.clear();
            const auto press = Clock::now();
            keys.chord(true);
            if (engine.until_state("listening", 30s).empty()) return failed("no listening state in 30 s");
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
        // The engine's own wait policy, unless the user chose one for both.
        const bool user_policy = std::getenv("GOMP_SPINCOUNT") != nullptr || std::getenv("OMP_WAIT_POLICY") != nullptr;
        const std::string policy =
            user_policy ? "" : std::string("GOMP_SPINCOUNT=") + zorvik::platform::kComputeSpinCount + " ";
        // In a session of its own, as the engine is, so both meet the load alike.
        const auto out = run_output(policy + "setsid -w '" + cli + "' -m '" + model + "' -f '" + wav + "' -t " +
                                    std::to_string(threads) + " -ac " + std::to_string(ctx) +
                                    " -bs 1 -bo 1 -ng -nfa -l en --prompt '" + prompt +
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

// whisper-cli at its best thread count under the load running now: the fastest p50 of 1, 2,
// 4, ... up to `most` threads. Returns the time and the count.
std::optional<std::pair<double, int>> cli_best(const std::string& cli, const std::string& model, const std::string& wav,
                                               int most, const std::string& prompt) {
    std::optional<std::pair<double, int>> best;
    std::vector<int> counts;
    for (int t = 1; t < most; t *= 2) counts.push_back(t);
    counts.push_back(most);
    for (int t : counts)
        if (auto f = cli_floor(cli, model, wav, t, prompt, 3); f && (!best || *f < best->first)) best = {*f, t};
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string cli, compile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--cli" && i + 1 < argc)
            cli = argv[++i];
        else if (a == "--compile" && i + 1 < argc)
            compile = argv[++i];
        else if (a.rfind("--benchmark", 0) != 0)
            args.push_back(a);
    }
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: road_e2e_driver MODEL RUNS WAV... [--cli WHISPER_CLI] [--compile COMMANDS_FILE]\n");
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

    struct Row {
        const char* name;
        std::function<Load()> start;
    };
    // ZORVIK_ROAD_LOADS names the rows to run ("idle compile busy-other busy-same"); all by default.
    const char* only = std::getenv("ZORVIK_ROAD_LOADS");
    const auto wanted = [only](std::string_view name) {
        return only == nullptr ||
               (" " + std::string(only) + " ").find(" " + std::string(name) + " ") != std::string::npos;
    };
    std::vector<Row> rows = {{"idle", [] { return Load(); }}};
    if (!compile.empty()) {
        // Each compile line in turn, twice as many at once as there are processors, over and over.
        const std::string line = "while :; do xargs -d '\\n' -P " + std::to_string(2 * processors) +
                                 " -I{} sh -c {} < '" + compile + "'; done";
        rows.push_back({"compile", [line] { return Load::shell(line); }});
    }
    rows.push_back({"busy-other", [&] { return Load::busy(2 * processors, true); }});
    rows.push_back({"busy-same", [&] { return Load::busy(2 * processors, false); }});
    const char* record_display = std::getenv("ZORVIK_ROAD_RECORD_DISPLAY");
    if (record_display != nullptr) rows.push_back({"recording", [] { return Load(); }});

    // The engine's prompt with the built-in dictionary; no term holds a quote, so the shell line stays whole.
    const std::string prompt = zorvik::dictionary::vocabulary_prompt_line(zorvik::dictionary::builtin_pack_entry());
    std::printf(
        "default threads %d; loads: compile = a C++ build at -j %d in another session, busy-other/-same = %d "
        "busy processes in another session / the session that started the engine (which has its own)\n",
        default_threads, 2 * processors, 2 * processors);
    std::printf("%-6s %-10s %9s %22s %22s %22s %7s %18s %9s\n", "audio", "load", "loadavg", "release->text p50/p90",
                "press->listening p50/p90", "engine share p50/p90", "x idle", "whisper-cli best", "ours/cli");
    int status = 0;
    std::vector<double> idle_p50(wavs.size(), 0);
    for (const auto& row : rows) {
        if (!wanted(row.name)) continue;
        Load load = row.start();
        std::optional<ScreenRecording> recording;
        if (std::string_view(row.name) == "recording") {
            recording = ScreenRecording::start(record_display, fs::path(model).parent_path() / "recording");
            if (!recording) {
                status = 1;
                continue;
            }
        }
        const double before = load_average();
        std::vector<Samples> s;
        const bool measured = measure(model, wavs, runs, s);
        const double after = load_average();
        if (recording && !recording->finish()) status = 1;
        if (!measured) {
            std::fprintf(stderr, "road bench: a run failed under load %s\n", row.name);
            status = 1;
            continue;
        }
        for (std::size_t w = 0; w < wavs.size(); ++w) {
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
                if (auto best = cli_best(cli, model, heard, default_threads, prompt)) {
                    floor =
                        std::to_string(static_cast<int>(best->first)) + " ms (" + std::to_string(best->second) + "t)";
                    char b[32];
                    std::snprintf(b, sizeof b, "%.2f", percentile(s[w].asr, 0.5) / best->first);
                    ratio = b;
                }
            const double p50 = percentile(s[w].release_to_text, 0.5);
            if (std::string_view(row.name) == "idle") idle_p50[w] = p50;
            char times_idle[16] = "-";
            if (idle_p50[w] > 0) std::snprintf(times_idle, sizeof times_idle, "%.2f", p50 / idle_p50[w]);
            char seen[32];
            std::snprintf(seen, sizeof seen, "%.0f-%.0f", before, after);
            std::printf("%-6.1f %-10s %9s %12.0f / %5.0f ms %12.1f / %5.1f ms %12.1f / %5.1f ms %7s %18s %9s\n",
                        audio_seconds(wavs[w]), row.name, seen, p50, percentile(s[w].release_to_text, 0.9),
                        percentile(s[w].press_to_listening, 0.5), percentile(s[w].press_to_listening, 0.9),
                        percentile(s[w].own_share, 0.5), percentile(s[w].own_share, 0.9), times_idle, floor.c_str(),
                        ratio.c_str());
            std::printf(
                "       decode p50 %.0f ms; share p50: resample %.0f, cleanup %.0f, the rest (hook, password check, "
                "clipboard, redraw) %.1f ms; the focus read beside the decode %.0f ms\n",
                percentile(s[w].asr, 0.5), percentile(s[w].resample, 0.5), percentile(s[w].cleanup, 0.5),
                percentile(s[w].rest, 0.5), percentile(s[w].focus, 0.5));
            std::fflush(stdout);
        }
    }
    return status;
}
