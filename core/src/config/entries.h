#pragma once
// The records the settings file keeps as arrays of tables: integrations, buttons and the
// steps of a chain button. Every key is optional; consumers apply the defaults.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::config {

struct IntegrationEntry {
    std::optional<std::string> name;
    std::optional<std::string> url;
    std::optional<std::string> secret;  // stored form "dpapi:…" or a plain secret
    std::optional<std::string> auth;
    std::optional<std::vector<std::string>> events;
    std::optional<std::string> trigger;
    friend bool operator==(const IntegrationEntry&, const IntegrationEntry&) = default;
};

struct StepEntry {
    std::optional<std::string> kind;
    std::optional<std::string> language;
    std::optional<std::string> prompt;
    std::optional<std::string> integration;
    std::optional<std::string> command;
    std::optional<std::vector<std::string>> args;
    std::optional<std::uint64_t> timeout_ms;
    friend bool operator==(const StepEntry&, const StepEntry&) = default;
};

struct ButtonEntry {
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<std::string> key;
    std::optional<std::string> icon;
    std::optional<std::vector<std::string>> where;
    std::optional<std::string> kind;
    std::optional<std::string> integration;
    std::optional<std::string> command;
    std::optional<std::vector<std::string>> args;
    std::optional<bool> wait;
    std::optional<std::string> stdout_to;  // key `stdout`
    std::optional<std::uint64_t> timeout_ms;
    std::optional<bool> approved;
    std::optional<std::string> input;
    std::optional<std::vector<StepEntry>> steps;
    friend bool operator==(const ButtonEntry&, const ButtonEntry&) = default;
};

}  // namespace zorvik::config
