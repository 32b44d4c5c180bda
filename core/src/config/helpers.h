#pragma once
// Small settings-layer operations that other engine modules call.
#include <optional>
#include <string>
#include <string_view>

#include "events/records.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/toml.h"

namespace zorvik::config {

// Control characters become spaces, white-space runs become one space, and only the last
// 400 characters are kept.
std::string squash_context(std::string_view text);

// A user-interface element as focus reading reports it.
struct ElementRecord {
    std::optional<std::string> name;
    std::optional<std::string> control_type;
    std::optional<std::string> value;
};
// Name, <control type> and "value", the empty ones left out; "unknown" when all are.
std::string describe_element(const ElementRecord& e);
// False for control types that never take typed text (exact comparison).
bool is_text_target_control(const ElementRecord& e);

// True for a replacement table whose "from" is a string equal to `from` ignoring ASCII case.
bool replacement_from_matches(std::string_view from, const toml::Value& table);

// JSON records of the config and dictionary views, members in their fixed order: the records
// the events carry.
void serialize_replacement(JsonWriter& w, std::string_view from, std::string_view to);
using ControlInfo = events::ControlView;
void serialize_button_info(JsonWriter& w, const ControlInfo& c);
using ModeKeyInfo = events::ModeKeyView;
void serialize_button_info2(JsonWriter& w, const ModeKeyInfo& m);

// Names of the records that reading errors expect ("struct " + name).
namespace record_names {
inline constexpr std::string_view Config = "Config";
inline constexpr std::string_view IntegrationEntry = "IntegrationEntry";
inline constexpr std::string_view ButtonEntry = "ButtonEntry";
inline constexpr std::string_view StepEntry = "StepEntry";
inline constexpr std::string_view FileConfig = "FileConfig";
inline constexpr std::string_view Replacement = "Replacement";
inline constexpr std::string_view UserPackFile = "UserPackFile";
}  // namespace record_names

}  // namespace zorvik::config
