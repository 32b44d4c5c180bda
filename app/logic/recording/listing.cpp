#include "recording/listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <istream>

#include "payload/records.h"
#include "shell/json_text.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"
#include "zorvik/common/time.h"

namespace zorvik::shell {

namespace {
// A recording's notes sidecar holds a title and a summary.
constexpr std::uintmax_t kMaxNotesSidecarBytes = std::uintmax_t{1} << 20;
}  // namespace

namespace fs = std::filesystem;

namespace {

std::uint64_t be(std::string_view b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

fs::path beside(const fs::path& p, std::string_view suffix) {
    return p.parent_path() / fmt::format("{}.{}", p.stem().string(), suffix);
}

// T.partNN.mp4 of the running recording T.mp4.
bool is_live_part(const fs::path& entry, const std::optional<fs::path>& live) {
    if (!live || entry.parent_path() != live->parent_path()) return false;
    auto name = entry.filename().string();
    auto prefix = live->stem().string() + ".part";
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    auto rest = name.substr(prefix.size());
    return is_digit(rest[0]) && is_digit(rest[1]) && ascii_lower(rest.substr(2)) == ".mp4";
}

struct Entry {
    std::string at;
    std::string json;
};

}  // namespace

std::vector<Box> parse_boxes(std::string_view b) {
    std::vector<Box> out;
    std::size_t p = 0;
    while (p + 8 <= b.size()) {
        std::uint64_t size = be(b, p, 4);
        std::size_t header = 8;
        if (size == 0) {
            size = b.size() - p;
        } else if (size == 1) {
            if (p + 16 > b.size()) break;
            size = be(b, p + 8, 8);
            header = 16;
        }
        if (size < header || size > b.size() - p) break;
        out.push_back({b.substr(p + 4, 4), b.substr(p + header, size - header)});
        p += size;
    }
    return out;
}

MovieInfo movie_info_of_moov(std::string_view moov) {
    MovieInfo info;
    for (const auto& box : parse_boxes(moov)) {
        if (box.type == "mvhd") {
            info.duration_ms.reset();
            const auto& pl = box.payload;
            if (pl.empty()) continue;
            std::uint64_t scale = 0, dur = 0;
            if (pl[0] == 0 && pl.size() >= 20) {
                scale = be(pl, 12, 4);
                dur = be(pl, 16, 4);
                if (dur == 0xFFFFFFFFu) dur = 0;
            } else if (pl[0] == 1 && pl.size() >= 32) {
                scale = be(pl, 20, 4);
                dur = be(pl, 24, 8);
                if (dur == ~std::uint64_t{0}) dur = 0;
            } else {
                continue;
            }
            if (scale == 0 || dur == 0) continue;
            info.duration_ms = static_cast<std::uint64_t>(static_cast<unsigned __int128>(dur) * 1000 / scale);
        } else if (box.type == "trak" && !info.size) {
            for (const auto& t : parse_boxes(box.payload)) {
                if (t.type != "tkhd" || t.payload.empty()) continue;
                std::size_t off = t.payload[0] == 0 ? 76 : t.payload[0] == 1 ? 88 : 0;
                if (off == 0 || t.payload.size() < off + 8) continue;
                auto w = static_cast<std::uint32_t>((be(t.payload, off, 4) + 0x8000) >> 16);
                auto h = static_cast<std::uint32_t>((be(t.payload, off + 4, 4) + 0x8000) >> 16);
                if (w && h) {
                    info.size = {w, h};
                    break;
                }
            }
        }
    }
    return info;
}

MovieInfo movie_info(const fs::path& mp4) {
    auto opened = open_input_stream(mp4, ReadOptions{.own_only = true});
    if (!opened) return {};
    std::istream& f = **opened;
    f.seekg(0, std::ios::end);
    auto end = static_cast<std::uint64_t>(f.tellg());
    f.seekg(0);
    if (!f || end < 8) return {};
    std::uint64_t pos = 0;
    while (end - pos >= 8) {
        char h[16];
        if (!f.read(h, 8)) return {};
        std::string_view hv(h, 16);
        std::uint64_t size = be(hv, 0, 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (!f.read(h + 8, 8)) return {};
            size = be(hv, 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        if (size < header || size > end - pos) return {};
        if (hv.substr(4, 4) == "moov") {
            auto len = size - header;
            if (len > 64u << 20) return {};
            std::string moov(len, '\0');
            if (!f.read(moov.data(), static_cast<std::streamsize>(len))) return {};
            return movie_info_of_moov(moov);
        }
        pos += size;
        f.seekg(static_cast<std::streamoff>(pos));
        if (!f) return {};
    }
    return {};
}

std::string format_size_label(std::uint64_t n) {
    if (n < 1024) return fmt::format("{} bytes", n);
    if (n < (1u << 20)) return fmt::format("{} KB", static_cast<std::uint64_t>(std::round(n / 1024.0)));
    if (n < (1u << 30)) return fmt::format("{:.1f} MB", n / 1048576.0);
    return fmt::format("{:.1f} GB", n / 1073741824.0);
}

std::string duration_label(std::uint64_t ms) {
    auto s = ms / 1000;
    if (ms < 3'600'000) return fmt::format("{}:{:02}", s / 60, s % 60);
    return fmt::format("{}:{:02}:{:02}", ms / 3'600'000, (s % 3600) / 60, s % 60);
}

std::optional<std::string> stamp_time(std::string_view s) {
    if (s.size() < 19) return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!is_digit(s[i])) return std::nullopt;
    for (std::size_t i : {4, 7, 13, 16})
        if (s[i] != '-') return std::nullopt;
    if (s[10] != 'T') return std::nullopt;
    if (s.size() > 19) {
        if (s[19] != '-') return std::nullopt;
        for (char c : s.substr(20))
            if (!is_digit(c)) return std::nullopt;
    }
    return fmt::format("{}:{}:{}Z", s.substr(0, 13), s.substr(14, 2), s.substr(17, 2));
}

std::string list_recordings_json(const fs::path& data_dir, const std::optional<fs::path>& live) {
    auto rec_dir = data_dir / "recordings";
    auto shot_dir = data_dir / "screenshots";
    std::vector<Entry> recordings, screenshots;
    for (const auto& dir : {rec_dir, shot_dir, data_dir / "captures"}) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const auto& e = *it;
            auto ext = ascii_lower(e.path().extension().string());
            if (ext != ".mp4" && ext != ".png") continue;
            if (is_live_part(e.path(), live)) continue;
            std::error_code sec;
            if (e.is_symlink(sec) || e.is_directory(sec)) continue;
            auto bytes = e.file_size(sec);
            if (sec) bytes = 0;
            auto at = stamp_time(e.path().stem().string());
            if (!at) {
                auto t = e.last_write_time(sec);
                at = utc_iso(std::chrono::file_clock::to_sys(t));
            }
            std::string out;
            JsonWriter w(out);
            w.begin_object().member("path", e.path().string()).member("at", *at).member("bytes", bytes);
            w.member("size_label", format_size_label(bytes));
            if (ext == ".png") {
                std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
                auto opened = open_input_stream(e.path(), ReadOptions{.own_only = true});
                char h[24];
                if (opened && (*opened)->read(h, 24)) {
                    std::string_view hv(h, 24);
                    if (hv.substr(0, 8) == "\x89PNG\r\n\x1a\n" && hv.substr(12, 4) == "IHDR" && be(hv, 16, 4) &&
                        be(hv, 20, 4))
                        size = {static_cast<std::uint32_t>(be(hv, 16, 4)), static_cast<std::uint32_t>(be(hv, 20, 4))};
                }
                if (size)
                    w.member("width", size->first).member("height", size->second);
                else
                    w.key("width").null().key("height").null();
                auto side = e.path();
                w.member("reeditable", is_file(side.replace_extension("json"))).end_object();
                screenshots.push_back({*at, out});
                continue;
            }
            auto info = movie_info(e.path());
            w.member("duration_ms", info.duration_ms);
            if (info.duration_ms)
                w.member("duration_label", duration_label(*info.duration_ms));
            else
                w.key("duration_label").null();
            if (info.size)
                w.member("width", info.size->first).member("height", info.size->second);
            else
                w.key("width").null().key("height").null();
            auto wav = e.path();
            w.member("audio", is_file(wav.replace_extension("wav")));
            auto transcript = beside(e.path(), "transcript.md");
            w.member("transcript",
                     is_file(transcript) ? std::optional<std::string>(transcript.string()) : std::nullopt);
            std::optional<Notes> notes;
            // Private data of a known size: a huge or foreign sidecar is passed over.
            if (auto text = read_file(beside(e.path(), "notes.json"), private_file(kMaxNotesSidecarBytes)))
                if (auto n = read_notes_text(*text)) notes = *n;
            auto text_or_null = [&](const std::string Notes::*field) -> std::optional<std::string> {
                if (!notes || trim(*notes.*field).empty()) return std::nullopt;
                return *notes.*field;
            };
            w.member("title", text_or_null(&Notes::title));
            w.member("summary", text_or_null(&Notes::summary));
            w.member("summary_reason", text_or_null(&Notes::summary_reason));
            w.member("turns", notes ? std::optional<std::uint64_t>(notes->turns) : std::nullopt);
            w.end_object();
            recordings.push_back({*at, out});
        }
    }
    auto newest_first = [](const Entry& a, const Entry& b) { return a.at > b.at; };
    std::stable_sort(recordings.begin(), recordings.end(), newest_first);
    std::stable_sort(screenshots.begin(), screenshots.end(), newest_first);
    std::string out = "{";
    out += fmt::format(R"("dir":{0},"recordings_dir":{0},"screenshots_dir":{1},"recordings":[)",
                       json_quoted(rec_dir.string()), json_quoted(shot_dir.string()));
    for (std::size_t i = 0; i < recordings.size(); ++i) out += (i ? "," : "") + recordings[i].json;
    out += R"(],"screenshots":[)";
    for (std::size_t i = 0; i < screenshots.size(); ++i) out += (i ? "," : "") + screenshots[i].json;
    out += "]}";
    return out;
}

}  // namespace zorvik::shell
