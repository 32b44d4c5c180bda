#pragma once
// One record per command kind, with its wire tag (`tag`). A kind without members is an empty
// record; a kind with members holds them typed, each optional member as std::optional (none when not given),
// members with a default at that default.
#include "commands/edit.h"
#include "commands/settings_records.h"
#include "commands/values.h"
#include "events/setting_rows.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvik::cmd {

struct Start {
    static constexpr std::string_view tag = "start";
    friend bool operator==(Start, Start) = default;
};
struct Stop {
    static constexpr std::string_view tag = "stop";
    friend bool operator==(Stop, Stop) = default;
};
struct Toggle {
    static constexpr std::string_view tag = "toggle";
    friend bool operator==(Toggle, Toggle) = default;
};
struct Cancel {
    static constexpr std::string_view tag = "cancel";
    friend bool operator==(Cancel, Cancel) = default;
};
// `from_hotkey` never comes from the wire: the engine sets it when the chord asked, so the
// note goes to the caret at once.
struct FreeToggle {
    static constexpr std::string_view tag = "free_toggle";
    bool from_hotkey = false;
    friend bool operator==(FreeToggle, FreeToggle) = default;
};
struct ShowToolbar {
    static constexpr std::string_view tag = "show_toolbar";
    friend bool operator==(ShowToolbar, ShowToolbar) = default;
};
struct FreeSelection {
    static constexpr std::string_view tag = "free_selection";
    friend bool operator==(FreeSelection, FreeSelection) = default;
};
struct FreeImage {
    static constexpr std::string_view tag = "free_image";
    std::string path;
    friend bool operator==(const FreeImage&, const FreeImage&) = default;
};
struct FreePick {
    static constexpr std::string_view tag = "free_pick";
    friend bool operator==(FreePick, FreePick) = default;
};
struct FreePickCancel {
    static constexpr std::string_view tag = "free_pick_cancel";
    friend bool operator==(FreePickCancel, FreePickCancel) = default;
};
struct FreeElement {
    static constexpr std::string_view tag = "free_element";
    std::string path;
    friend bool operator==(const FreeElement&, const FreeElement&) = default;
};
struct Translate {
    static constexpr std::string_view tag = "translate";
    friend bool operator==(Translate, Translate) = default;
};
struct Usage {
    static constexpr std::string_view tag = "usage";
    friend bool operator==(Usage, Usage) = default;
};
struct InsertText {
    static constexpr std::string_view tag = "insert_text";
    std::string text;
    friend bool operator==(const InsertText&, const InsertText&) = default;
};
struct ReloadConfig {
    static constexpr std::string_view tag = "reload_config";
    friend bool operator==(ReloadConfig, ReloadConfig) = default;
};
struct SetBinding {
    static constexpr std::string_view tag = "set_binding";
    std::string chord;
    BindingTarget target = BindingTarget::Dictation;
    friend bool operator==(const SetBinding&, const SetBinding&) = default;
};
struct PaletteDismiss {
    static constexpr std::string_view tag = "palette_dismiss";
    friend bool operator==(PaletteDismiss, PaletteDismiss) = default;
};
struct GetConfig {
    static constexpr std::string_view tag = "get_config";
    friend bool operator==(GetConfig, GetConfig) = default;
};
// What each setting row's type is in set_config.
namespace set_config_types {
using Text = std::string;
using Number = std::uint64_t;
using Flag = bool;
using Texts = std::vector<std::string>;
using Integrations = std::vector<IntegrationEdit>;
using Buttons = std::vector<ButtonEdit>;
using TextMap = std::map<std::string, std::string>;
}  // namespace set_config_types

// Every member optional: none leaves its setting as it is; a list replaces the whole list.
// One member per setting row that set_config carries (ZORVIK_SETTINGS).
struct SetConfig {
    static constexpr std::string_view tag = "set_config";
#define ZORVIK_SET_CONFIG_MEMBER(key, Type, over, var, fallback, set, ...) \
    ZORVIK_SETTING_WHEN_##set(std::optional<set_config_types::Type> key;)
    ZORVIK_SETTINGS(ZORVIK_SET_CONFIG_MEMBER)
#undef ZORVIK_SET_CONFIG_MEMBER
    // Not a stored setting: the speech model to fetch and switch to (position 7).
    std::optional<std::string> dictation_model;
    friend bool operator==(const SetConfig&, const SetConfig&) = default;
};
struct GetDevices {
    static constexpr std::string_view tag = "get_devices";
    friend bool operator==(GetDevices, GetDevices) = default;
};
struct GetPermissions {
    static constexpr std::string_view tag = "get_permissions";
    friend bool operator==(GetPermissions, GetPermissions) = default;
};
struct GetAccount {
    static constexpr std::string_view tag = "get_account";
    friend bool operator==(GetAccount, GetAccount) = default;
};
struct SignInStart {
    static constexpr std::string_view tag = "sign_in_start";
    std::string email;
    friend bool operator==(const SignInStart&, const SignInStart&) = default;
};
struct SignInVerify {
    static constexpr std::string_view tag = "sign_in_verify";
    std::string email;
    std::string code;
    friend bool operator==(const SignInVerify&, const SignInVerify&) = default;
};
struct Share {
    static constexpr std::string_view tag = "share";
    ShareKind kind = ShareKind::Screengrab;
    std::string path;
    std::optional<std::string> title;
    std::optional<std::uint32_t> expires_in_days;
    ShareVisibility visibility = ShareVisibility::Link;
    std::optional<std::string> organization_id;
    std::vector<std::string> recipients;
    friend bool operator==(const Share&, const Share&) = default;
};
struct GetShares {
    static constexpr std::string_view tag = "get_shares";
    friend bool operator==(GetShares, GetShares) = default;
};
struct RevokeShare {
    static constexpr std::string_view tag = "revoke_share";
    std::string id;
    friend bool operator==(const RevokeShare&, const RevokeShare&) = default;
};
struct GetTeams {
    static constexpr std::string_view tag = "get_teams";
    friend bool operator==(GetTeams, GetTeams) = default;
};
struct CreateTeam {
    static constexpr std::string_view tag = "create_team";
    std::string name;
    friend bool operator==(const CreateTeam&, const CreateTeam&) = default;
};
struct GetTeam {
    static constexpr std::string_view tag = "get_team";
    std::string id;
    friend bool operator==(const GetTeam&, const GetTeam&) = default;
};
struct InviteToTeam {
    static constexpr std::string_view tag = "invite_to_team";
    std::string id;
    std::string email;
    TeamRole role = TeamRole::Member;
    friend bool operator==(const InviteToTeam&, const InviteToTeam&) = default;
};
struct WithdrawTeamInvite {
    static constexpr std::string_view tag = "withdraw_team_invite";
    std::string id;
    std::string invite_id;
    friend bool operator==(const WithdrawTeamInvite&, const WithdrawTeamInvite&) = default;
};
struct SetTeamRole {
    static constexpr std::string_view tag = "set_team_role";
    std::string id;
    std::string account_id;
    TeamRole role = TeamRole::Member;
    friend bool operator==(const SetTeamRole&, const SetTeamRole&) = default;
};
struct RemoveTeamMember {
    static constexpr std::string_view tag = "remove_team_member";
    std::string id;
    std::string account_id;
    friend bool operator==(const RemoveTeamMember&, const RemoveTeamMember&) = default;
};
struct RenameTeam {
    static constexpr std::string_view tag = "rename_team";
    std::string id;
    std::string name;
    friend bool operator==(const RenameTeam&, const RenameTeam&) = default;
};
struct DeleteTeam {
    static constexpr std::string_view tag = "delete_team";
    std::string id;
    friend bool operator==(const DeleteTeam&, const DeleteTeam&) = default;
};
struct AcceptTeamInvitation {
    static constexpr std::string_view tag = "accept_team_invitation";
    std::string invite_id;
    friend bool operator==(const AcceptTeamInvitation&, const AcceptTeamInvitation&) = default;
};
struct DeclineTeamInvitation {
    static constexpr std::string_view tag = "decline_team_invitation";
    std::string invite_id;
    friend bool operator==(const DeclineTeamInvitation&, const DeclineTeamInvitation&) = default;
};
struct GetTeamShares {
    static constexpr std::string_view tag = "get_team_shares";
    std::string id;
    friend bool operator==(const GetTeamShares&, const GetTeamShares&) = default;
};
struct GetDictionary {
    static constexpr std::string_view tag = "get_dictionary";
    friend bool operator==(GetDictionary, GetDictionary) = default;
};
struct SetDictionary {
    static constexpr std::string_view tag = "set_dictionary";
    std::string text;
    friend bool operator==(const SetDictionary&, const SetDictionary&) = default;
};
struct EditDictionary {
    static constexpr std::string_view tag = "edit_dictionary";
    std::vector<Edit> edits;
    friend bool operator==(const EditDictionary&, const EditDictionary&) = default;
};
struct GetModels {
    static constexpr std::string_view tag = "get_models";
    friend bool operator==(GetModels, GetModels) = default;
};
struct DownloadModels {
    static constexpr std::string_view tag = "download_models";
    friend bool operator==(DownloadModels, DownloadModels) = default;
};
struct GetHistory {
    static constexpr std::string_view tag = "get_history";
    std::optional<std::uint32_t> limit;
    friend bool operator==(const GetHistory&, const GetHistory&) = default;
};
struct GetNote {
    static constexpr std::string_view tag = "get_note";
    std::string path;
    friend bool operator==(const GetNote&, const GetNote&) = default;
};
struct SaveNote {
    static constexpr std::string_view tag = "save_note";
    std::optional<std::string> path;
    std::string text;
    friend bool operator==(const SaveNote&, const SaveNote&) = default;
};
struct GetStats {
    static constexpr std::string_view tag = "get_stats";
    friend bool operator==(GetStats, GetStats) = default;
};
struct ExportHistory {
    static constexpr std::string_view tag = "export_history";
    friend bool operator==(ExportHistory, ExportHistory) = default;
};
struct ClearHistory {
    static constexpr std::string_view tag = "clear_history";
    friend bool operator==(ClearHistory, ClearHistory) = default;
};
struct DeleteNote {
    static constexpr std::string_view tag = "delete_note";
    std::string path;
    friend bool operator==(const DeleteNote&, const DeleteNote&) = default;
};
struct ClearNotes {
    static constexpr std::string_view tag = "clear_notes";
    friend bool operator==(ClearNotes, ClearNotes) = default;
};
struct TestIntegration {
    static constexpr std::string_view tag = "test_integration";
    std::string name;
    friend bool operator==(const TestIntegration&, const TestIntegration&) = default;
};
struct SendToIntegration {
    static constexpr std::string_view tag = "send_to_integration";
    std::string name;
    std::string path;
    friend bool operator==(const SendToIntegration&, const SendToIntegration&) = default;
};
struct CustomAction {
    static constexpr std::string_view tag = "custom_action";
    std::string id;
    friend bool operator==(const CustomAction&, const CustomAction&) = default;
};
struct ApproveAction {
    static constexpr std::string_view tag = "approve_action";
    std::string id;
    friend bool operator==(const ApproveAction&, const ApproveAction&) = default;
};
struct CaptureSaved {
    static constexpr std::string_view tag = "capture_saved";
    std::string path;
    friend bool operator==(const CaptureSaved&, const CaptureSaved&) = default;
};
struct StartMeeting {
    static constexpr std::string_view tag = "start_meeting";
    bool mic_only = false;
    friend bool operator==(const StartMeeting&, const StartMeeting&) = default;
};
struct StopMeeting {
    static constexpr std::string_view tag = "stop_meeting";
    friend bool operator==(StopMeeting, StopMeeting) = default;
};
struct ListMeetings {
    static constexpr std::string_view tag = "list_meetings";
    std::optional<std::uint32_t> limit;
    friend bool operator==(const ListMeetings&, const ListMeetings&) = default;
};
struct GetMeeting {
    static constexpr std::string_view tag = "get_meeting";
    std::string dir;
    friend bool operator==(const GetMeeting&, const GetMeeting&) = default;
};
struct RegenerateNotes {
    static constexpr std::string_view tag = "regenerate_notes";
    std::string dir;
    friend bool operator==(const RegenerateNotes&, const RegenerateNotes&) = default;
};
struct CaptureTranscript {
    static constexpr std::string_view tag = "capture_transcript";
    std::string path;
    friend bool operator==(const CaptureTranscript&, const CaptureTranscript&) = default;
};
struct RecordingNotes {
    static constexpr std::string_view tag = "recording_notes";
    std::string path;
    friend bool operator==(const RecordingNotes&, const RecordingNotes&) = default;
};
struct RenameRecording {
    static constexpr std::string_view tag = "rename_recording";
    std::string path;
    std::string title;
    friend bool operator==(const RenameRecording&, const RenameRecording&) = default;
};
struct CaptureBinding {
    static constexpr std::string_view tag = "capture_binding";
    bool enable = false;
    friend bool operator==(const CaptureBinding&, const CaptureBinding&) = default;
};
struct Ping {
    static constexpr std::string_view tag = "ping";
    friend bool operator==(Ping, Ping) = default;
};
struct Shutdown {
    static constexpr std::string_view tag = "shutdown";
    friend bool operator==(Shutdown, Shutdown) = default;
};

// Every kind, in the order of the wire's tag list (kCommandTags, made from each record's tag).
using Command =
    std::variant<Start, Stop, Toggle, Cancel, FreeToggle, ShowToolbar, FreeSelection, FreeImage, FreePick,
                 FreePickCancel, FreeElement, Translate, Usage, InsertText, ReloadConfig, SetBinding, PaletteDismiss,
                 GetConfig, SetConfig, GetDevices, GetPermissions, GetAccount, SignInStart, SignInVerify, Share,
                 GetShares, RevokeShare, GetTeams, CreateTeam, GetTeam, InviteToTeam, WithdrawTeamInvite, SetTeamRole,
                 RemoveTeamMember, RenameTeam, DeleteTeam, AcceptTeamInvitation, DeclineTeamInvitation, GetTeamShares,
                 GetDictionary, SetDictionary, EditDictionary, GetModels, DownloadModels, GetHistory, GetNote, SaveNote,
                 GetStats, ExportHistory, ClearHistory, DeleteNote, ClearNotes, TestIntegration, SendToIntegration,
                 CustomAction, ApproveAction, CaptureSaved, StartMeeting, StopMeeting, ListMeetings, GetMeeting,
                 RegenerateNotes, CaptureTranscript, RecordingNotes, RenameRecording, CaptureBinding, Ping, Shutdown>;

}  // namespace zorvik::cmd
