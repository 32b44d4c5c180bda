#include "meeting/transcript.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "meeting/sessions.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/text.h"

namespace zorvik::meeting {
namespace fs = std::filesystem;

std::vector<Line> collect_meeting_entries(std::string_view text) {
    std::vector<Line> out;
    for (std::string_view line : text_lines(text))
        if (auto l = parse_line(line); l) out.push_back(std::move(*l));
    return out;
}

std::vector<Line> read_transcript_lines(const fs::path& path, Refusals* refused) {
    auto text = read_session_file(path, refused);
    if (!text) return {};
    return collect_meeting_entries(*text);
}

std::vector<events::TranscriptTurn> build_turns(std::vector<Line> lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.t0 < b.t0; });
    std::vector<events::TranscriptTurn> turns;
    for (const Line& l : lines) {
        const std::string_view text = trim(l.text);
        if (text.empty()) continue;
        if (!turns.empty()) {
            events::TranscriptTurn& prev = turns.back();
            if (prev.speaker == l.speaker && l.t0 - prev.t1 < 1.5) {
                prev.text += ' ';
                prev.text += text;
                if (!std::isnan(l.t1)) prev.t1 = std::max(prev.t1, l.t1);
                continue;
            }
        }
        turns.push_back(events::TranscriptTurn{l.speaker, l.t0, l.t1, std::string(text)});
    }
    return turns;
}

std::vector<events::TranscriptTurn> merge_transcript_jsonl(const fs::path& folder, Refusals* refused) {
    std::vector<Line> lines = read_transcript_lines(folder / transcript_file_name("mic"), refused);
    std::vector<Line> sys = read_transcript_lines(folder / transcript_file_name("sys"), refused);
    lines.insert(lines.end(), std::make_move_iterator(sys.begin()), std::make_move_iterator(sys.end()));
    return build_turns(std::move(lines));
}

std::string turn_stamp(double seconds) {
    std::uint64_t s = 0;
    if (!(seconds > 0)) {
        s = 0;
    } else if (seconds >= 18446744073709551615.0) {
        s = std::numeric_limits<std::uint64_t>::max();
    } else {
        s = static_cast<std::uint64_t>(seconds);
    }
    return fmt::format("[{:02}:{:02}:{:02}]", s / 3600, s % 3600 / 60, s % 60);
}

std::string speaker_label(std::string_view speaker) {
    if (speaker.empty()) return {};
    std::size_t i = 0;
    const char32_t first = next_scalar(speaker, i);
    UChar in[2];
    int32_t in_len = 0;
    U16_APPEND_UNSAFE(in, in_len, static_cast<UChar32>(first));
    UChar up[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(up, 8, in, in_len, "", &status);
    std::string out;
    if (U_FAILURE(status)) {
        out.append(speaker.substr(0, i));
    } else {
        for (int32_t k = 0; k < n;) {
            UChar32 c;
            U16_NEXT(up, k, n, c);
            append_utf8(out, static_cast<char32_t>(c));
        }
    }
    out.append(speaker.substr(i));
    return out;
}

std::string render_turns(const std::vector<events::TranscriptTurn>& turns) {
    std::string out;
    for (const events::TranscriptTurn& t : turns)
        out += fmt::format("{} {}: {}\n\n", turn_stamp(t.t0), speaker_label(t.speaker), t.text);
    return out;
}

Result<std::vector<events::TranscriptTurn>> write_meeting_transcript(const fs::path& folder) {
    std::vector<events::TranscriptTurn> turns = merge_transcript_jsonl(folder);
    std::string name = folder.filename().string();
    if (!is_valid_utf8(name)) name.clear();
    std::string text = "# Meeting " + stamp_to_iso(name) + "\n\n";
    text += turns.empty() ? std::string(kNoSpeechLine) : render_turns(turns);
    const fs::path path = folder / "transcript.md";
    if (Status w = write_file_atomic(path, text, WriteOptions{.follow_links = false}); !w)
        return std::unexpected(w.error().context(fmt::format("failed to write {}", display_path(path))));
    return turns;
}

std::string_view strip_front_matter(std::string_view text) {
    if (text.size() < 4 || !text.starts_with("---\n")) return text;
    const std::size_t at = text.find("\n---\n", 4);
    if (at == std::string_view::npos) return text;
    std::string_view rest = text.substr(at + 5);
    while (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    return rest;
}

}  // namespace zorvik::meeting
