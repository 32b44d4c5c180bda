#include "surface/args.h"

#include <fmt/format.h>

#include "zorvik/common/fs.h"

namespace zorvik::shell {
namespace {

std::string_view found_name(const json::Value& v) {
    switch (v.data.index()) {
        case 0: return "null";
        case 1: return "a boolean";
        case 2: return "an unsigned integer";
        case 3: return "a negative integer";
        case 4: return "a floating-point number";
        case 5: return "a string";
        case 6: return "an array";
        default: return "an object";
    }
}

std::string missing(std::string_view cmd, std::string_view key) {
    return fmt::format("command {} is missing the required argument \"{}\"", cmd, key);
}

std::string wrong(std::string_view cmd, std::string_view key, std::string_view message) {
    return fmt::format("invalid argument \"{}\" for command {}: {}", key, cmd, message);
}

std::string wrong_type(std::string_view cmd, std::string_view key, const json::Value& v, ParamType t) {
    return wrong(cmd, key, fmt::format("expected {}, found {}", param_type_name(t), found_name(v)));
}

bool optional_type(ParamType t) {
    return t == ParamType::OptText || t == ParamType::OptBool || t == ParamType::OptU32 || t == ParamType::OptU64 ||
           t == ParamType::OptF64;
}

}  // namespace

std::string state_missing_error(std::string_view command, std::string_view key) {
    return fmt::format("state \"{}\" of command {} was never registered with the application", key, command);
}

std::expected<Args, std::string> take_args(const CommandSpec& spec, const std::variant<json::Value, RawBody>& body) {
    Args out;
    const json::Value* object = std::get_if<json::Value>(&body);
    const bool raw = object == nullptr;
    for (const Param& p : spec.params) {
        if (p.type == ParamType::App || p.type == ParamType::State) continue;
        if (raw)
            return std::unexpected(
                fmt::format("command {} takes its argument \"{}\" from a JSON object, but the call carried raw bytes",
                            spec.name, p.key));
        // A body that is not an object has no members.
        const json::Value* v = object->as_object() ? object->find_last(p.key) : nullptr;
        if (!v) {
            if (optional_type(p.type)) {
                out.add(p.key, std::monostate{});
                continue;
            }
            return std::unexpected(missing(spec.name, p.key));
        }
        if (optional_type(p.type) && v->is_null()) {
            out.add(p.key, std::monostate{});
            continue;
        }
        switch (p.type) {
            case ParamType::Text:
            case ParamType::OptText:
                if (!v->as_string()) return std::unexpected(wrong_type(spec.name, p.key, *v, p.type));
                // The system would end a path at a NUL and act on another file.
                if (p.key == "path")
                    if (Status nul = refuse_nul_in_path(*v->as_string()); !nul)
                        return std::unexpected(wrong(spec.name, p.key, nul.error().display()));
                out.add(p.key, *v->as_string());
                break;
            case ParamType::Bool:
            case ParamType::OptBool:
                if (!v->as_bool()) return std::unexpected(wrong_type(spec.name, p.key, *v, p.type));
                out.add(p.key, *v->as_bool());
                break;
            case ParamType::U64:
            case ParamType::OptU64:
                if (!v->as_unsigned()) return std::unexpected(wrong_type(spec.name, p.key, *v, p.type));
                out.add(p.key, *v->as_unsigned());
                break;
            case ParamType::OptU32:
                if (!v->as_unsigned()) return std::unexpected(wrong_type(spec.name, p.key, *v, p.type));
                if (*v->as_unsigned() > 0xFFFFFFFFull)
                    return std::unexpected(
                        wrong(spec.name, p.key,
                              fmt::format("{} is out of range for an unsigned 32-bit integer", *v->as_unsigned())));
                out.add(p.key, *v->as_unsigned());
                break;
            case ParamType::F64:
            case ParamType::OptF64:
                if (auto* u = v->as_unsigned())
                    out.add(p.key, static_cast<double>(*u));
                else if (auto* s = v->as_signed())
                    out.add(p.key, static_cast<double>(*s));
                else if (auto* f = v->as_float())
                    out.add(p.key, *f);
                else
                    return std::unexpected(wrong_type(spec.name, p.key, *v, p.type));
                break;
            case ParamType::Json: out.add(p.key, *v); break;
            case ParamType::UiPrefs: {
                if (!v->as_object() && !v->as_array()) return std::unexpected(wrong_type(spec.name, p.key, *v, p.type));
                auto prefs = read_ui_prefs(*v);
                if (!prefs) return std::unexpected(wrong(spec.name, p.key, reader_message(prefs.error())));
                out.add(p.key, std::move(*prefs));
                break;
            }
            case ParamType::App:
            case ParamType::State: break;
        }
    }
    return out;
}

const ArgValue* Args::find(std::string_view key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return &v;
    return nullptr;
}

const std::string& Args::text(std::string_view key) const { return std::get<std::string>(*find(key)); }
bool Args::boolean(std::string_view key) const { return std::get<bool>(*find(key)); }
std::uint64_t Args::u64(std::string_view key) const { return std::get<std::uint64_t>(*find(key)); }
double Args::f64(std::string_view key) const { return std::get<double>(*find(key)); }
const json::Value& Args::json(std::string_view key) const { return std::get<json::Value>(*find(key)); }
const UiPrefs& Args::prefs(std::string_view key) const { return std::get<UiPrefs>(*find(key)); }

std::optional<std::string> Args::opt_text(std::string_view key) const {
    auto* v = find(key);
    if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
    return std::get<std::string>(*v);
}
std::optional<bool> Args::opt_bool(std::string_view key) const {
    auto* v = find(key);
    if (!v || !std::holds_alternative<bool>(*v)) return std::nullopt;
    return std::get<bool>(*v);
}
std::optional<std::uint64_t> Args::opt_u64(std::string_view key) const {
    auto* v = find(key);
    if (!v || !std::holds_alternative<std::uint64_t>(*v)) return std::nullopt;
    return std::get<std::uint64_t>(*v);
}
std::optional<double> Args::opt_f64(std::string_view key) const {
    auto* v = find(key);
    if (!v || !std::holds_alternative<double>(*v)) return std::nullopt;
    return std::get<double>(*v);
}

}  // namespace zorvik::shell
