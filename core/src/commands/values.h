#pragma once
// Enumerated values carried by commands, with their wire names in declaration order.
#include <zorvik/common/json_reader.h>

#include <array>
#include <string_view>

namespace zorvik::cmd {

// Which hotkey chord a set_binding sets.
enum class BindingTarget { Dictation, Palette };
inline constexpr std::array<std::string_view, 2> kBindingTargetNames{"dictation", "palette"};

enum class ShareKind { Screengrab, Note, Video, Meeting };
inline constexpr std::array<std::string_view, 4> kShareKindNames{"screengrab", "note", "video", "meeting"};

enum class ShareVisibility { Link, Team, Invited };
inline constexpr std::array<std::string_view, 3> kShareVisibilityNames{"link", "team", "invited"};

enum class TeamRole { Member, Admin, Owner };
inline constexpr std::array<std::string_view, 3> kTeamRoleNames{"member", "admin", "owner"};

std::string_view name_of(BindingTarget t);
std::string_view name_of(ShareKind k);
std::string_view name_of(ShareVisibility v);
std::string_view name_of(TeamRole r);

// Name lookups, exact and case-sensitive; an unknown name gives the unknown-variant error.
// A role given as a JSON text; any other JSON type is refused as a wrong type.
json::ParseResult<TeamRole> team_role_from_json(const json::Value& v);

// Member readers: the name as a text, or the one-member object form.
json::ParseResult<BindingTarget> read_binding_target(const json::Value& v);
json::ParseResult<ShareKind> read_share_kind(const json::Value& v);
json::ParseResult<ShareVisibility> read_share_visibility(const json::Value& v);
json::ParseResult<TeamRole> read_team_role(const json::Value& v);

}  // namespace zorvik::cmd
