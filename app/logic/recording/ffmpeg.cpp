#include "recording/ffmpeg.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/private_temp.h"

namespace zorvik::shell {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Everything a short-lived child writes on standard output.
std::optional<std::string> run_for_output(const Spawner& spawn, platform::ProcessSpec spec) {
    spec.pipe_stdout = true;
    auto child = spawn(spec);
    if (!child) return std::nullopt;
    auto out = (*child)->take_stdout();
    std::string text;
    std::array<char, 4096> buf{};
    while (out) {
        auto n = out->read(buf);
        if (!n || *n == 0) break;
        text.append(buf.data(), *n);
    }
    auto status = (*child)->wait();
    if (!status) return std::nullopt;
    return text;
}

platform::ProcessSpec ffmpeg_spec(const fs::path& program, std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.search_path = !program.has_parent_path();
    spec.args = std::move(args);
    return spec;
}

std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

}  // namespace

std::expected<fs::path, std::string> find_ffmpeg(const Env& env, const std::optional<fs::path>& exe_dir) {
    if (auto v = env("ZORVIK_FFMPEG")) {
        std::error_code ec;
        if (fs::is_regular_file(*v, ec)) return fs::path(*v);
        return std::unexpected(fmt::format("ZORVIK_FFMPEG points at {}, which is not a file", *v));
    }
    if (exe_dir) {
        auto beside = *exe_dir / "ffmpeg" / "ffmpeg";
        std::error_code ec;
        if (fs::is_regular_file(beside, ec)) return beside;
    }
    return fs::path("ffmpeg");
}

std::optional<std::string> encoder_in_listing(std::string_view listing) {
    auto t = tokens(listing);
    for (const char* name : {"libopenh264", "libx264"})
        if (std::find(t.begin(), t.end(), name) != t.end()) return std::string(name);
    return std::nullopt;
}

std::optional<std::string> probe_h264_encoder(const Spawner& spawn, const fs::path& program) {
    static std::once_flag once;
    static std::optional<std::string> encoder;
    std::call_once(once, [&] {
        if (auto out = run_for_output(spawn, ffmpeg_spec(program, {"-hide_banner", "-encoders"})))
            encoder = encoder_in_listing(*out);
    });
    return encoder;
}

std::uint64_t video_bit_rate(std::uint32_t width, std::uint32_t height) {
    double b = static_cast<double>(height) * static_cast<double>(width) * 30.0 * 0.07;
    std::uint64_t v = b > 0 ? static_cast<std::uint64_t>(b) : 0;
    return std::clamp<std::uint64_t>(v, 1'000'000, 12'000'000);
}

std::vector<std::string> recording_args(const std::string& encoder, const RecordingRegion& r, const fs::path& output,
                                        std::string_view display) {
    // The part starts when both devices deliver. A sound source may take seconds to give its
    // first block (a headset switching profile, a monitor of an idle sink), so it is opened
    // first: ffmpeg opens the screen only once the sound has come, and the screen's first frame
    // is then the part's start. Both devices stamp their data with the wall clock; the sound is
    // timed against that frame (-isync), the stretch before it is cut and the picture and the
    // sound start there together (fps and aresample from 0), so the transcript track's times are
    // the picture's. The messages at "info" say when that frame was grabbed, which is where the
    // recorder's clock starts.
    const bool mic = r.microphone.has_value();
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "info", "-nostats", "-n"};
    // A deep queue so the sound is never left unread while the encoder is busy; 10 ms blocks
    // (of the default 48 kHz stereo) so its last block ends close to the last frame.
    if (mic)
        a.insert(a.end(), {"-thread_queue_size", "1024", "-fragment_size", "1920", "-isync", "1", "-f", "pulse", "-i",
                           *r.microphone});
    a.insert(a.end(), {"-f", "x11grab", "-framerate", "30"});
    a.insert(a.end(), {"-video_size", fmt::format("{}x{}", r.width, r.height)});
    a.insert(a.end(), {"-i", fmt::format("{}+{},{}", display, r.x, r.y)});
    if (mic) a.insert(a.end(), {"-map", "1:v", "-map", "0:a"});
    a.insert(a.end(), {"-c:v", encoder});
    // Without "zerolatency" the encoder holds back most of a second of frames, ffmpeg reads the
    // microphone only as far as the picture it has written, and "q" drops the sound not yet read:
    // every part would lose the last words said before a pause or a stop.
    if (encoder == "libx264")
        a.insert(a.end(), {"-preset", "veryfast", "-crf", "23", "-tune", "zerolatency"});
    else
        a.insert(a.end(),
                 {"-b:v", std::to_string(video_bit_rate(r.width, r.height)), "-profile", "high", "-coder", "cabac"});
    a.insert(a.end(), {"-pix_fmt", "yuv420p"});
    const std::string from_start = "aresample=async=1:first_pts=0";
    if (mic) a.insert(a.end(), {"-vf", "fps=30:start_time=0", "-af", from_start, "-c:a", "aac", "-b:a", "128k"});
    a.insert(a.end(), {"-movflags", "+faststart", output.string()});
    if (mic) {
        fs::path wav = output;
        wav.replace_extension("wav");
        a.insert(a.end(), {"-map", "0:a", "-af", from_start, "-vn", "-acodec", "pcm_s16le", "-ar", "16000", "-ac", "1",
                           wav.string()});
    }
    return a;
}

void read_run_line(std::string_view line, int screen_input, RunReport& report) {
    // "Input #1, x11grab, from ':0+0,0':" opens an input's description, and its
    // "  Duration: N/A, start: 1797567837.189059, bitrate: ..." line gives its first stamp.
    if (line.starts_with("Input #")) {
        int n = 0;
        std::size_t i = 7;
        while (i < line.size() && i < 10 && line[i] >= '0' && line[i] <= '9') n = n * 10 + (line[i++] - '0');
        report.input = i > 7 ? n : -1;
        return;
    }
    if (line.find("No sync adjustment made") != std::string_view::npos) report.sound_timed = false;
    if (line.starts_with("Adjusted ts offset for Input #")) report.sound_timed = true;
    if (report.input != screen_input || report.screen_began) return;
    const auto at = line.find(", start: ");
    if (!line.starts_with("  Duration: ") || at == std::string_view::npos) return;
    std::int64_t secs = 0, micros = 0;
    std::size_t i = at + 9, digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 12; ++i, ++digits)
        secs = secs * 10 + (line[i] - '0');
    if (digits == 0 || i >= line.size() || line[i] != '.') return;
    int places = 0;
    for (++i; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        if (places < 6) micros = micros * 10 + (line[i] - '0'), ++places;
    if (places == 0) return;
    for (; places < 6; ++places) micros *= 10;
    report.screen_began =
        std::chrono::system_clock::time_point{std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::microseconds{secs * 1'000'000 + micros})};
}

std::expected<RecordingRun, std::string> start_ffmpeg(const Spawner& spawn, const fs::path& program,
                                                      const std::string& encoder, const RecordingRegion& r,
                                                      const fs::path& output, std::string_view display) {
    auto spec = ffmpeg_spec(program, recording_args(encoder, r, output, display));
    spec.pipe_stdin = true;
    // A scheduling group of its own: a build in a terminal counts as one claim against it, not one per job.
    spec.own_session = true;
    // Kept off the shell's own streams; its messages are read for the part's start.
    spec.pipe_stdout = true;
    spec.pipe_stderr = true;
    auto child = spawn(spec);
    if (!child) return std::unexpected(fmt::format("could not start ffmpeg: {}", child.error().message()));
    // Both drained to the end so a chatty ffmpeg never blocks on a full pipe.
    struct Heard {
        std::mutex mu;
        RunReport report;
    };
    auto heard = std::make_shared<Heard>();
    const int screen_input = r.microphone ? 1 : 0;
    std::shared_ptr<platform::PipeReader> out((*child)->take_stdout()), err((*child)->take_stderr());
    (void)spawn_detached([out] {
        std::array<char, 4096> buf{};
        while (out) {
            auto n = out->read(buf);
            if (!n || *n == 0) break;
        }
    });
    auto end_run = [&] {
        (void)(*child)->kill();
        (void)(*child)->wait();
    };
    auto listening = spawn_detached([err, heard, screen_input] {
        std::array<char, 4096> buf{};
        std::string line;
        while (err) {
            auto n = err->read(buf);
            if (!n || *n == 0) break;
            for (std::size_t i = 0; i < *n; ++i) {
                const char c = buf[i];
                if (c != '\n' && c != '\r') {
                    if (line.size() < 4096) line += c;
                    continue;
                }
                std::lock_guard l(heard->mu);
                read_run_line(line, screen_input, heard->report);
                line.clear();
            }
        }
    });
    if (!listening) {
        end_run();
        return std::unexpected(fmt::format("could not start ffmpeg: {}", listening.error().message()));
    }
    // Running means writing: ffmpeg opens its output once its inputs deliver, having said when
    // the screen's first frame came. One that refuses an input ends first; one that never starts
    // writing is ended here.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        auto done = (*child)->try_wait();
        if (!done) return std::unexpected(fmt::format("could not wait for ffmpeg: {}", done.error().message()));
        if (*done)
            return std::unexpected(
                fmt::format("ffmpeg stopped as it started ({}) \u2014 nothing is being recorded", (*done)->display()));
        RunReport report;
        {
            std::lock_guard l(heard->mu);
            report = heard->report;
        }
        if (report.sound_timed == false) {
            // Its sound would be stamped on another clock than its picture.
            end_run();
            return std::unexpected(fmt::format(
                "ffmpeg could not time the sound from {} against the screen \u2014 nothing is being recorded",
                r.microphone.value_or("")));
        }
        std::error_code ec;
        const bool writing = fs::exists(output, ec);
        if (writing && report.screen_began && (!r.microphone || report.sound_timed)) {
            const auto ago = std::chrono::system_clock::now() - *report.screen_began;
            return RecordingRun{std::move(*child),
                                std::chrono::steady_clock::now() -
                                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(ago)};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            end_run();
            if (writing)
                return std::unexpected(fmt::format(
                    "ffmpeg did not say within 10s when it began grabbing the screen \u2014 {} is not a recording",
                    output.string()));
            return std::unexpected(fmt::format("ffmpeg did not start writing {} within 10s", output.string()));
        }
        std::this_thread::sleep_for(25ms);
    }
}

std::expected<void, std::string> stop_ffmpeg(platform::ChildProcess& child, const fs::path& path) {
    if (auto in = child.take_stdin()) (void)in->write_all("q");
    constexpr int limit_s = 10;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
    for (;;) {
        auto done = child.try_wait();
        if (!done) return std::unexpected(fmt::format("could not wait for ffmpeg: {}", done.error().message()));
        if (*done) return {};
        if (std::chrono::steady_clock::now() >= deadline) {
            (void)child.kill();
            (void)child.wait();
            return std::unexpected(
                fmt::format("ffmpeg would not finish within {}s \u2014 {} may be unplayable", limit_s, path.string()));
        }
        std::this_thread::sleep_for(50ms);
    }
}

std::string concat_list_text(const std::vector<fs::path>& parts) {
    std::string out;
    for (const auto& p : parts) {
        std::string v = p.string();
        std::replace(v.begin(), v.end(), '\\', '/');
        std::string q;
        for (char c : v) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        out += fmt::format("file '{}'\n", q);
    }
    return out;
}

std::expected<void, std::string> concat_segments(const Spawner& spawn, const fs::path& program,
                                                 const std::vector<fs::path>& parts, const fs::path& destination) {
    // The list and the log go to the user's own folder under names nobody can guess or plant:
    // two joins at once never share them, and no link left in a shared folder is written through.
    auto dir = platform::private_temp_dir();
    if (!dir) return std::unexpected(fmt::format("could not write the segment list: {}", dir.error().message()));
    auto list = platform::create_private_file(*dir, "ffmpeg-join-", ".txt", concat_list_text(parts));
    if (!list)
        return std::unexpected(
            fmt::format("could not write the segment list to {}: {}", dir->string(), list.error().message()));
    auto log = platform::create_private_file(*dir, "ffmpeg-join-", ".log", "");
    if (!log) {
        std::error_code ec;
        fs::remove(*list, ec);
        return std::unexpected(
            fmt::format("could not write the join's log to {}: {}", dir->string(), log.error().message()));
    }
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-n",           "-f", "concat",
                                     "-safe",        "0",         "-i",    list->string(), "-c", "copy"};
    if (destination.extension() == ".mp4") args.insert(args.end(), {"-movflags", "+faststart"});
    args.push_back(destination.string());
    auto spec = ffmpeg_spec(program, std::move(args));
    spec.pipe_stderr = true;
    auto child = spawn(spec);
    if (!child) {
        std::error_code ec;
        fs::remove(*list, ec);
        fs::remove(*log, ec);
        return std::unexpected(fmt::format("could not start ffmpeg to join: {}", child.error().message()));
    }
    {
        auto l = open_private_output(*log);
        if (auto err = (*child)->take_stderr()) {
            std::array<char, 4096> buf{};
            for (;;) {
                auto n = err->read(buf);
                if (!n || *n == 0) break;
                if (l) (void)std::fwrite(buf.data(), 1, *n, l->get());
            }
        }
    }
    auto status = (*child)->wait();
    std::error_code ec;
    fs::remove(*list, ec);
    if (!status) return std::unexpected(fmt::format("could not wait for ffmpeg: {}", status.error().message()));
    if (!status->success())
        return std::unexpected(
            fmt::format("ffmpeg exited {} \u2014 its log is at {}", status->display(), log->string()));
    fs::remove(*log, ec);
    if (!fs::is_regular_file(destination, ec))
        return std::unexpected(fmt::format("ffmpeg joined nothing into {}", destination.string()));
    return {};
}

std::vector<std::string> pulse_source_names(std::string_view listing) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < listing.size()) {
        auto end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        auto line = listing.substr(start, end - start);
        start = end + 1;
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        auto rest = line.substr(tab + 1);
        auto name = rest.substr(0, rest.find('\t'));
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.remove_suffix(1);
        if (!name.empty()) out.emplace_back(name);
    }
    return out;
}

std::optional<std::string> default_microphone(const Spawner& spawn) {
    platform::ProcessSpec list{.program = "pactl", .args = {"list", "short", "sources"}, .search_path = true};
    auto listing = run_for_output(spawn, list);
    if (!listing) return std::nullopt;
    auto names = pulse_source_names(*listing);
    if (names.empty()) return std::nullopt;
    platform::ProcessSpec def{.program = "pactl", .args = {"get-default-source"}, .search_path = true};
    if (auto d = run_for_output(spawn, def)) {
        std::string name(trim(*d));
        if (std::find(names.begin(), names.end(), name) != names.end()) return name;
    }
    return names.front();
}

}  // namespace zorvik::shell
