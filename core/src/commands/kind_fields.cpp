// The members of every command kind that has members, in declaration order (also the
// order of the array form), and the reading of a kind's buffered members.
#include "commands/commands.h"

#include <zorvik/common/json_members.h>

#include <fmt/format.h>

#include <span>
#include <type_traits>
#include <utility>

namespace zorvik::cmd {

namespace {
using namespace json;
using namespace cmd;
constexpr Presence req = Presence::Required;
constexpr Presence opt = Presence::Optional;

template <typename K>
constexpr std::span<const Field<K>> fields_for{};

#define ZORVIK_FIELDS(Kind, ...)                              \
    constexpr Field<Kind> Kind##_fields[] = {__VA_ARGS__};    \
    template <>                                               \
    constexpr std::span<const Field<Kind>> fields_for<Kind> { \
        Kind##_fields                                         \
    }

// Dictation, free mode, bindings, dictionary, history and notes.
ZORVIK_FIELDS(FreeImage, field<&FreeImage::path, content_to_string>("path", req));
ZORVIK_FIELDS(FreeElement, field<&FreeElement::path, content_to_string>("path", req));
ZORVIK_FIELDS(InsertText, field<&InsertText::text, content_to_string>("text", req));
ZORVIK_FIELDS(SetBinding, field<&SetBinding::chord, content_to_string>("chord", req),
              field<&SetBinding::target, read_binding_target>("target", opt));
ZORVIK_FIELDS(CaptureBinding, field<&CaptureBinding::enable, read_bool>("enable", req));
ZORVIK_FIELDS(SetDictionary, field<&SetDictionary::text, content_to_string>("text", req));
ZORVIK_FIELDS(EditDictionary, field<&EditDictionary::edits, content_edit_list>("edits", req));
ZORVIK_FIELDS(GetHistory, field<&GetHistory::limit, read_optional_u32>("limit", opt));
ZORVIK_FIELDS(GetNote, field<&GetNote::path, content_to_string>("path", req));
ZORVIK_FIELDS(SaveNote, field<&SaveNote::path, read_optional_string>("path", opt),
              field<&SaveNote::text, content_to_string>("text", req));
ZORVIK_FIELDS(DeleteNote, field<&DeleteNote::path, content_to_string>("path", req));

// Meetings, recordings, integrations and actions.
ZORVIK_FIELDS(StartMeeting, field<&StartMeeting::mic_only, read_bool>("mic_only", opt));
ZORVIK_FIELDS(ListMeetings, field<&ListMeetings::limit, read_optional_u32>("limit", opt));
ZORVIK_FIELDS(GetMeeting, field<&GetMeeting::dir, content_to_string>("dir", req));
ZORVIK_FIELDS(RegenerateNotes, field<&RegenerateNotes::dir, content_to_string>("dir", req));
ZORVIK_FIELDS(CaptureTranscript, field<&CaptureTranscript::path, content_to_string>("path", req));
ZORVIK_FIELDS(RecordingNotes, field<&RecordingNotes::path, content_to_string>("path", req));
ZORVIK_FIELDS(RenameRecording, field<&RenameRecording::path, content_to_string>("path", req),
              field<&RenameRecording::title, content_to_string>("title", req));
ZORVIK_FIELDS(CaptureSaved, field<&CaptureSaved::path, content_to_string>("path", req));
ZORVIK_FIELDS(TestIntegration, field<&TestIntegration::name, content_to_string>("name", req));
ZORVIK_FIELDS(SendToIntegration, field<&SendToIntegration::name, content_to_string>("name", req),
              field<&SendToIntegration::path, content_to_string>("path", req));
ZORVIK_FIELDS(CustomAction, field<&CustomAction::id, content_to_string>("id", req));
ZORVIK_FIELDS(ApproveAction, field<&ApproveAction::id, content_to_string>("id", req));

// Account sign-in and sharing.
ZORVIK_FIELDS(SignInStart, field<&SignInStart::email, content_to_string>("email", req));
ZORVIK_FIELDS(SignInVerify, field<&SignInVerify::email, content_to_string>("email", req),
              field<&SignInVerify::code, content_to_string>("code", req));
ZORVIK_FIELDS(Share, field<&Share::kind, read_share_kind>("kind", req),
              field<&Share::path, content_to_string>("path", req),
              field<&Share::title, read_optional_string>("title", opt),
              field<&Share::expires_in_days, read_optional_u32>("expires_in_days", opt),
              field<&Share::visibility, read_share_visibility>("visibility", opt),
              field<&Share::organization_id, read_optional_string>("organization_id", opt),
              field<&Share::recipients, read_string_list>("recipients", opt));
ZORVIK_FIELDS(RevokeShare, field<&RevokeShare::id, content_to_string>("id", req));

// Teams.
ZORVIK_FIELDS(CreateTeam, field<&CreateTeam::name, content_to_string>("name", req));
ZORVIK_FIELDS(GetTeam, field<&GetTeam::id, content_to_string>("id", req));
ZORVIK_FIELDS(InviteToTeam, field<&InviteToTeam::id, content_to_string>("id", req),
              field<&InviteToTeam::email, content_to_string>("email", req),
              field<&InviteToTeam::role, read_team_role>("role", opt));
ZORVIK_FIELDS(WithdrawTeamInvite, field<&WithdrawTeamInvite::id, content_to_string>("id", req),
              field<&WithdrawTeamInvite::invite_id, content_to_string>("invite_id", req));
ZORVIK_FIELDS(SetTeamRole, field<&SetTeamRole::id, content_to_string>("id", req),
              field<&SetTeamRole::account_id, content_to_string>("account_id", req),
              field<&SetTeamRole::role, read_team_role>("role", req));
ZORVIK_FIELDS(RemoveTeamMember, field<&RemoveTeamMember::id, content_to_string>("id", req),
              field<&RemoveTeamMember::account_id, content_to_string>("account_id", req));
ZORVIK_FIELDS(RenameTeam, field<&RenameTeam::id, content_to_string>("id", req),
              field<&RenameTeam::name, content_to_string>("name", req));
ZORVIK_FIELDS(DeleteTeam, field<&DeleteTeam::id, content_to_string>("id", req));
ZORVIK_FIELDS(AcceptTeamInvitation, field<&AcceptTeamInvitation::invite_id, content_to_string>("invite_id", req));
ZORVIK_FIELDS(DeclineTeamInvitation, field<&DeclineTeamInvitation::invite_id, content_to_string>("invite_id", req));
ZORVIK_FIELDS(GetTeamShares, field<&GetTeamShares::id, content_to_string>("id", req));

#undef ZORVIK_FIELDS

// Settings: set_config's members come from the setting rows, placed by their positions.
constexpr auto reader_of(std::type_identity<std::string>) { return &read_optional_string; }
constexpr auto reader_of(std::type_identity<std::uint64_t>) { return &read_optional_u64; }
constexpr auto reader_of(std::type_identity<bool>) { return &read_optional_bool; }
constexpr auto reader_of(std::type_identity<std::vector<std::string>>) { return &read_optional_string_list; }
constexpr auto reader_of(std::type_identity<std::vector<IntegrationEdit>>) { return &read_optional_integration_list; }
constexpr auto reader_of(std::type_identity<std::vector<ButtonEdit>>) { return &read_optional_button_list; }
constexpr auto reader_of(std::type_identity<std::map<std::string, std::string>>) { return &read_optional_string_map; }

#define ZORVIK_SET_CONFIG_FIELD(key, Type, over, var, fallback, set, set_at, ...) \
    ZORVIK_SETTING_WHEN_##set(                                                    \
        {set_at, field<&SetConfig::key, reader_of(std::type_identity<set_config_types::Type>{})>(#key)}, )
constexpr settings::Placed<Field<SetConfig>> SetConfig_placed[] = {
    {7, field<&SetConfig::dictation_model, read_optional_string>("dictation_model")},
    ZORVIK_SETTINGS(ZORVIK_SET_CONFIG_FIELD)};
#undef ZORVIK_SET_CONFIG_FIELD
constexpr auto SetConfig_fields = settings::in_position_order(SetConfig_placed);
template <>
constexpr std::span<const Field<SetConfig>> fields_for<SetConfig>{SetConfig_fields.values};

// A kind without members: every object member is ignored; no array element may follow the tag.
template <typename K>
ParseResult<Command> expect_unit_command(const TaggedContent& content) {
    if (content.array_form && !content.elements.empty())
        return std::unexpected(invalid_length_error(content.elements.size(), elements_in_sequence(0)));
    return Command(K{});
}

template <typename K>
ParseResult<Command> decode_kind(const TaggedContent& content) {
    constexpr auto fields = fields_for<K>;
    if constexpr (fields.empty()) {
        return expect_unit_command<K>(content);
    } else {
        K k{};
        ParseResult<void> r;
        if (content.array_form) {
            const std::string too_few = fmt::format("{} with {} element{}", kCommandTags[content.kind], fields.size(),
                                                    fields.size() == 1 ? "" : "s");
            r = read_fields_seq<K>(content.elements, fields, too_few, k);
        } else {
            r = read_fields<K>(content.members, fields, k);
        }
        if (!r) return std::unexpected(std::move(r.error()));
        return Command(std::move(k));
    }
}

using KindDecoder = ParseResult<Command> (*)(const TaggedContent&);

template <std::size_t... I>
constexpr std::array<KindDecoder, sizeof...(I)> make_decoders(std::index_sequence<I...>) {
    return {&decode_kind<std::variant_alternative_t<I, Command>>...};
}
constexpr auto decoders = make_decoders(std::make_index_sequence<std::variant_size_v<Command>>());

}  // namespace

ParseResult<Command> decode_members(const TaggedContent& content) { return decoders.at(content.kind)(content); }

}  // namespace zorvik::cmd
