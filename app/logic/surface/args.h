#pragma once
// Taking a command's arguments out of the page's call, by the command's parameter list.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "payload/records.h"
#include "surface/call.h"
#include "surface/commands.h"
#include "zorvik/common/json_reader.h"

namespace zorvik::shell {

// One taken argument; monostate for the application handle, a state and an absent optional.
using ArgValue = std::variant<std::monostate, std::string, bool, std::uint64_t, double, json::Value, UiPrefs>;

class Args {
public:
    const std::string& text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::uint64_t u64(std::string_view key) const;
    double f64(std::string_view key) const;
    const json::Value& json(std::string_view key) const;
    const UiPrefs& prefs(std::string_view key) const;
    std::optional<std::string> opt_text(std::string_view key) const;
    std::optional<bool> opt_bool(std::string_view key) const;
    std::optional<std::uint64_t> opt_u64(std::string_view key) const;
    std::optional<double> opt_f64(std::string_view key) const;

    void add(std::string_view key, ArgValue v) { values_.emplace_back(std::string(key), std::move(v)); }

private:
    const ArgValue* find(std::string_view key) const;
    std::vector<std::pair<std::string, ArgValue>> values_;
};

// Takes the JSON arguments of `spec` from `body` in declaration order; the first that cannot
// be taken gives the error text for the page. State and app parameters are not looked at here.
std::expected<Args, std::string> take_args(const CommandSpec& spec, const std::variant<json::Value, RawBody>& body);

// The error for a managed state that was never registered.
std::string state_missing_error(std::string_view command, std::string_view key);

}  // namespace zorvik::shell
