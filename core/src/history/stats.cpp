#include "history/stats.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <system_error>
#include <vector>

#include "history/history.h"
#include "history/notes.h"
#include "zorvik/common/chars.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::history {
namespace fs = std::filesystem;

namespace {

// The readable entries of the history file's first 4 MiB, in file order. A line that is not
// valid UTF-8, or a read error, ends the reading there.
std::vector<events::HistoryEntry> leading_entries(const fs::path& path) {
    std::vector<events::HistoryEntry> out;
    auto window = read_history_window(path);
    if (!window) return out;
    const std::string& text = window->text;
    const bool failed = window->failed;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos && failed) break;  // cut by the read error
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!is_valid_utf8(line)) break;
        if (auto e = parse_jsonl_line(line)) out.push_back(std::move(*e));
    }
    return out;
}

double first_audio_seconds(const fs::path& path) {
    auto opened = open_regular_file(path, "rb", ReadOptions{.own_only = true});
    if (!opened) return 0.0;
    File f = std::move(*opened);
    char buf[4096];
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    if (std::ferror(f.get())) return 0.0;
    const std::string text = to_valid_utf8(std::string_view(buf, n));
    for (const auto& [key, value] : parse_front_matter(text).pairs) {
        if (key != "audio_seconds") continue;
        std::string_view v = value;
        if (v.starts_with('+')) {
            v.remove_prefix(1);
            if (v.starts_with('-')) return 0.0;
        }
        double d = 0.0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
        return ec == std::errc{} && end == v.data() + v.size() ? d : 0.0;
    }
    return 0.0;
}

constexpr std::string_view kExportPrefix = "zorvik-export-";

std::string export_stamp() {
    std::string stamp = utc_now_iso();
    if (stamp.ends_with('Z')) stamp.pop_back();
    std::ranges::replace(stamp, ':', '-');
    return stamp;
}

}  // namespace

fs::path exports_dir() { return platform::data_dir() / "exports"; }

events::HistoryStats history_stats(const fs::path& history, const fs::path& notes) {
    events::HistoryStats s;
    std::vector<std::uint64_t> totals;
    for (const events::HistoryEntry& e : leading_entries(history)) {
        ++s.dictations;
        s.words += chars::split_white_space(e.text).size();
        s.audio_ms += e.audio_ms;  // wraps, as unsigned sums do
        if (e.route == "untouched")
            ++s.untouched;
        else if (e.route == "rules")
            ++s.rules;
        else if (e.route == "llm")
            ++s.llm;
        else if (e.route == "llm_failed")
            ++s.llm_failed;
        totals.push_back(std::min<std::uint64_t>(e.total_ms, 4'294'967'295ULL));
    }
    if (!totals.empty()) {
        std::ranges::sort(totals);
        const std::size_t mid = totals.size() / 2;
        s.median_total_ms =
            totals.size() % 2 == 1 ? totals[mid] : totals[mid - 1] + (totals[mid] - totals[mid - 1]) / 2;
    }

    std::error_code ec;
    fs::directory_iterator it(notes, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (!is_note_name(it->path())) continue;
            ++s.notes;
            if (!check_note_path(notes, to_valid_utf8(it->path().string()))) continue;
            s.note_audio_secs += first_audio_seconds(it->path());
        }
    }
    return s;
}

Result<ExportSummary> export_history(const fs::path& target, const fs::path& history, const fs::path& notes) {
    // An export without the notes of a folder it cannot read would pass for a whole one.
    auto names = note_names(notes);
    if (!names) return std::unexpected(std::move(names.error()));
    // Exports hold every dictation: a folder and a file of the owner's alone.
    if (Status made = make_private_dir(target); !made)
        return failf("could not create {} ({})", display_path(target), made.error().display());
    const fs::path file = target / fmt::format("{}{}.md", kExportPrefix, export_stamp());
    // Written beside and given its name once whole: an export cut short by a kill is never taken
    // for a whole one.
    auto opened = PendingFile::create(file);
    if (!opened) return failf("will not overwrite {} ({})", display_path(file), opened.error().display());
    PendingFile& out = *opened;
    std::setvbuf(out.get(), nullptr, _IOFBF, 8192);

    std::vector<events::HistoryEntry> entries = leading_entries(history);
    std::ranges::reverse(entries);
    std::vector<events::NoteEntry> note_entries;
    for (auto name = names->rbegin(); name != names->rend(); ++name)
        if (auto path = resolve_note_path(notes, *name)) note_entries.push_back(read_note_file(*path, kNoteTextLimit));

    bool ok = true;
    auto put = [&](std::string_view s) {
        if (ok && std::fwrite(s.data(), 1, s.size(), out.get()) != s.size()) ok = false;
    };
    put("# Zorvik export\n\n");
    put(fmt::format("Generated {} \u2014 {} dictations and {} notes, newest first.\n\n", utc_now_iso(), entries.size(),
                    note_entries.size()));
    put("## Dictations\n");
    for (const events::HistoryEntry& e : entries)
        put(fmt::format("\n### {} \u2014 {} ({})\n\n{}\n", e.at, e.app.empty() ? "unknown app" : e.app,
                        e.route.empty() ? "unknown" : e.route, e.text));
    put("\n## Notes\n");
    for (const events::NoteEntry& n : note_entries) {
        put(fmt::format("\n### {} \u2014 {:.1f}s ({})\n\n{}\n", n.at, n.audio_secs, n.path, n.text));
        if (n.truncated) put("\n*(cut at the export bound \u2014 the file named above has the rest)*\n");
    }
    if (!ok) return failf("could not write {} ({})", display_path(file), std::strerror(errno));
    if (Status published = out.publish(); !published) {
        // Only a file that took the name meanwhile stands there now: the export never does.
        std::error_code ec;
        const bool taken = fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec;
        if (taken) return failf("will not overwrite {} ({})", display_path(file), published.error().display());
        return failf("could not write {} ({})", display_path(file), published.error().display());
    }
    return ExportSummary{display_path(file), entries.size(), note_entries.size()};
}

void remove_leftover_export_temps(const fs::path& dir) {
    remove_leftover_temps_in(
        dir, [](std::string_view name) { return name.starts_with(kExportPrefix) && name.ends_with(".md"); });
}

}  // namespace zorvik::history
