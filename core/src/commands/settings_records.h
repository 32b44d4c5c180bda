#pragma once
// The integration, button and step records that set_config carries in its lists. Reading
// checks JSON types and required members only; values are judged when applied.
#include <zorvik/common/json_reader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::cmd {

struct IntegrationEdit {
    std::string name;
    std::string url;
    std::optional<std::string> secret;
    std::optional<std::string> auth;
    std::optional<std::vector<std::string>> events;
    std::optional<std::string> trigger;
    friend bool operator==(const IntegrationEdit&, const IntegrationEdit&) = default;
};

// Members absent from the command keep their defaults; null is refused for every member.
struct StepSpec {
    std::string kind;
    std::string language;
    std::string prompt;
    std::string integration;
    std::string command;
    std::vector<std::string> args;
    std::uint64_t timeout_ms = 0;
    friend bool operator==(const StepSpec&, const StepSpec&) = default;
};

// No `approved` member: approval is given only by approve_action.
struct ButtonEdit {
    std::string id;
    std::optional<std::string> label;
    std::optional<std::string> key;
    std::optional<std::string> icon;
    std::optional<std::vector<std::string>> where;
    std::optional<std::string> kind;
    std::optional<std::string> integration;
    std::optional<std::string> command;
    std::optional<std::vector<std::string>> args;
    std::optional<bool> wait;
    std::optional<std::string> stdout_;  // key "stdout"; the plain name is a macro in <cstdio>
    std::optional<std::uint64_t> timeout_ms;
    std::optional<std::string> input;
    std::optional<std::vector<StepSpec>> steps;
    friend bool operator==(const ButtonEdit&, const ButtonEdit&) = default;
};

json::ParseResult<IntegrationEdit> read_integration_edit(const json::Value& v);
json::ParseResult<ButtonEdit> read_button_edit(const json::Value& v);
json::ParseResult<StepSpec> read_step_spec(const json::Value& v);

// Lists in order; the first refused item refuses the list.
json::ParseResult<std::vector<IntegrationEdit>> content_integration_edit_list(const json::Value& v);
json::ParseResult<std::vector<ButtonEdit>> content_button_edit_list(const json::Value& v);
json::ParseResult<std::vector<StepSpec>> content_step_spec_list(const json::Value& v);

// The same lists where null means none.
json::ParseResult<std::optional<std::vector<IntegrationEdit>>> read_optional_integration_list(const json::Value& v);
json::ParseResult<std::optional<std::vector<ButtonEdit>>> read_optional_button_list(const json::Value& v);

}  // namespace zorvik::cmd
