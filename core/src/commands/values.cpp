#include "commands/values.h"

#include <zorvik/common/json_members.h>

namespace zorvik::cmd {

namespace {
template <typename E, std::size_t N>
json::ParseResult<E> by_name(std::string_view name, const std::array<std::string_view, N>& names) {
    auto i = json::variant_index(name, names);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<E>(*i);
}

template <typename E, std::size_t N>
json::ParseResult<E> by_value(const json::Value& v, const std::array<std::string_view, N>& names) {
    auto i = json::read_enum(v, names);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<E>(*i);
}
}  // namespace

std::string_view name_of(BindingTarget t) { return kBindingTargetNames[static_cast<std::size_t>(t)]; }
std::string_view name_of(ShareKind k) { return kShareKindNames[static_cast<std::size_t>(k)]; }
std::string_view name_of(ShareVisibility v) { return kShareVisibilityNames[static_cast<std::size_t>(v)]; }
std::string_view name_of(TeamRole r) { return kTeamRoleNames[static_cast<std::size_t>(r)]; }

json::ParseResult<TeamRole> team_role_from_json(const json::Value& v) {
    const std::string* s = v.as_string();
    if (!s) return std::unexpected(json::invalid_type_error(v, "a team role"));
    return by_name<TeamRole>(*s, kTeamRoleNames);
}

json::ParseResult<BindingTarget> read_binding_target(const json::Value& v) {
    return by_value<BindingTarget>(v, kBindingTargetNames);
}
json::ParseResult<ShareKind> read_share_kind(const json::Value& v) { return by_value<ShareKind>(v, kShareKindNames); }
json::ParseResult<ShareVisibility> read_share_visibility(const json::Value& v) {
    return by_value<ShareVisibility>(v, kShareVisibilityNames);
}
json::ParseResult<TeamRole> read_team_role(const json::Value& v) { return by_value<TeamRole>(v, kTeamRoleNames); }

}  // namespace zorvik::cmd
