#include "recording/sidecar.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "zorvik/common/fs.h"
#include "zorvik/common/json_members.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"

namespace zorvik::recording {
namespace fs = std::filesystem;

fs::path sidecar_path(const fs::path& file, std::string_view name) {
    const std::string stem = to_valid_utf8(file.has_filename() ? file.stem().string() : std::string());
    return file.parent_path() / fmt::format("{}.{}", stem, name);
}

fs::path notes_meta_path(const fs::path& recording) { return sidecar_path(recording, "notes.json"); }

namespace {

// A length written as null (not finite) reads back as not a number.
json::ParseResult<double> read_secs(const json::Value& v) {
    if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
    return json::read_f64(v);
}

constexpr json::Field<Notes> kNotesFields[] = {
    json::field<&Notes::v, json::read_u32>("v"),
    json::field<&Notes::title, json::content_to_string>("title"),
    json::field<&Notes::summary, json::content_to_string>("summary"),
    json::field<&Notes::summary_reason, json::content_to_string>("summary_reason"),
    json::field<&Notes::audio_secs, read_secs>("audio_secs"),
    json::field<&Notes::turns, json::read_u64>("turns"),
    json::field<&Notes::chapters, json::read_u64>("chapters"),
    json::field<&Notes::titles_backend, json::content_to_string>("titles_backend"),
    json::field<&Notes::notes_backend, json::content_to_string>("notes_backend"),
    json::field<&Notes::generated_at, json::content_to_string>("generated_at"),
    json::field<&Notes::renamed, json::read_bool>("renamed"),
};

Error parse_error(const json::ParseError& e) {
    if (e.line == 0) return Error(e.message);
    return Error(fmt::format("{} at line {} column {}", e.message, e.line, e.column));
}

}  // namespace

std::string notes_json_text(const Notes& n) {
    std::string out;
    JsonWriter w(out, JsonForm::Indented);
    w.begin_object()
        .member("v", n.v)
        .member("title", n.title)
        .member("summary", n.summary)
        .member("summary_reason", n.summary_reason)
        .member("audio_secs", n.audio_secs)
        .member("turns", n.turns)
        .member("chapters", n.chapters)
        .member("titles_backend", n.titles_backend)
        .member("notes_backend", n.notes_backend)
        .member("generated_at", n.generated_at)
        .member("renamed", n.renamed)
        .end_object();
    out += '\n';
    return out;
}

Result<Notes> parse_notes(std::string_view text) {
    auto v = json::parse(text);
    if (!v) return std::unexpected(parse_error(v.error()));
    if (!v->as_object()) return std::unexpected(parse_error(json::invalid_type_error(*v, "struct NotesMeta")));
    auto n = json::read_record<Notes>(*v, kNotesFields, "struct NotesMeta with 11 elements");
    if (!n) return std::unexpected(parse_error(n.error()));
    return std::move(*n);
}

Result<std::optional<std::string>> read_sidecar(const fs::path& path, std::uintmax_t max_bytes) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (st.type() == fs::file_type::not_found) return std::optional<std::string>{};
    if (ec) return fail(ec.message());
    if (st.type() == fs::file_type::symlink) return fail("it is a link");
    auto bytes = read_file(path, ReadOptions{.max_bytes = max_bytes, .own_only = true, .follow_links = false});
    if (!bytes) return std::unexpected(bytes.error());
    if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(*bytes));
}

Result<Notes> read_notes_meta(const fs::path& recording) {
    const fs::path path = notes_meta_path(recording);
    auto bytes = read_sidecar(path, kMaxNotesMetaBytes);
    if (!bytes)
        return failf("{} is there but could not be read ({}) — refusing rather than overwriting whatever it holds",
                     display_path(path), bytes.error().display());
    if (!*bytes) return Notes{};
    auto notes = parse_notes(**bytes);
    if (!notes)
        return std::unexpected(notes.error().context(
            fmt::format("{} is there but is not readable notes — refusing rather than overwriting whatever it holds",
                        display_path(path))));
    return notes;
}

Status check_sidecar_place(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (st.type() == fs::file_type::not_found) return {};
    std::string_view what = st.type() == fs::file_type::symlink     ? "a link"
                            : st.type() == fs::file_type::directory ? "a folder"
                            : st.type() != fs::file_type::regular   ? "not a regular file"
                                                                    : "";
    if (what.empty()) {
        if (Status own = check_replaceable_file(path); !own)
            return failf("{} {} — refusing rather than writing to it", display_path(path), own.error().display());
        return {};
    }
    return failf("{} is {} — refusing rather than writing through it", display_path(path), what);
}

Status write_notes_meta(const fs::path& recording, const Notes& notes) {
    const fs::path path = notes_meta_path(recording);
    const std::string text = notes_json_text(notes);
    // Beside and renamed in, never through a link, and only in a folder of this user's: a
    // recordings folder linked to another user's folder gets nothing written there.
    if (Status own = check_own_dir(path.parent_path()); !own)
        return failf("failed to write {} ({})", display_path(path), own.error().display());
    // The fixed temporary name an earlier version wrote through goes; it is never written to.
    fs::path legacy_tmp = path;
    legacy_tmp += ".tmp";
    std::error_code ec;
    fs::remove(legacy_tmp, ec);
    if (Status w = write_file_atomic(path, text, WriteOptions{.follow_links = false}); !w)
        return failf("failed to write {} ({})", display_path(path), w.error().display());
    return {};
}

}  // namespace zorvik::recording
