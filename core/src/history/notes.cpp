#include "history/notes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fmt/format.h>
#include <memory>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <variant>

#include "recycle/recycle.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::history {
namespace fs = std::filesystem;

namespace {

// At most `limit` bytes from the start of the file; nothing when it cannot be read.
std::optional<std::string> read_prefix(const fs::path& path, std::uint64_t limit) {
    auto opened = open_regular_file(path, "rb", ReadOptions{.own_only = true});
    if (!opened) return std::nullopt;
    File f = std::move(*opened);
    std::string out;
    char buf[8192];
    while (out.size() < limit) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, limit - out.size()));
        const std::size_t n = std::fread(buf, 1, want, f.get());
        out.append(buf, n);
        if (n < want) {
            if (std::ferror(f.get())) return std::nullopt;
            break;
        }
    }
    return out;
}

std::string_view trim_end(std::string_view s) {
    const std::string_view t = trim(s);
    if (t.empty()) return {};
    return s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

double read_float(std::string_view v) {
    if (v.starts_with('+')) {
        v.remove_prefix(1);
        if (v.starts_with('-')) return 0.0;
    }
    double d = 0.0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec != std::errc{} || end != v.data() + v.size()) return 0.0;
    return d;
}

std::uint64_t read_unsigned(std::string_view v) {
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty() || !std::ranges::all_of(v, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc{} || end != v.data() + v.size()) return 0;
    return n;
}

// Every entry directly in the folder. A folder that is not there has none; one that cannot be
// listed whole is an error naming it.
Status for_each_entry(const fs::path& dir, const std::function<void(const fs::path&)>& take) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec == std::errc::no_such_file_or_directory) return {};
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) take(it->path());
    if (ec) return failf("cannot read {} ({})", display_path(dir), ec.message());
    return {};
}

// Something, a link included, already has this name.
bool name_taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A new, empty note file under the current UTC stamp ("-N" added when that name is taken),
// created exclusively: a note that exists, whoever wrote it, is never taken over.
struct NewNote {
    fs::path path;
    File file;
    std::string stamp;
};
struct NoNewNote {
    fs::path tried;
    Error why;
};
std::variant<NewNote, NoNewNote> reserve_new_note(const fs::path& dir) {
    const std::string stamp = utc_file_stamp_now();
    for (int i = 0; i <= 99; ++i) {
        const fs::path candidate = dir / (i == 0 ? stamp + ".md" : fmt::format("{}-{}.md", stamp, i));
        auto f = create_exclusive_file(candidate);
        if (f) return NewNote{candidate, std::move(*f), stamp};
        if (!name_taken(candidate)) return NoNewNote{candidate, std::move(f.error())};
    }
    return NoNewNote{{}, Error("too many notes were created in the same second")};
}

}  // namespace

fs::path notes_dir() { return platform::data_dir() / "notes"; }

bool is_note_name(const fs::path& name) { return ascii_lower(name.extension().string()) == ".md"; }

Result<std::vector<std::string>> note_names(const fs::path& dir) {
    std::vector<std::string> names;
    auto listed = for_each_entry(dir, [&](const fs::path& entry) {
        const std::string name = entry.filename().string();
        if (is_note_name(entry) && is_valid_utf8(name)) names.push_back(name);
    });
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::ranges::sort(names);
    return names;
}

FrontMatter parse_front_matter(std::string_view text) {
    FrontMatter fm;
    std::size_t start = 0;
    if (text.starts_with("---\n"))
        start = 4;
    else if (text.starts_with("---\r\n"))
        start = 5;
    else
        return fm;
    const std::size_t close = text.find("\n---", start);
    if (close == std::string_view::npos) return fm;
    fm.present = true;
    std::string_view block = text.substr(start, close - start);
    while (!block.empty()) {
        const std::size_t nl = block.find('\n');
        const std::string_view line = block.substr(0, nl);
        block = nl == std::string_view::npos ? std::string_view{} : block.substr(nl + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        fm.pairs.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    std::size_t body = close;
    while (body < text.size() && text[body] == '\n') ++body;
    while (body < text.size() && text[body] == '-') ++body;
    fm.body_start = body;
    return fm;
}

std::string note_time_text(std::string_view text) {
    std::string_view t = trim(text);
    while (t.ends_with('Z')) t.remove_suffix(1);
    const bool ascii = std::ranges::all_of(t, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && t.size() >= 19 && t[10] == 'T' && t[13] == '-' && t[16] == '-')
        return fmt::format("{}T{}:{}:{}Z", t.substr(0, 10), t.substr(11, 2), t.substr(14, 2), t.substr(17, 2));
    return std::string(t);
}

Result<fs::path> check_note_path(const fs::path& dir, std::string_view text) {
    if (trim(text).empty()) return fail("no path given");
    if (Status nul = refuse_nul_in_path(text); !nul) return std::unexpected(nul.error());
    if (char_count(text) > kNotePathLimit) return fail("that path is implausibly long for a note");
    const fs::path given(text);
    if (!given.is_absolute()) return failf("{} is not an absolute path", text);
    if (!is_note_name(given)) return failf("{} is not a .md note", text);
    std::error_code ec;
    const fs::path root = fs::canonical(dir, ec);
    if (ec) return failf("no notes directory at {} ({})", display_path(dir), ec.message());
    // A notes folder linked to another user's folder holds their notes, not the user's.
    if (Status own = check_own_dir(root); !own)
        return failf("the notes directory {} is refused ({})", display_path(dir), own.error().display());
    const fs::path real = fs::canonical(given, ec);
    if (ec) return failf("cannot open {} ({})", text, ec.message());
    // Inside means every component of the folder leads the resolved path.
    auto r = root.begin();
    auto p = real.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == real.end() || *p != *r) return failf("{} is outside the notes directory", text);
    if (!fs::is_regular_file(real, ec)) return failf("{} is not a file", text);
    if (Status own = check_readable_file(real, ReadOptions{.own_only = true}); !own)
        return failf("{} is refused ({})", text, own.error().display());
    return real;
}

Result<fs::path> resolve_note_path(const fs::path& dir, const fs::path& name) {
    return check_note_path(dir, to_valid_utf8((dir / name).string()));
}

events::NoteEntry read_note_file(const fs::path& path, std::size_t limit) {
    events::NoteEntry e;
    std::string name = path.filename().string();
    if (!is_valid_utf8(name)) name.clear();
    if (name.ends_with(".md")) name.resize(name.size() - 3);
    e.at = note_time_text(name);
    e.path = recycle::path_display_text(path);
    auto raw = read_prefix(path, kNoteReadBytes);
    if (!raw) return e;
    const std::string text = to_valid_utf8(*raw);
    const FrontMatter fm = parse_front_matter(text);
    for (const auto& [key, value] : fm.pairs) {
        if (key == "recorded")
            e.at = note_time_text(value);
        else if (key == "audio_seconds")
            e.audio_secs = read_float(value);
        else if (key == "chunks")
            e.chunks = read_unsigned(value);
    }
    const std::string_view body = trim(std::string_view(text).substr(fm.body_start));
    if (char_count(body) <= limit) {
        e.text = std::string(body);
    } else {
        e.text = take_chars(body, limit);
        e.truncated = true;
    }
    return e;
}

Result<std::vector<events::NoteEntry>> list_notes(const fs::path& dir, std::size_t limit) {
    auto names = note_names(dir);
    if (!names) return std::unexpected(std::move(names.error()));
    std::vector<events::NoteEntry> out;
    std::size_t taken = 0;
    for (auto it = names->rbegin(); it != names->rend() && taken < limit; ++it, ++taken)
        if (auto path = resolve_note_path(dir, *it)) out.push_back(read_note_file(*path, kNoteListLimit));
    return out;
}

Result<std::uint64_t> count_notes(const fs::path& dir) {
    std::uint64_t n = 0;
    auto listed = for_each_entry(dir, [&](const fs::path& entry) {
        if (is_note_name(entry)) ++n;
    });
    if (!listed) return std::unexpected(std::move(listed.error()));
    // Notes in a folder of another user's are not the user's.
    if (n > 0 && !check_own_dir(dir)) return 0;
    return n;
}

Result<events::NoteEntry> load_note(const fs::path& dir, std::string_view path) {
    auto real = check_note_path(dir, path);
    if (!real) return std::unexpected(std::move(real.error()));
    return read_note_file(*real, kNoteTextLimit);
}

Result<fs::path> write_new_note(const fs::path& dir,
                                const std::function<std::string(std::string_view stamp)>& content) {
    if (Status made = make_private_dir(dir); !made)
        return std::unexpected(Error(fmt::format("failed to create {}", display_path(dir)), made.error()));
    auto reserved = reserve_new_note(dir);
    if (auto* none = std::get_if<NoNewNote>(&reserved)) {
        if (none->tried.empty()) return std::unexpected(std::move(none->why));
        return std::unexpected(Error(fmt::format("failed to write {}", display_path(none->tried)), none->why));
    }
    NewNote& note = std::get<NewNote>(reserved);
    // Whole or not at all: a note that cannot be written (a full disk) is removed.
    if (Status w = finish_new_file(std::move(note.file), note.path, content(note.stamp)); !w)
        return std::unexpected(Error(fmt::format("failed to write {}", display_path(note.path)), w.error()));
    return note.path;
}

Result<events::NoteEntry> save_note(const fs::path& dir, const std::optional<std::string>& path,
                                    std::string_view text) {
    if (char_count(text) > kNoteTextLimit) return failf("that note is longer than {} characters", kNoteTextLimit);
    std::optional<std::string> header;
    fs::path target;
    bool created = false;
    if (path) {
        auto real = check_note_path(dir, *path);
        if (!real) return std::unexpected(std::move(real.error()));
        const std::string old = to_valid_utf8(read_prefix(*real, kNoteReadBytes).value_or(""));
        const FrontMatter fm = parse_front_matter(old);
        if (fm.present) {
            std::string_view h = std::string_view(old).substr(0, fm.body_start);
            while (h.ends_with('\n') || h.ends_with('\r')) h.remove_suffix(1);
            header = std::string(h);
        }
        // An edited note's folder is made the owner's alone too, as a new note's is.
        if (auto made = make_private_dir(dir); !made)
            return failf("cannot save {} ({})", display_path(*real), made.error().display());
        target = *real;
    } else {
        // The user's notes: a folder of the owner's alone.
        if (auto made = make_private_dir(dir); !made)
            return failf("cannot create {} ({})", display_path(dir), made.error().display());
        auto reserved = reserve_new_note(dir);
        if (auto* none = std::get_if<NoNewNote>(&reserved)) {
            if (none->tried.empty()) return std::unexpected(std::move(none->why));
            return failf("cannot create a note in {} ({})", display_path(dir), none->why.display());
        }
        NewNote& note = std::get<NewNote>(reserved);
        note.file.reset();
        target = note.path;
        created = true;
        header = fmt::format("---\nrecorded: {}Z\nsource: scratchpad\n---", note.stamp);
    }
    std::string content;
    if (header) {
        content = *header;
        content += "\n\n";
    }
    content += trim_end(text);
    content += '\n';

    // Through an unpredictable sibling created exclusively, readable by the owner only.
    if (auto written = write_file_atomic(target, content); !written) {
        // A new note that could not be written leaves no empty file behind.
        std::error_code ignored;
        if (created) fs::remove(target, ignored);
        return failf("cannot save {} ({})", display_path(target), written.error().display());
    }
    return read_note_file(target, kNoteTextLimit);
}

Result<RecycledNote> recycle_note(platform::Recycler& recycler, const fs::path& dir, std::string_view path) {
    auto real = check_note_path(dir, path);
    if (!real) return std::unexpected(std::move(real.error()));
    auto moved = recycle::recycle_path(recycler, *real);
    if (!moved) return std::unexpected(std::move(moved.error()));
    return RecycledNote{recycle::path_display_text(*real), *moved};
}

Result<ClearNotesSummary> clear_notes(platform::Recycler& recycler, const fs::path& dir) {
    ClearNotesSummary summary;
    std::vector<fs::path> entries;
    auto listed = for_each_entry(dir, [&](const fs::path& entry) {
        if (is_note_name(entry)) entries.push_back(entry);
    });
    if (!listed) return std::unexpected(std::move(listed.error()));
    for (const fs::path& entry : entries) {
        auto r = recycle_note(recycler, dir, to_valid_utf8(entry.string()));
        if (!r) {
            ++summary.failed_count;
            if (summary.errors.size() < 5) summary.errors.push_back(r.error().display());
            continue;
        }
        ++summary.moved_count;
        if (r->recycled) ++summary.recycled_count;
    }
    return summary;
}

void remove_leftover_note_temps(const fs::path& dir) {
    // A save writes "<note>.tmp-…" beside the note and renames it over the note.
    remove_leftover_temps_in(dir, [](std::string_view name) { return is_note_name(fs::path(name)); });
}

}  // namespace zorvik::history
