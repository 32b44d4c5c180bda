#include "commands/settings_records.h"

#include <zorvik/common/json_members.h>

namespace zorvik::cmd {

namespace {
using namespace json;
constexpr Presence req = Presence::Required;

ParseResult<std::optional<std::vector<StepSpec>>> read_optional_steps(const Value& v) {
    if (v.is_null()) return std::optional<std::vector<StepSpec>>{};
    auto l = content_step_spec_list(v);
    if (!l) return std::unexpected(std::move(l.error()));
    return std::optional<std::vector<StepSpec>>(std::move(*l));
}

constexpr Field<IntegrationEdit> kIntegrationFields[] = {
    field<&IntegrationEdit::name, content_to_string>("name", req),
    field<&IntegrationEdit::url, content_to_string>("url", req),
    field<&IntegrationEdit::secret, read_optional_string>("secret"),
    field<&IntegrationEdit::auth, read_optional_string>("auth"),
    field<&IntegrationEdit::events, read_optional_string_list>("events"),
    field<&IntegrationEdit::trigger, read_optional_string>("trigger"),
};

constexpr Field<ButtonEdit> kButtonFields[] = {
    field<&ButtonEdit::id, content_to_string>("id", req),
    field<&ButtonEdit::label, read_optional_string>("label"),
    field<&ButtonEdit::key, read_optional_string>("key"),
    field<&ButtonEdit::icon, read_optional_string>("icon"),
    field<&ButtonEdit::where, read_optional_string_list>("where"),
    field<&ButtonEdit::kind, read_optional_string>("kind"),
    field<&ButtonEdit::integration, read_optional_string>("integration"),
    field<&ButtonEdit::command, read_optional_string>("command"),
    field<&ButtonEdit::args, read_optional_string_list>("args"),
    field<&ButtonEdit::wait, read_optional_bool>("wait"),
    field<&ButtonEdit::stdout_, read_optional_string>("stdout"),
    field<&ButtonEdit::timeout_ms, read_optional_u64>("timeout_ms"),
    field<&ButtonEdit::input, read_optional_string>("input"),
    field<&ButtonEdit::steps, read_optional_steps>("steps"),
};

constexpr Field<StepSpec> kStepFields[] = {
    field<&StepSpec::kind, content_to_string>("kind", req),
    field<&StepSpec::language, content_to_string>("language"),
    field<&StepSpec::prompt, content_to_string>("prompt"),
    field<&StepSpec::integration, content_to_string>("integration"),
    field<&StepSpec::command, content_to_string>("command"),
    field<&StepSpec::args, read_string_list>("args"),
    field<&StepSpec::timeout_ms, read_u64>("timeout_ms"),
};
}  // namespace

ParseResult<IntegrationEdit> read_integration_edit(const Value& v) {
    return read_record<IntegrationEdit>(v, kIntegrationFields, "struct Edit with 6 elements");
}
ParseResult<ButtonEdit> read_button_edit(const Value& v) {
    return read_record<ButtonEdit>(v, kButtonFields, "struct Edit with 14 elements");
}
ParseResult<StepSpec> read_step_spec(const Value& v) {
    return read_record<StepSpec>(v, kStepFields, "struct StepSpec with 7 elements");
}

ParseResult<std::vector<IntegrationEdit>> content_integration_edit_list(const Value& v) {
    return read_list<IntegrationEdit>(v, read_integration_edit);
}
ParseResult<std::vector<ButtonEdit>> content_button_edit_list(const Value& v) {
    return read_list<ButtonEdit>(v, read_button_edit);
}
ParseResult<std::vector<StepSpec>> content_step_spec_list(const Value& v) {
    return read_list<StepSpec>(v, read_step_spec);
}

ParseResult<std::optional<std::vector<IntegrationEdit>>> read_optional_integration_list(const Value& v) {
    if (v.is_null()) return std::optional<std::vector<IntegrationEdit>>{};
    auto l = content_integration_edit_list(v);
    if (!l) return std::unexpected(std::move(l.error()));
    return std::optional<std::vector<IntegrationEdit>>(std::move(*l));
}
ParseResult<std::optional<std::vector<ButtonEdit>>> read_optional_button_list(const Value& v) {
    if (v.is_null()) return std::optional<std::vector<ButtonEdit>>{};
    auto l = content_button_edit_list(v);
    if (!l) return std::unexpected(std::move(l.error()));
    return std::optional<std::vector<ButtonEdit>>(std::move(*l));
}

}  // namespace zorvik::cmd
