#include "meeting/sessions.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "meeting/records.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/paths.h"
#include "zorvik/platform/env.h"
#include "zorvik/common/text.h"

namespace zorvik::meeting {
namespace fs = std::filesystem;

fs::path sessions_dir() { return platform::data_dir() / "sessions"; }

std::string stamp_to_iso(std::string_view text) {
    std::string_view s = trim(text);
    while (!s.empty() && s.back() == 'Z') s.remove_suffix(1);
    const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && s.size() >= 19 && s[10] == 'T' && s[13] == '-' && s[16] == '-')
        return fmt::format("{}T{}:{}:{}Z", s.substr(0, 10), s.substr(11, 2), s.substr(14, 2), s.substr(17, 2));
    return std::string(s);
}

Result<fs::path> validate_session_dir(std::string_view text, const fs::path& sessions) {
    if (trim(text).empty()) return fail("no session directory given");
    if (Status nul = refuse_nul_in_path(text); !nul) return std::unexpected(nul.error());
    if (char_count(text) > 1024) return fail("that path is implausibly long for a session");
    const fs::path given{std::string(text)};
    if (!given.is_absolute()) return failf("{} is not an absolute path", text);
    std::error_code ec;
    const fs::path root = fs::canonical(sessions, ec);
    if (ec) return failf("no sessions directory at {} ({})", display_path(sessions), ec.message());
    const fs::path canon = fs::canonical(given, ec);
    if (ec) return failf("cannot open {} ({})", text, ec.message());
    if (!path_starts_with(canon, root)) return failf("{} is outside the sessions directory", text);
    if (!fs::is_directory(canon, ec)) return failf("{} is not a session directory", text);
    return canon;
}

events::SessionEntry session_entry_for(const fs::path& folder, Refusals* refused) {
    events::SessionEntry e;
    const std::string name = folder.filename().string();
    e.id = is_valid_utf8(name) ? name : std::string();
    if (auto meta = read_meta_json(folder, refused); meta) {
        e.started_at = meta->started_at;
        e.ended_at = meta->ended_at;
        e.mode = meta->mode;
    } else {
        e.started_at = stamp_to_iso(e.id);
    }
    std::error_code ec;
    e.has_transcript = fs::is_regular_file(folder / "transcript.md", ec);
    e.has_notes = fs::is_regular_file(folder / "notes.md", ec);
    e.dir = display_path(folder);
    return e;
}

std::vector<events::SessionEntry> list_sessions(std::size_t limit, const fs::path& sessions, Refusals* refused) {
    std::error_code ec;
    fs::directory_iterator it(sessions, ec);
    if (ec) return {};
    std::vector<fs::path> kept;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        const fs::path p = sessions / it->path().filename();
        if (fs::is_directory(p, e2)) kept.push_back(p);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() > b.filename().string();
    });
    if (kept.size() > limit) kept.resize(limit);
    std::vector<events::SessionEntry> out;
    out.reserve(kept.size());
    for (const fs::path& p : kept) out.push_back(session_entry_for(p, refused));
    return out;
}

std::size_t listing_limit(std::optional<std::uint32_t> limit) {
    const std::uint32_t n = limit.value_or(50);
    return std::clamp<std::uint32_t>(n, 1, 200);
}

Result<NewFolder> create_meeting_folder(const std::string& stamp, const fs::path& sessions) {
    std::error_code ec;
    fs::create_directories(sessions, ec);
    if (ec)
        return std::unexpected(
            Error(ec.message()).context(fmt::format("failed to create {}", display_path(sessions / stamp))));
    for (int n = 1; n <= 1000; ++n) {
        const std::string id = n == 1 ? stamp : fmt::format("{}-{}", stamp, n);
        const fs::path path = sessions / id;
        // create_directory is false without an error when the folder is already there.
        if (fs::create_directory(path, ec)) return NewFolder{path, id};
        if (ec)
            return std::unexpected(Error(ec.message()).context(fmt::format("failed to create {}", display_path(path))));
    }
    return failf("failed to create {}", display_path(sessions / stamp));
}

}  // namespace zorvik::meeting
