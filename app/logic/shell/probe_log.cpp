#include "shell/probe_log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"

namespace zorvik::shell {

namespace {

void write_line(const std::filesystem::path& path, const std::string& entry, bool truncate) {
    auto out = open_private_log(path, truncate);
    if (!out) return;
    (void)std::fwrite(entry.data(), 1, entry.size(), out->get());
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

    const auto path = probe_log_path();

    // The first call of the run truncates; a call racing with it waits, then appends.
    static std::once_flag first;
    bool wrote = false;
    std::call_once(first, [&] {
        wrote = true;
        write_line(path, entry, true);
    });
    if (!wrote) write_line(path, entry, false);
}

bool probe_logged(std::string_view text) {
    ReadOptions own;
    own.own_only = true;
    own.follow_links = false;
    auto log = read_file(probe_log_path(), own);
    return log && log->find(text) != std::string::npos;
}

}  // namespace zorvik::shell
