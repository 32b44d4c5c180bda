#include "freemode/refs.h"

#include <fmt/format.h>

#include <limits>
#include <system_error>

#include "freemode/session.h"
#include "recycle/recycle.h"
#include "zorvik/common/chars.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/text.h"

namespace zorvik::freemode {

namespace fs = std::filesystem;

std::string_view kind_name(FreeRefKind k) {
    switch (k) {
        case FreeRefKind::Text: return "text";
        case FreeRefKind::Image: return "image";
        case FreeRefKind::Element: return "element";
    }
    return "text";
}

std::pair<std::string, bool> truncate_chars(std::string_view text, std::size_t n) {
    if (char_count(text) > n) return {take_chars(text, n), true};
    return {std::string(text), false};
}

std::string text_excerpt(std::string_view text, std::size_t n) {
    std::string joined;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!joined.empty()) joined += ' ';
        joined += word;
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = next_scalar(text, i);
        if (chars::is_white_space(c))
            flush();
        else
            word.append(text.substr(at, i - at));
    }
    flush();
    if (char_count(joined) > n) return take_chars(joined, n) + "…";
    return joined;
}

std::string ref_preview(const FreeRef& r) { return r.text ? text_excerpt(*r.text, kPreviewChars) : r.source; }

std::expected<fs::path, std::string> check_capture_path(const fs::path& assets_dir, std::string_view path) {
    if (trim(path).empty()) return std::unexpected("no path given");
    if (Status nul = refuse_nul_in_path(path); !nul) return std::unexpected(nul.error().display());
    if (char_count(path) > kCapturePathMaxChars) return std::unexpected("that path is implausibly long for a capture");
    const std::string quoted = debug_quoted(path);
    const fs::path given(path);
    if (!given.is_absolute()) return std::unexpected(fmt::format("{} is not an absolute path", quoted));
    std::error_code ec;
    const fs::path root = fs::canonical(assets_dir, ec);
    if (ec) return std::unexpected(fmt::format("no assets directory at {} ({})", assets_dir.string(), ec.message()));
    const fs::path target = fs::canonical(given, ec);
    if (ec) return std::unexpected(fmt::format("cannot open {} ({})", quoted, ec.message()));
    auto r = root.begin();
    auto t = target.begin();
    for (; r != root.end(); ++r, ++t) {
        if (t == target.end() || *r != *t)
            return std::unexpected(fmt::format("{} is outside this session's assets directory", quoted));
    }
    if (!fs::is_regular_file(target, ec)) return std::unexpected(fmt::format("{} is not a file", quoted));
    return target;
}

const FreeRef& push_free_ref(FreeSession& s, FreeRef r) {
    s.refs.push_back(std::move(r));
    return s.refs.back();
}

Filed file_selection(FreeSession& s, double at_secs, std::string_view selection, std::string program) {
    const std::string_view trimmed = trim(selection);
    if (trimmed.empty()) return std::unexpected("nothing is selected");
    auto [text, cut] = truncate_chars(trimmed, kRefTextMaxChars);
    FreeRef r;
    r.kind = FreeRefKind::Text;
    r.source = std::move(program);
    r.text = std::move(text);
    r.truncated = cut;
    r.n = s.refs.size() + 1;
    r.at_secs = at_secs;
    return push_free_ref(s, std::move(r));
}

Filed add_element_ref(FreeSession& s, double at_secs, const pick::PickedElement& element,
                      std::optional<std::string_view> screenshot) {
    std::optional<fs::path> shot;
    if (screenshot) {
        auto checked = check_capture_path(s.assets_dir, *screenshot);
        if (!checked) return std::unexpected(checked.error());
        shot = std::move(*checked);
    }
    FreeRef r;
    r.kind = FreeRefKind::Element;
    auto [text, cut] = truncate_chars(trim(element.text), kRefTextMaxChars);
    if (!text.empty()) r.text = std::move(text);
    r.truncated = cut;
    if (auto name = trim(element.name); !name.empty()) r.name = std::string(name);
    if (auto role = trim(element.role); !role.empty()) r.role = std::string(role);
    r.source = element.process;
    if (shot) r.path = recycle::path_display_text(*shot);
    r.rect = Rect{element.x, element.y, element.w, element.h};
    r.at_secs = at_secs;
    r.n = s.refs.size() + 1;
    return push_free_ref(s, std::move(r));
}

Filed add_image_ref(FreeSession& s, std::string_view path) {
    const double at = free_session_secs(s);
    auto checked = check_capture_path(s.assets_dir, path);
    if (!checked) return std::unexpected(checked.error());
    FreeRef r;
    r.kind = FreeRefKind::Image;
    r.source = checked->has_filename() ? to_valid_utf8(checked->filename().string()) : std::string();
    r.path = recycle::path_display_text(*checked);
    r.n = s.refs.size() + 1;
    r.at_secs = at;
    return push_free_ref(s, std::move(r));
}

std::string quote_block(std::string_view text, std::string_view attribution) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trim(line).empty())
            out += ">\n";
        else
            out += fmt::format("> {}\n", line);
        pos = last ? text.size() : end + 1;
    }
    out += "> ";
    out += attribution;
    return out;
}

std::string element_attribution(const FreeRef& r) {
    std::string out = "— element";
    if (r.name) out += fmt::format(" '{}'", text_excerpt(*r.name, std::numeric_limits<std::size_t>::max()));
    if (r.role) out += fmt::format(" ({})", *r.role);
    if (!r.source.empty()) out += fmt::format(" in {}", r.source);
    return out;
}

std::string render_free_ref(const FreeRef& r) {
    const std::string nothing = fmt::format("*(ref {} — nothing captured)*", r.n);
    if (r.kind == FreeRefKind::Image && r.path) return fmt::format("![ref {}]({})", r.n, *r.path);
    if (r.kind != FreeRefKind::Element) {
        if (!r.text) return nothing;
        return quote_block(
            *r.text, r.source.empty() ? std::string("— selection") : fmt::format("— selection from {}", r.source));
    }
    if (!r.path && !r.text) return nothing;
    std::vector<std::string> parts;
    if (r.path) parts.push_back(fmt::format("![ref {}]({})", r.n, *r.path));
    if (r.text)
        parts.push_back(quote_block(*r.text, element_attribution(r)));
    else
        parts.push_back(fmt::format("*{}*", element_attribution(r)));
    return fmt::format("{}", fmt::join(parts, "\n\n"));
}

std::string weave_narrative(const std::vector<FreePiece>& pieces, const std::vector<FreeRef>& refs) {
    std::vector<std::string> blocks;
    std::size_t next = 0;
    bool last_is_speech = false;
    double prev_t1 = 0.0;
    for (const FreePiece& p : pieces) {
        while (next < refs.size() && p.t0 >= refs[next].at_secs) {
            blocks.push_back(render_free_ref(refs[next++]));
            last_is_speech = false;
        }
        const std::string_view text = trim(p.text);
        if (!blocks.empty() && last_is_speech && p.t0 - prev_t1 < kPieceJoinGapSecs) {
            blocks.back() += ' ';
            blocks.back() += text;
        } else {
            blocks.emplace_back(text);
        }
        prev_t1 = p.t1;
        last_is_speech = true;
    }
    for (; next < refs.size(); ++next) blocks.push_back(render_free_ref(refs[next]));
    return fmt::format("{}", fmt::join(blocks, "\n\n"));
}

std::string json_seconds(double v) {
    std::string out;
    json_append_f64_point(out, v);
    return out;
}

namespace {

std::string json_quoted(std::string_view s) {
    std::string out;
    json_append_string(out, s);
    return out;
}

// Members in refs.json order; `sep` goes between them, `indent` before each.
std::string ref_members(const FreeRef& r, std::string_view indent, std::string_view sep, std::string_view key_sep,
                        const std::string& rect) {
    std::vector<std::string> m;
    auto add = [&](std::string_view key, std::string value) {
        m.push_back(fmt::format("{}\"{}\"{}{}", indent, key, key_sep, value));
    };
    add("n", std::to_string(r.n));
    add("at_secs", json_seconds(r.at_secs));
    add("kind", json_quoted(kind_name(r.kind)));
    add("source", json_quoted(r.source));
    if (r.path) add("path", json_quoted(*r.path));
    if (r.text) add("text", json_quoted(*r.text));
    if (r.rect) add("rect", rect);
    if (r.name) add("name", json_quoted(*r.name));
    if (r.role) add("role", json_quoted(*r.role));
    add("truncated", r.truncated ? "true" : "false");
    return fmt::format("{}", fmt::join(m, sep));
}

}  // namespace

std::string serialize_rect(const Rect& r) {
    return fmt::format(R"({{"x":{},"y":{},"w":{},"h":{}}})", r.x, r.y, r.w, r.h);
}

std::string serialize_free_ref(const FreeRef& r) {
    return fmt::format("{{{}}}", ref_members(r, "", ",", ":", r.rect ? serialize_rect(*r.rect) : std::string()));
}

std::string serialize_turn(std::string_view speaker, std::string_view text, double t0, double t1) {
    return fmt::format(R"({{"speaker":{},"t0":{},"t1":{},"text":{}}})", json_quoted(speaker), json_seconds(t0),
                       json_seconds(t1), json_quoted(text));
}

std::string serialize_refs_json(const std::vector<FreeRef>& refs) {
    if (refs.empty()) return "[]";
    std::vector<std::string> objects;
    for (const FreeRef& r : refs) {
        std::string rect;
        if (r.rect)
            rect = fmt::format("{{\n      \"x\": {},\n      \"y\": {},\n      \"w\": {},\n      \"h\": {}\n    }}",
                               r.rect->x, r.rect->y, r.rect->w, r.rect->h);
        objects.push_back(fmt::format("  {{\n{}\n  }}", ref_members(r, "    ", ",\n", ": ", rect)));
    }
    return fmt::format("[\n{}\n]", fmt::join(objects, ",\n"));
}

std::string note_file_text(std::string_view stamp, double audio_secs, std::uint64_t chunks, std::uint64_t refs,
                           std::string_view narrative) {
    return fmt::format(
        "---\nrecorded: {}Z\naudio_seconds: {:.1f}\nchunks: {}\nkind: free-session\nrefs: {}\n---\n\n{}\n", stamp,
        audio_secs, chunks, refs, narrative);
}

}  // namespace zorvik::freemode
