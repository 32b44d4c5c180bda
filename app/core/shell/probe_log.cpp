#include "shell/probe_log.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"

namespace zorvik::shell {

namespace {

void write_line(const std::filesystem::path& path, const std::string& entry, bool truncate) {
    std::ofstream out(path, std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
    if (!out) return;
    out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
}

}  // namespace

std::filesystem::path probe_log_dir() {
    if (auto run = platform::env_text("XDG_RUNTIME_DIR"); run && !run->empty()) {
        std::filesystem::path p(*run);
        if (p.is_absolute()) return p / "zorvik";
    }
    if (auto cache = platform::env_text("XDG_CACHE_HOME"); cache && !cache->empty()) {
        std::filesystem::path p(*cache);
        if (p.is_absolute()) return p / "zorvik";
    }
    return platform::profile_dir() / ".cache" / "zorvik";
}

std::filesystem::path probe_log_path() { return probe_log_dir() / "zorvik-hud-probe.log"; }

void probe_log(std::string_view line) {
    // One write for text and line end, so lines of two threads do not interleave.
    std::string entry(line);
    entry.push_back('\n');
    std::fwrite(entry.data(), 1, entry.size(), stderr);
    std::fflush(stderr);

    const auto dir = probe_log_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto path = dir / "zorvik-hud-probe.log";

    // The first call of the run truncates; a call racing with it waits, then appends.
    static std::once_flag first;
    bool wrote = false;
    std::call_once(first, [&] {
        wrote = true;
        write_line(path, entry, true);
    });
    if (!wrote) write_line(path, entry, false);
}

}  // namespace zorvik::shell
