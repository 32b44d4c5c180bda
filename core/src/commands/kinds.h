#pragma once
// One record per command kind. A kind without members is an empty record; a kind with
// members holds them typed, each optional member as std::optional (none when not given),
// members with a default at that default.
#include "commands/edit.h"
#include "commands/settings_records.h"
#include "commands/values.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::cmd {

struct Start {
    friend bool operator==(Start, Start) = default;
};
struct Stop {
    friend bool operator==(Stop, Stop) = default;
};
struct Toggle {
    friend bool operator==(Toggle, Toggle) = default;
};
struct Cancel {
    friend bool operator==(Cancel, Cancel) = default;
};
struct FreeToggle {
    friend bool operator==(FreeToggle, FreeToggle) = default;
};
struct ShowToolbar {
    friend bool operator==(ShowToolbar, ShowToolbar) = default;
};
struct FreeSelection {
    friend bool operator==(FreeSelection, FreeSelection) = default;
};
struct FreeImage {
    std::string path;
    friend bool operator==(const FreeImage&, const FreeImage&) = default;
};
struct FreePick {
    friend bool operator==(FreePick, FreePick) = default;
};
struct FreePickCancel {
    friend bool operator==(FreePickCancel, FreePickCancel) = default;
};
struct FreeElement {
    std::string path;
    friend bool operator==(const FreeElement&, const FreeElement&) = default;
};
struct Translate {
    friend bool operator==(Translate, Translate) = default;
};
struct Usage {
    friend bool operator==(Usage, Usage) = default;
};
struct InsertText {
    std::string text;
    friend bool operator==(const InsertText&, const InsertText&) = default;
};
struct ReloadConfig {
    friend bool operator==(ReloadConfig, ReloadConfig) = default;
};
struct SetBinding {
    std::string chord;
    BindingTarget target = BindingTarget::Dictation;
    friend bool operator==(const SetBinding&, const SetBinding&) = default;
};
struct PaletteDismiss {
    friend bool operator==(PaletteDismiss, PaletteDismiss) = default;
};
struct GetConfig {
    friend bool operator==(GetConfig, GetConfig) = default;
};
// Every member optional: none leaves its setting as it is; a list replaces the whole list.
struct SetConfig {
    std::optional<std::string> cleanup_endpoint;
    std::optional<std::string> cleanup_token;
    std::optional<std::uint64_t> cleanup_timeout_ms;
    std::optional<std::string> cleanup_escalation;
    std::optional<std::string> local_model_url;
    std::optional<std::string> local_model_name;
    std::optional<std::string> model;
    std::optional<std::string> dictation_model;
    std::optional<bool> sounds;
    std::optional<std::string> translate_language;
    std::optional<std::string> input_device;
    std::optional<std::vector<std::string>> disabled_apps;
    std::optional<std::vector<IntegrationEdit>> integrations;
    std::optional<std::vector<ButtonEdit>> buttons;
    std::optional<std::vector<std::string>> hidden_buttons;
    std::optional<std::map<std::string, std::string>> mode_keys;
    friend bool operator==(const SetConfig&, const SetConfig&) = default;
};
struct GetDevices {
    friend bool operator==(GetDevices, GetDevices) = default;
};
struct GetPermissions {
    friend bool operator==(GetPermissions, GetPermissions) = default;
};
struct GetAccount {
    friend bool operator==(GetAccount, GetAccount) = default;
};
struct SignInStart {
    std::string email;
    friend bool operator==(const SignInStart&, const SignInStart&) = default;
};
struct SignInVerify {
    std::string email;
    std::string code;
    friend bool operator==(const SignInVerify&, const SignInVerify&) = default;
};
struct Share {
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
    friend bool operator==(GetShares, GetShares) = default;
};
struct RevokeShare {
    std::string id;
    friend bool operator==(const RevokeShare&, const RevokeShare&) = default;
};
struct GetTeams {
    friend bool operator==(GetTeams, GetTeams) = default;
};
struct CreateTeam {
    std::string name;
    friend bool operator==(const CreateTeam&, const CreateTeam&) = default;
};
struct GetTeam {
    std::string id;
    friend bool operator==(const GetTeam&, const GetTeam&) = default;
};
struct InviteToTeam {
    std::string id;
    std::string email;
    TeamRole role = TeamRole::Member;
    friend bool operator==(const InviteToTeam&, const InviteToTeam&) = default;
};
struct WithdrawTeamInvite {
    std::string id;
    std::string invite_id;
    friend bool operator==(const WithdrawTeamInvite&, const WithdrawTeamInvite&) = default;
};
struct SetTeamRole {
    std::string id;
    std::string account_id;
    TeamRole role = TeamRole::Member;
    friend bool operator==(const SetTeamRole&, const SetTeamRole&) = default;
};
struct RemoveTeamMember {
    std::string id;
    std::string account_id;
    friend bool operator==(const RemoveTeamMember&, const RemoveTeamMember&) = default;
};
struct RenameTeam {
    std::string id;
    std::string name;
    friend bool operator==(const RenameTeam&, const RenameTeam&) = default;
};
struct DeleteTeam {
    std::string id;
    friend bool operator==(const DeleteTeam&, const DeleteTeam&) = default;
};
struct AcceptTeamInvitation {
    std::string invite_id;
    friend bool operator==(const AcceptTeamInvitation&, const AcceptTeamInvitation&) = default;
};
struct DeclineTeamInvitation {
    std::string invite_id;
    friend bool operator==(const DeclineTeamInvitation&, const DeclineTeamInvitation&) = default;
};
struct GetTeamShares {
    std::string id;
    friend bool operator==(const GetTeamShares&, const GetTeamShares&) = default;
};
struct GetDictionary {
    friend bool operator==(GetDictionary, GetDictionary) = default;
};
struct SetDictionary {
    std::string text;
    friend bool operator==(const SetDictionary&, const SetDictionary&) = default;
};
struct EditDictionary {
    std::vector<Edit> edits;
    friend bool operator==(const EditDictionary&, const EditDictionary&) = default;
};
struct GetModels {
    friend bool operator==(GetModels, GetModels) = default;
};
struct DownloadModels {
    friend bool operator==(DownloadModels, DownloadModels) = default;
};
struct GetHistory {
    std::optional<std::uint32_t> limit;
    friend bool operator==(const GetHistory&, const GetHistory&) = default;
};
struct GetNote {
    std::string path;
    friend bool operator==(const GetNote&, const GetNote&) = default;
};
struct SaveNote {
    std::optional<std::string> path;
    std::string text;
    friend bool operator==(const SaveNote&, const SaveNote&) = default;
};
struct GetStats {
    friend bool operator==(GetStats, GetStats) = default;
};
struct ExportHistory {
    friend bool operator==(ExportHistory, ExportHistory) = default;
};
struct ClearHistory {
    friend bool operator==(ClearHistory, ClearHistory) = default;
};
struct DeleteNote {
    std::string path;
    friend bool operator==(const DeleteNote&, const DeleteNote&) = default;
};
struct ClearNotes {
    friend bool operator==(ClearNotes, ClearNotes) = default;
};
struct TestIntegration {
    std::string name;
    friend bool operator==(const TestIntegration&, const TestIntegration&) = default;
};
struct SendToIntegration {
    std::string name;
    std::string path;
    friend bool operator==(const SendToIntegration&, const SendToIntegration&) = default;
};
struct CustomAction {
    std::string id;
    friend bool operator==(const CustomAction&, const CustomAction&) = default;
};
struct ApproveAction {
    std::string id;
    friend bool operator==(const ApproveAction&, const ApproveAction&) = default;
};
struct CaptureSaved {
    std::string path;
    friend bool operator==(const CaptureSaved&, const CaptureSaved&) = default;
};
struct StartMeeting {
    bool mic_only = false;
    friend bool operator==(const StartMeeting&, const StartMeeting&) = default;
};
struct StopMeeting {
    friend bool operator==(StopMeeting, StopMeeting) = default;
};
struct ListMeetings {
    std::optional<std::uint32_t> limit;
    friend bool operator==(const ListMeetings&, const ListMeetings&) = default;
};
struct GetMeeting {
    std::string dir;
    friend bool operator==(const GetMeeting&, const GetMeeting&) = default;
};
struct RegenerateNotes {
    std::string dir;
    friend bool operator==(const RegenerateNotes&, const RegenerateNotes&) = default;
};
struct CaptureTranscript {
    std::string path;
    friend bool operator==(const CaptureTranscript&, const CaptureTranscript&) = default;
};
struct RecordingNotes {
    std::string path;
    friend bool operator==(const RecordingNotes&, const RecordingNotes&) = default;
};
struct RenameRecording {
    std::string path;
    std::string title;
    friend bool operator==(const RenameRecording&, const RenameRecording&) = default;
};
struct CaptureBinding {
    bool enable = false;
    friend bool operator==(const CaptureBinding&, const CaptureBinding&) = default;
};
struct Ping {
    friend bool operator==(Ping, Ping) = default;
};
struct Shutdown {
    friend bool operator==(Shutdown, Shutdown) = default;
};

}  // namespace zorvik::cmd
