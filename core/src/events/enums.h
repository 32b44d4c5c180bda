#pragma once
// Enumerations that events carry, written as their names.
#include <cstddef>
#include <string_view>

namespace zorvik::events {

// The wire name of an enumerator from its table, in declaration order; "unknown" past the end.
template <std::size_t N, typename E>
std::string_view name_in(const std::string_view (&names)[N], E e) {
    const auto i = static_cast<std::size_t>(e);
    return i < N ? names[i] : std::string_view("unknown");
}

enum class DictationState { Idle, Listening, Processing, HandsFree, HandsFreeFinishing, Free };

enum class Insertion { Paste, Failed };
enum class DiscardReason { TooShort, NoSpeech, Cancelled, DisabledApp };
enum class InsertBlockReason { SecureInput, PostEventsDenied };
enum class PermissionGrant { Granted, Missing, NotRequired };
enum class TapState { Absent, Live, Disabled, GrantMissing, Unsupported };
enum class AccountMode { Local, LocalModel, OwnKey, Managed, NoCredentials };
enum class TokenSource { Environment, File, None };
enum class ModeRequest { Meeting, Video, Free, Dictionary, Translate };
enum class DeletedWhat { History, Note, Notes };
enum class MeetingPhase { Starting, Recording, Finalizing, Stopped };
enum class CapturePhase { Transcribing, Summarising };
enum class DeliveryOutcome { Queued, Delivered, Failed };
enum class ActionOutcome { Started, Ok, Failed };
enum class UsageStatus { Loading, Ready, Failed };

std::string_view wire_name(DictationState v);
std::string_view wire_name(Insertion v);
std::string_view wire_name(DiscardReason v);
std::string_view wire_name(InsertBlockReason v);
std::string_view wire_name(PermissionGrant v);
std::string_view wire_name(TapState v);
std::string_view wire_name(AccountMode v);
std::string_view wire_name(TokenSource v);
std::string_view wire_name(ModeRequest v);
std::string_view wire_name(DeletedWhat v);
std::string_view wire_name(MeetingPhase v);
std::string_view wire_name(CapturePhase v);
std::string_view wire_name(DeliveryOutcome v);
std::string_view wire_name(ActionOutcome v);
std::string_view wire_name(UsageStatus v);

}  // namespace zorvik::events
