#pragma once
// The command protocol: one JSON line on standard input is one Command.
//
// A command is an object whose member "type" names its kind (anywhere in the object), or an
// array whose first element is that name and whose further elements are the kind's members
// in order. Decoding refuses the whole line at the first fault, with a category and position.
#include "commands/kinds.h"

#include <zorvik/common/json_reader.h>

#include <array>
#include <string_view>
#include <variant>

namespace zorvik::cmd {

// The alternatives stand in the order of kCommandTags.
using Command =
    std::variant<cmd::Start, cmd::Stop, cmd::Toggle, cmd::Cancel, cmd::FreeToggle, cmd::ShowToolbar, cmd::FreeSelection,
                 cmd::FreeImage, cmd::FreePick, cmd::FreePickCancel, cmd::FreeElement, cmd::Translate, cmd::Usage,
                 cmd::InsertText, cmd::ReloadConfig, cmd::SetBinding, cmd::PaletteDismiss, cmd::GetConfig,
                 cmd::SetConfig, cmd::GetDevices, cmd::GetPermissions, cmd::GetAccount, cmd::SignInStart,
                 cmd::SignInVerify, cmd::Share, cmd::GetShares, cmd::RevokeShare, cmd::GetTeams, cmd::CreateTeam,
                 cmd::GetTeam, cmd::InviteToTeam, cmd::WithdrawTeamInvite, cmd::SetTeamRole, cmd::RemoveTeamMember,
                 cmd::RenameTeam, cmd::DeleteTeam, cmd::AcceptTeamInvitation, cmd::DeclineTeamInvitation,
                 cmd::GetTeamShares, cmd::GetDictionary, cmd::SetDictionary, cmd::EditDictionary, cmd::GetModels,
                 cmd::DownloadModels, cmd::GetHistory, cmd::GetNote, cmd::SaveNote, cmd::GetStats, cmd::ExportHistory,
                 cmd::ClearHistory, cmd::DeleteNote, cmd::ClearNotes, cmd::TestIntegration, cmd::SendToIntegration,
                 cmd::CustomAction, cmd::ApproveAction, cmd::CaptureSaved, cmd::StartMeeting, cmd::StopMeeting,
                 cmd::ListMeetings, cmd::GetMeeting, cmd::RegenerateNotes, cmd::CaptureTranscript, cmd::RecordingNotes,
                 cmd::RenameRecording, cmd::CaptureBinding, cmd::Ping, cmd::Shutdown>;

inline constexpr std::array<std::string_view, std::variant_size_v<Command>> kCommandTags{"start",
                                                                                         "stop",
                                                                                         "toggle",
                                                                                         "cancel",
                                                                                         "free_toggle",
                                                                                         "show_toolbar",
                                                                                         "free_selection",
                                                                                         "free_image",
                                                                                         "free_pick",
                                                                                         "free_pick_cancel",
                                                                                         "free_element",
                                                                                         "translate",
                                                                                         "usage",
                                                                                         "insert_text",
                                                                                         "reload_config",
                                                                                         "set_binding",
                                                                                         "palette_dismiss",
                                                                                         "get_config",
                                                                                         "set_config",
                                                                                         "get_devices",
                                                                                         "get_permissions",
                                                                                         "get_account",
                                                                                         "sign_in_start",
                                                                                         "sign_in_verify",
                                                                                         "share",
                                                                                         "get_shares",
                                                                                         "revoke_share",
                                                                                         "get_teams",
                                                                                         "create_team",
                                                                                         "get_team",
                                                                                         "invite_to_team",
                                                                                         "withdraw_team_invite",
                                                                                         "set_team_role",
                                                                                         "remove_team_member",
                                                                                         "rename_team",
                                                                                         "delete_team",
                                                                                         "accept_team_invitation",
                                                                                         "decline_team_invitation",
                                                                                         "get_team_shares",
                                                                                         "get_dictionary",
                                                                                         "set_dictionary",
                                                                                         "edit_dictionary",
                                                                                         "get_models",
                                                                                         "download_models",
                                                                                         "get_history",
                                                                                         "get_note",
                                                                                         "save_note",
                                                                                         "get_stats",
                                                                                         "export_history",
                                                                                         "clear_history",
                                                                                         "delete_note",
                                                                                         "clear_notes",
                                                                                         "test_integration",
                                                                                         "send_to_integration",
                                                                                         "custom_action",
                                                                                         "approve_action",
                                                                                         "capture_saved",
                                                                                         "start_meeting",
                                                                                         "stop_meeting",
                                                                                         "list_meetings",
                                                                                         "get_meeting",
                                                                                         "regenerate_notes",
                                                                                         "capture_transcript",
                                                                                         "recording_notes",
                                                                                         "rename_recording",
                                                                                         "capture_binding",
                                                                                         "ping",
                                                                                         "shutdown"};

// The wire tag of a command's kind.
std::string_view command_tag(const Command& c);

// A refused line: category, position (line 0 and column 0 for a fault in the members) and a
// message that is never shown for command lines.
using DecodeError = json::ParseError;

// Decodes one cleaned command line. Keeps no state between calls.
json::ParseResult<Command> deserialize_command(std::string_view line);

// The members of a command after its tag: the object's other members in order, or the array's
// further elements.
struct TaggedContent {
    std::size_t kind = 0;  // index into kCommandTags
    bool array_form = false;
    json::Object members;
    json::Array elements;
};

// Reads the command value from the text: finds the tag at once (so a bad tag wins over a later
// syntax fault) and buffers everything else. Leaves the reader just after the value.
json::ParseResult<TaggedContent> read_tagged_content(json::Reader& reader);

// Reads the kind's members out of the buffered content.
json::ParseResult<Command> decode_members(const TaggedContent& content);

}  // namespace zorvik::cmd
