#include "meeting/records.h"

#include <fmt/format.h>

#include <limits>

#include "zorvik/common/fs.h"
#include "zorvik/common/json_members.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"

namespace zorvik::meeting {
namespace {

// Whole numbers keep ".0" so the file says it is a float.
void member_f64(std::string& out, std::string_view key, double v) {
    json_append_string(out, key);
    out += ':';
    json_append_f64_point(out, v);
}

json::ParseResult<float> read_f32(const json::Value& v) {
    auto d = json::read_f64(v);
    if (!d) return std::unexpected(json::invalid_type_error(v, "f32"));
    // Past the f32 range the value would be written back as null.
    if (std::fabs(*d) > std::numeric_limits<float>::max()) return std::unexpected(json::invalid_value_error(v, "f32"));
    return static_cast<float>(*d);
}

json::ParseResult<std::uint16_t> read_u16(const json::Value& v) {
    auto* u = v.as_unsigned();
    if (!u) return std::unexpected(json::invalid_type_error(v, "u16"));
    if (*u > std::numeric_limits<std::uint16_t>::max()) return std::unexpected(json::invalid_value_error(v, "u16"));
    return static_cast<std::uint16_t>(*u);
}

constexpr json::Field<Line> kLineFields[] = {
    json::field<&Line::v, json::read_u32>("v", json::Presence::Required),
    json::field<&Line::t0, json::read_f64>("t0", json::Presence::Required),
    json::field<&Line::t1, json::read_f64>("t1", json::Presence::Required),
    json::field<&Line::speaker, json::content_to_string>("speaker", json::Presence::Required),
    json::field<&Line::text, json::content_to_string>("text", json::Presence::Required),
    json::field<&Line::no_speech, read_f32>("no_speech", json::Presence::Required),
    json::field<&Line::chunk, json::read_u64>("chunk", json::Presence::Required),
    json::field<&Line::src, json::content_to_string>("src", json::Presence::Required),
};

constexpr json::Field<StreamMeta> kStreamFields[] = {
    json::field<&StreamMeta::device, json::content_to_string>("device", json::Presence::Required),
    json::field<&StreamMeta::sample_rate, json::read_u32>("sample_rate", json::Presence::Required),
    json::field<&StreamMeta::channels, read_u16>("channels", json::Presence::Required),
};

json::ParseResult<std::map<std::string, StreamMeta>> read_streams(const json::Value& v) {
    const json::Object* members = v.as_object();
    if (!members) return std::unexpected(json::invalid_type_error(v, "a map"));
    std::map<std::string, StreamMeta> out;
    for (const auto& [label, value] : *members) {
        auto s = json::read_record<StreamMeta>(value, kStreamFields, "struct StreamMeta with 3 elements");
        if (!s) return std::unexpected(std::move(s.error()));
        out[label] = std::move(*s);  // a repeated label keeps the later value
    }
    return out;
}

constexpr json::Field<Meta> kMetaFields[] = {
    json::field<&Meta::v, json::read_u32>("v", json::Presence::Required),
    json::field<&Meta::id, json::content_to_string>("id", json::Presence::Required),
    json::field<&Meta::started_at, json::content_to_string>("started_at", json::Presence::Required),
    json::field<&Meta::ended_at, json::content_to_string>("ended_at"),
    json::field<&Meta::mode, json::content_to_string>("mode", json::Presence::Required),
    json::field<&Meta::model, json::content_to_string>("model", json::Presence::Required),
    json::field<&Meta::vad, json::content_to_string>("vad", json::Presence::Required),
    json::field<&Meta::streams, read_streams>("streams"),
    json::field<&Meta::segment_seconds, json::read_u64>("segment_seconds", json::Presence::Required),
    json::field<&Meta::app, json::content_to_string>("app", json::Presence::Required),
    json::field<&Meta::loopback_error, json::content_to_string>("loopback_error"),
};

Error parse_error(const json::ParseError& e) {
    if (e.line == 0) return Error(e.message);
    return Error(fmt::format("{} at line {} column {}", e.message, e.line, e.column));
}

// Exactly one object, white space around it allowed.
Result<json::Value> parse_object(std::string_view text) {
    auto v = json::parse(text);
    if (!v) return std::unexpected(parse_error(v.error()));
    if (!v->as_object()) return std::unexpected(parse_error(json::invalid_type_error(*v, "an object")));
    return std::move(*v);
}

void indented_member(std::string& out, int level, std::string_view key) {
    out.append(static_cast<std::size_t>(level) * 2, ' ');
    json_append_string(out, key);
    out += ": ";
}

}  // namespace

std::string meta_json_text(const Meta& m) {
    std::string out = "{\n";
    auto text = [&](std::string_view key, std::string_view value, bool last = false) {
        indented_member(out, 1, key);
        json_append_string(out, value);
        out += last ? "\n" : ",\n";
    };
    auto number = [&](std::string_view key, std::uint64_t value, bool last = false) {
        indented_member(out, 1, key);
        out += std::to_string(value);
        out += last ? "\n" : ",\n";
    };
    number("v", m.v);
    text("id", m.id);
    text("started_at", m.started_at);
    text("ended_at", m.ended_at);
    text("mode", m.mode);
    text("model", m.model);
    text("vad", m.vad);
    indented_member(out, 1, "streams");
    if (m.streams.empty()) {
        out += "{},\n";
    } else {
        out += "{\n";
        std::size_t i = 0;
        for (const auto& [label, s] : m.streams) {
            indented_member(out, 2, label);
            out += "{\n";
            indented_member(out, 3, "device");
            json_append_string(out, s.device);
            out += ",\n";
            indented_member(out, 3, "sample_rate");
            out += std::to_string(s.sample_rate) + ",\n";
            indented_member(out, 3, "channels");
            out += std::to_string(s.channels) + "\n";
            out += "    }";
            out += ++i < m.streams.size() ? ",\n" : "\n";
        }
        out += "  },\n";
    }
    number("segment_seconds", m.segment_seconds);
    const bool has_error = !m.loopback_error.empty();
    text("app", m.app, !has_error);
    if (has_error) text("loopback_error", m.loopback_error, true);
    out += "}";
    return out;
}

Status write_meta_json(const Meta& meta, const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "meta.json";
    const std::string text = meta_json_text(meta);
    if (Status w = write_file_atomic(path, text, WriteOptions{.follow_links = false}); !w)
        return std::unexpected(w.error().context(fmt::format("failed to write {}", display_path(path))));
    return {};
}

Result<Meta> parse_meta(std::string_view text) {
    auto v = parse_object(text);
    if (!v) return std::unexpected(v.error());
    auto m =
        json::read_record<Meta>(*v, kMetaFields, "struct Meta with 11 elements", Meta{.segment_seconds = 0, .app = {}});
    if (!m) return std::unexpected(parse_error(m.error()));
    return std::move(*m);
}

namespace {
// A session's meta.json is a few hundred bytes.
constexpr std::uintmax_t kMaxMetaBytes = std::uintmax_t{1} << 20;
}  // namespace

Result<Meta> read_meta_json(const std::filesystem::path& folder, Refusals* refused) {
    const std::filesystem::path path = folder / "meta.json";
    auto text = read_session_file(path, refused, kMaxMetaBytes);
    if (!text)
        return std::unexpected(std::move(text.error()).context(fmt::format("failed to read {}", display_path(path))));
    auto meta = parse_meta(*text);
    if (!meta)
        return std::unexpected(
            std::move(meta.error()).context(fmt::format("{} is not a meta.json", display_path(path))));
    return meta;
}

Result<std::string> serialize_line(const Line& l) {
    std::string out = "{";
    out += "\"v\":" + std::to_string(l.v) + ",";
    member_f64(out, "t0", l.t0);
    out += ',';
    member_f64(out, "t1", l.t1);
    out += ",\"speaker\":";
    json_append_string(out, l.speaker);
    out += ",\"text\":";
    json_append_string(out, l.text);
    out += ",\"no_speech\":";
    json_append_f32_point(out, l.no_speech);
    out += ",\"chunk\":" + std::to_string(l.chunk);
    out += ",\"src\":";
    json_append_string(out, l.src);
    out += '}';
    return out;
}

Result<Line> parse_line(std::string_view text) {
    auto v = parse_object(text);
    if (!v) return std::unexpected(v.error());
    auto l = json::read_record<Line>(*v, kLineFields, "struct Line with 8 elements");
    if (!l) return std::unexpected(parse_error(l.error()));
    return std::move(*l);
}

namespace {

// A session's files are the user's own regular files, never read through a link.
constexpr ReadOptions session_file(std::uintmax_t max_bytes) {
    return {.max_bytes = max_bytes, .own_only = true, .follow_links = false};
}

Result<std::string> utf8_only(Result<std::string> text) {
    if (text && !is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
    return text;
}

}  // namespace

Result<std::string> read_utf8_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
    return utf8_only(read_file(path, session_file(max_bytes)));
}

Result<std::string> read_session_file(const std::filesystem::path& path, Refusals* refused, std::uintmax_t max_bytes) {
    auto text = read_file(path, session_file(max_bytes));
    std::error_code ec;
    // Only what the file facility refused (its size, owner or kind) is named; text that is not
    // UTF-8 is a damaged record, read as none, as a missing one is.
    if (!text && refused && std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        refused->push_back(fmt::format("{} ({})", display_path(path), text.error().display()));
    return utf8_only(std::move(text));
}

std::string transcript_file_name(std::string_view source) { return fmt::format("transcript.{}.jsonl", source); }

}  // namespace zorvik::meeting
