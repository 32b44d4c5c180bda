// The whole-file writer of config.toml: header, top-level keys in table order, then the
// arrays of tables, then [mode_keys].
#include <fmt/format.h>

#include "config/config.h"
#include "zorvik/common/toml_write.h"

namespace zorvik::config {
namespace {

constexpr std::string_view kHeader =
    "# Zorvik settings. Written by the app; safe to edit by hand.\n"
    "# Environment variables (ZORVIK_HOTKEY, ZORVIK_MODEL, ...) override anything here.\n"
    "\n";

class Writer {
public:
    std::string out;

    // Starts a section; sections after the first are separated by one empty line.
    void section(std::string_view header) {
        if (!out.empty()) out += '\n';
        out += header;
        out += '\n';
    }
    void str(std::string_view key, const std::optional<std::string>& v) {
        if (v) line(key, toml::plain_string(*v));
    }
    void u64(std::string_view key, const std::optional<std::uint64_t>& v) {
        if (v) line(key, std::to_string(*v));
    }
    void boolean(std::string_view key, const std::optional<bool>& v) {
        if (v) line(key, *v ? "true" : "false");
    }
    void list(std::string_view key, const std::optional<std::vector<std::string>>& v) {
        if (!v) return;
        if (v->empty()) return line(key, "[]");
        std::string text = "[";
        if (v->size() == 1) {
            text.append(toml::plain_string(v->front()));
        } else {
            text.push_back('\n');
            for (const auto& item : *v) {
                text.append("    ");
                text.append(toml::plain_string(item));
                text.append(",\n");
            }
        }
        text.push_back(']');
        line(key, text);
    }
    void line(std::string_view key, std::string_view value) {
        out += toml::key_text(key);
        out += " = ";
        out += value;
        out += '\n';
    }
};

void write_integration(Writer& w, const IntegrationEntry& e) {
    w.str("name", e.name);
    w.str("url", e.url);
    w.str("secret", e.secret);
    w.str("auth", e.auth);
    w.list("events", e.events);
    w.str("trigger", e.trigger);
}

void write_step(Writer& w, const StepEntry& s) {
    w.str("kind", s.kind);
    w.str("language", s.language);
    w.str("prompt", s.prompt);
    w.str("integration", s.integration);
    w.str("command", s.command);
    w.list("args", s.args);
    w.u64("timeout_ms", s.timeout_ms);
}

void write_button(Writer& w, const ButtonEntry& b) {
    w.str("id", b.id);
    w.str("label", b.label);
    w.str("key", b.key);
    w.str("icon", b.icon);
    w.list("where", b.where);
    w.str("kind", b.kind);
    w.str("integration", b.integration);
    w.str("command", b.command);
    w.list("args", b.args);
    w.boolean("wait", b.wait);
    w.str("stdout", b.stdout_to);
    w.u64("timeout_ms", b.timeout_ms);
    w.boolean("approved", b.approved);
    w.str("input", b.input);
    if (b.steps && b.steps->empty()) w.line("steps", "[]");
    if (b.steps)
        for (const auto& s : *b.steps) {
            w.section("[[buttons.steps]]");
            write_step(w, s);
        }
}

// A row's top-level line: a value, or "[]" for an empty array of tables.
void put_line(Writer& w, std::string_view key, const std::optional<std::string>& v) { w.str(key, v); }
void put_line(Writer& w, std::string_view key, const std::optional<std::uint64_t>& v) { w.u64(key, v); }
void put_line(Writer& w, std::string_view key, const std::optional<bool>& v) { w.boolean(key, v); }
void put_line(Writer& w, std::string_view key, const std::optional<std::vector<std::string>>& v) { w.list(key, v); }
template <typename Entry>
void put_line(Writer& w, std::string_view key, const std::optional<std::vector<Entry>>& v) {
    if (v && v->empty()) w.line(key, "[]");
}
void put_line(Writer&, std::string_view, const std::optional<std::map<std::string, std::string>>&) {}

// A row's sections, after every top-level line: its array of tables, or its table.
template <typename V>
void put_section(Writer&, std::string_view, const std::optional<V>&) {}
void put_section(Writer& w, std::string_view key, const std::optional<std::vector<IntegrationEntry>>& v) {
    if (v)
        for (const auto& e : *v) {
            w.section(fmt::format("[[{}]]", key));
            write_integration(w, e);
        }
}
void put_section(Writer& w, std::string_view key, const std::optional<std::vector<ButtonEntry>>& v) {
    if (v)
        for (const auto& b : *v) {
            w.section(fmt::format("[[{}]]", key));
            write_button(w, b);
        }
}
void put_section(Writer& w, std::string_view key, const std::optional<std::map<std::string, std::string>>& v) {
    if (!v) return;
    w.section(fmt::format("[{}]", key));
    for (const auto& [name, value] : *v) w.line(name, toml::plain_string(value));
}

}  // namespace

std::string serialize_config(const Config& c) {
    Writer w;
#define ZORVIK_SETTING_LINE(key, ...) put_line(w, #key, c.key);
    ZORVIK_SETTINGS(ZORVIK_SETTING_LINE)
#undef ZORVIK_SETTING_LINE
#define ZORVIK_SETTING_SECTION(key, ...) put_section(w, #key, c.key);
    ZORVIK_SETTINGS(ZORVIK_SETTING_SECTION)
#undef ZORVIK_SETTING_SECTION
    return std::move(w.out);
}

Result<std::string> config_file_text(const Config& config) { return std::string(kHeader) + serialize_config(config); }

}  // namespace zorvik::config
