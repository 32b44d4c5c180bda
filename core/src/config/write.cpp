// The whole-file writer of config.toml: header, top-level keys in table order, then the
// arrays of tables, then [mode_keys].
#include <fmt/format.h>

#include "config/config.h"
#include "config/write.h"

namespace zorvik::config {
namespace {

constexpr std::string_view kHeader =
    "# Zorvik settings. Written by the app; safe to edit by hand.\n"
    "# Environment variables (ZORVIK_HOTKEY, ZORVIK_MODEL, ...) override anything here.\n"
    "\n";

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_bare_key(std::string_view k) {
    if (k.empty()) return false;
    for (char c : k)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

std::string escaped_basic(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (is_control(c))
                    out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                else
                    out += ch;
        }
    }
    out += '"';
    return out;
}

std::string key_text(std::string_view k) { return is_bare_key(k) ? std::string(k) : escaped_basic(k); }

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
        if (v) line(key, toml_string(*v));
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
            text.append(toml_string(v->front()));
        } else {
            text.push_back('\n');
            for (const auto& item : *v) {
                text.append("    ");
                text.append(toml_string(item));
                text.append(",\n");
            }
        }
        text.push_back(']');
        line(key, text);
    }
    void line(std::string_view key, std::string_view value) {
        out += key_text(key);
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

}  // namespace

std::string toml_string(std::string_view s) {
    bool basic = true, literal = true;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || (is_control(c) && c != '\t')) basic = false;
        if (c == '\'' || (is_control(c) && c != '\t')) literal = false;
    }
    if (!basic && !literal) return escaped_basic(s);
    const char quote = basic ? '"' : '\'';
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back(quote);
    out.append(s);
    out.push_back(quote);
    return out;
}

std::string serialize_config(const Config& c) {
    Writer w;
    w.str("hotkey", c.hotkey);
    w.str("palette_hotkey", c.palette_hotkey);
    w.str("model", c.model);
    w.str("vad_model", c.vad_model);
    w.str("dictionary", c.dictionary);
    w.str("cleanup_endpoint", c.cleanup_endpoint);
    w.str("local_model_url", c.local_model_url);
    w.str("local_model_name", c.local_model_name);
    w.str("cleanup_token", c.cleanup_token);
    w.str("account_email", c.account_email);
    w.u64("cleanup_timeout_ms", c.cleanup_timeout_ms);
    w.str("cleanup_escalation", c.cleanup_escalation);
    w.str("input_device", c.input_device);
    w.boolean("sounds", c.sounds);
    w.str("translate_language", c.translate_language);
    w.list("disabled_apps", c.disabled_apps);
    w.list("hidden_buttons", c.hidden_buttons);
    w.list("shown_buttons", c.shown_buttons);
    if (c.integrations && c.integrations->empty()) w.line("integrations", "[]");
    if (c.buttons && c.buttons->empty()) w.line("buttons", "[]");
    if (c.integrations)
        for (const auto& e : *c.integrations) {
            w.section("[[integrations]]");
            write_integration(w, e);
        }
    if (c.buttons)
        for (const auto& b : *c.buttons) {
            w.section("[[buttons]]");
            write_button(w, b);
        }
    if (c.mode_keys) {
        w.section("[mode_keys]");
        for (const auto& [mode, letter] : *c.mode_keys) w.line(mode, toml_string(letter));
    }
    return std::move(w.out);
}

Result<std::string> config_file_text(const Config& config) { return std::string(kHeader) + serialize_config(config); }

}  // namespace zorvik::config
