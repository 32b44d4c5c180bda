#include <fmt/format.h>

#include <system_error>

#include "freemode/session.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"

namespace zorvik::freemode {

namespace fs = std::filesystem;

Result<std::optional<FreeNote>> finish_free_session(std::unique_ptr<FreeSession> s) {
    s->finish->store(true);
    Result<FreeCapture> joined = join_free_worker(*s);
    if (!joined) return std::unexpected(joined.error());
    FreeCapture& cap = *joined;

    const std::string narrative = weave_narrative(cap.pieces, s->refs);
    if (trim(narrative).empty()) {
        std::error_code ignored;
        fs::remove(s->assets_dir, ignored);
        return std::optional<FreeNote>{};
    }

    const fs::path refs_path = s->assets_dir / "refs.json";
    if (Status w = write_file_atomic(refs_path, serialize_refs_json(s->refs), WriteOptions{.follow_links = false}); !w)
        s->log(fmt::format("free: could not write {} ({})", refs_path.string(), w.error().display()));

    std::error_code ec;
    fs::create_directories(s->notes_dir, ec);
    if (ec)
        return std::unexpected(Error(ec.message()).context(fmt::format("failed to create {}", s->notes_dir.string())));
    const fs::path note_path = s->notes_dir / (s->stamp + ".md");
    const std::uint64_t ref_count = s->refs.size();
    const std::string note_text = note_file_text(s->stamp, cap.audio_secs, cap.chunks, ref_count, narrative);
    if (Status w = write_file_atomic(note_path, note_text, WriteOptions{.follow_links = false}); !w)
        return std::unexpected(w.error().context(fmt::format("failed to write {}", note_path.string())));

    FreeNote note;
    note.path = note_path;
    note.decode_ms = cap.decode_ms;
    note.excerpt = text_excerpt(narrative, kExcerptChars);
    note.refs = std::move(s->refs);
    note.audio_secs = cap.audio_secs;
    note.chunks = cap.chunks;
    note.ref_count = ref_count;
    note.mode = cap.mode;
    return std::optional<FreeNote>(std::move(note));
}

}  // namespace zorvik::freemode
