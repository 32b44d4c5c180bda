#include "history/history.h"

#include <cerrno>
#include <deque>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "zorvik/common/fs.h"
#include "zorvik/common/json_reader.h"
#include "zorvik/common/paths.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"
#include "zorvik/platform/env.h"

namespace zorvik::history {
namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

std::optional<std::uint64_t> file_size(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return std::nullopt;
    const long n = std::ftell(f);
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
}

// Reads from `from` to the end of the file, or nothing when the seek or a read fails.
std::optional<std::string> read_from(std::FILE* f, std::uint64_t from, std::uint64_t at_most) {
    if (std::fseek(f, static_cast<long>(from), SEEK_SET) != 0) return std::nullopt;
    std::string out;
    char buf[8192];
    while (out.size() < at_most) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, at_most - out.size()));
        const std::size_t n = std::fread(buf, 1, want, f);
        out.append(buf, n);
        if (n < want) {
            if (std::ferror(f)) return std::nullopt;
            break;
        }
    }
    return out;
}

// Lines of `text` split at line feeds, the piece after the last one included.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// Streams the store once: the newest readable entries that fit are kept, every line that does
// not read as an entry is moved to "<name>.unreadable" beside it (neither kept among the entries
// nor lost), and memory stays bounded by what is kept.
void compact(const fs::path& path, const Logger& log) {
    auto opened = open_input_stream(path, ReadOptions{.own_only = true});
    if (!opened) {
        log(fmt::format("history: could not re-read {} to trim it ({})", display_path(path), opened.error().display()));
        return;
    }
    std::istream& in = **opened;
    fs::path aside_path = path;
    aside_path += ".unreadable";
    File aside;
    std::uint64_t moved = 0;
    std::deque<std::string> kept;  // the newest readable lines, at most kHistoryCompactLines
    std::uint64_t kept_bytes = 0;
    for (std::string line; std::getline(in, line);) {
        if (is_blank(line)) continue;
        if (!is_valid_utf8(line) || !parse_jsonl_line(line)) {
            if (!aside) {
                // Appended like a log: never through a link, never waiting on a FIFO.
                auto opened_aside = open_private_log(aside_path, false);
                if (!opened_aside) {
                    log(fmt::format("history: could not open {} ({}) — leaving the store as it is",
                                    display_path(aside_path), opened_aside.error().display()));
                    return;
                }
                aside = std::move(*opened_aside);
            }
            line += '\n';
            if (std::fwrite(line.data(), 1, line.size(), aside.get()) != line.size()) {
                log(fmt::format("history: could not write {} ({}) — leaving the store as it is",
                                display_path(aside_path), errno_text()));
                return;
            }
            ++moved;
            continue;
        }
        kept_bytes += line.size() + 1;
        kept.push_back(std::move(line));
        // Only what can still fit stays in memory.
        while (kept.size() > kHistoryCompactLines || (kept.size() > 1 && kept_bytes > kHistoryCompactBytes)) {
            kept_bytes -= kept.front().size() + 1;
            kept.pop_front();
        }
    }
    if (in.bad()) {
        log(fmt::format("history: could not re-read {} to trim it", display_path(path)));
        return;
    }
    if (aside && std::fflush(aside.get()) != 0) {
        log(fmt::format("history: could not write {} ({}) — leaving the store as it is", display_path(aside_path),
                        errno_text()));
        return;
    }
    // The newest lines that fit, under the limit (a single huge last line survives alone).
    while (kept.size() > 1 && kept_bytes > kHistoryCompactBytes) {
        kept_bytes -= kept.front().size() + 1;
        kept.pop_front();
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(kept_bytes));
    for (const auto& l : kept) out.append(l).push_back('\n');
    if (auto written = write_file_atomic(path, out); !written) {
        log(fmt::format("history: could not rewrite {} ({}) — leaving the store as it is", display_path(path),
                        written.error().display()));
        return;
    }
    if (moved > 0) log(fmt::format("history: moved {} unreadable lines to {}", moved, display_path(aside_path)));
}

}  // namespace

fs::path history_path() {
    if (auto v = platform::env_text("ZORVIK_HISTORY")) return fs::path(*v);
    return platform::data_dir() / "history.jsonl";
}

events::HistoryEntry new_history_entry(std::string_view text, std::string_view route, std::string_view app,
                                       std::uint64_t audio_ms, std::uint64_t total_ms) {
    return events::HistoryEntry{utc_now_iso(),    std::string(text), std::string(route),
                                std::string(app), audio_ms,          total_ms};
}

void serialize_history_entry(const events::HistoryEntry& entry, JsonWriter& w) { events::write_json(w, entry); }

std::optional<events::HistoryEntry> parse_jsonl_line(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty()) return std::nullopt;
    auto doc = json::parse(line);
    if (!doc) return std::nullopt;
    const json::Object* members = doc->as_object();
    if (members == nullptr) return std::nullopt;

    events::HistoryEntry e;
    for (std::size_t i = 0; i < members->size(); ++i) {
        const auto& [key, value] = (*members)[i];
        for (std::size_t j = 0; j < i; ++j)
            if ((*members)[j].first == key) return std::nullopt;
        std::string* text_field = key == "at"      ? &e.at
                                  : key == "text"  ? &e.text
                                  : key == "route" ? &e.route
                                  : key == "app"   ? &e.app
                                                   : nullptr;
        std::uint64_t* number_field = key == "audio_ms" ? &e.audio_ms : key == "total_ms" ? &e.total_ms : nullptr;
        if (text_field != nullptr) {
            const std::string* s = value.as_string();
            if (s == nullptr) return std::nullopt;
            *text_field = *s;
        } else if (number_field != nullptr) {
            const std::uint64_t* n = value.as_unsigned();
            if (n == nullptr) return std::nullopt;
            *number_field = *n;
        }
    }
    return e;
}

void append_history(const events::HistoryEntry& entry, const Logger& log) {
    append_history_at(history_path(), entry, log);
}

void append_history_at(const fs::path& path, const events::HistoryEntry& entry, const Logger& log) {
    const fs::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            log(fmt::format("history: could not create {} ({}) — not recording", display_path(parent), ec.message()));
            return;
        }
    }
    std::string json;
    json.reserve(128);
    JsonWriter w(json);
    serialize_history_entry(entry, w);

    auto opened = open_regular_file(path, "a+b");
    if (!opened) {
        log(fmt::format("history: could not open {} ({}) — not recording", display_path(path),
                        opened.error().display()));
        return;
    }
    File f = std::move(*opened);
    // Every dictation the user made: readable by the owner only.
    std::error_code perms_ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, perms_ec);
    // Unbuffered, so the whole line goes to the file in one write.
    std::setvbuf(f.get(), nullptr, _IONBF, 0);
    // An earlier crash may have left the last line without its line end.
    bool lead = false;
    if (const auto size = file_size(f.get()); size && *size > 0) {
        lead = std::fseek(f.get(), static_cast<long>(*size - 1), SEEK_SET) != 0 || std::fgetc(f.get()) != '\n';
    }
    std::string line;
    line.reserve(json.size() + 2);
    if (lead) line += '\n';
    line += json;
    line += '\n';
    std::fseek(f.get(), 0, SEEK_END);  // a read must be followed by a seek before writing
    if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size()) {
        log(fmt::format("history: could not write {} ({})", display_path(path), errno_text()));
        return;
    }
    f.reset();

    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > kHistoryCompactAbove) compact(path, log);
}

std::vector<events::HistoryEntry> read_recent_history(std::size_t limit) {
    return read_recent_history_at(history_path(), limit);
}

std::vector<events::HistoryEntry> read_recent_history_at(const fs::path& path, std::size_t limit) {
    auto opened = open_regular_file(path, "rb", ReadOptions{.own_only = true});
    if (!opened) return {};
    File f = std::move(*opened);
    const std::uint64_t size = file_size(f.get()).value_or(0);
    const std::uint64_t start = size >= kHistoryViewWindow ? size - kHistoryViewWindow : 0;
    auto raw = read_from(f.get(), start, UINT64_MAX);
    if (!raw) return {};
    const std::string text = to_valid_utf8(*raw);
    std::string_view view = text;
    if (start > 0) {
        // The window's first line is cut (or starts exactly at the cut): it is never listed.
        const std::size_t nl = view.find('\n');
        if (nl == std::string_view::npos) return {};
        view.remove_prefix(nl + 1);
    }
    const auto lines = split_lines(view);
    std::vector<events::HistoryEntry> out;
    for (auto it = lines.rbegin(); it != lines.rend() && out.size() < limit; ++it)
        if (auto e = parse_jsonl_line(*it)) out.push_back(std::move(*e));
    return out;
}

std::uint64_t history_entry_count() { return history_entry_count_at(history_path()); }

std::optional<HistoryWindow> read_history_window(const fs::path& path) {
    auto opened = open_regular_file(path, "rb", ReadOptions{.own_only = true});
    if (!opened) return std::nullopt;
    File f = std::move(*opened);
    HistoryWindow w;
    char buf[8192];
    while (w.text.size() < kHistoryCountWindow) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, kHistoryCountWindow - w.text.size()));
        const std::size_t n = std::fread(buf, 1, want, f.get());
        w.text.append(buf, n);
        if (n < want) {
            w.failed = std::ferror(f.get()) != 0;
            break;
        }
    }
    return w;
}

std::uint64_t history_entry_count_at(const fs::path& path) {
    auto window = read_history_window(path);
    if (!window) return 0;
    const std::string& text = window->text;
    const bool failed = window->failed;
    auto lines = split_lines(text);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    // A read error ends the count where the good bytes end: the last, possibly partial, line goes.
    if (failed && !lines.empty()) lines.pop_back();
    std::uint64_t count = 0;
    for (std::string_view l : lines) {
        if (!is_valid_utf8(l)) break;
        if (!is_blank(l)) ++count;
    }
    return count;
}

Result<std::uint64_t> clear_history() { return clear_history_at(history_path()); }

Result<std::uint64_t> clear_history_at(const fs::path& path) {
    // Nothing there, or a link to nothing: nothing to empty, and nothing is made.
    const auto missing = [&] {
        std::error_code ec;
        return fs::status(path, ec).type() == fs::file_type::not_found;
    };
    if (missing()) return 0;
    const std::uint64_t count = history_entry_count_at(path);
    // The same file emptied where it is: its permissions and its other names stay, and one the
    // engine may not write is left as it was.
    if (Status emptied = empty_file(path); !emptied) {
        if (missing()) return 0;
        return failf("could not empty {} ({})", display_path(path), emptied.error().display());
    }
    return count;
}

std::uint64_t history_page_size(std::optional<std::uint32_t> limit) {
    const std::uint64_t n = limit.value_or(100);
    return n == 0 ? 1 : std::min<std::uint64_t>(n, 500);
}

}  // namespace zorvik::history
