#include "events/enums.h"

#include <cstddef>

namespace zorvik::events {

#define ZORVIK_WIRE_NAMES(Enum, ...)                               \
    std::string_view wire_name(Enum v) {                           \
        static constexpr std::string_view names[] = {__VA_ARGS__}; \
        return name_in(names, v);                                  \
    }

ZORVIK_WIRE_NAMES(DictationState, "idle", "listening", "processing", "hands_free", "hands_free_finishing", "free")
ZORVIK_WIRE_NAMES(Insertion, "paste", "failed")
ZORVIK_WIRE_NAMES(DiscardReason, "too_short", "no_speech", "cancelled", "disabled_app")
ZORVIK_WIRE_NAMES(InsertBlockReason, "secure_input", "post_events_denied")
ZORVIK_WIRE_NAMES(PermissionGrant, "granted", "missing", "not_required")
ZORVIK_WIRE_NAMES(TapState, "absent", "live", "disabled", "grant_missing", "unsupported")
ZORVIK_WIRE_NAMES(AccountMode, "local", "local_model", "own_key", "managed", "no_credentials")
ZORVIK_WIRE_NAMES(TokenSource, "environment", "file", "none")
ZORVIK_WIRE_NAMES(ModeRequest, "meeting", "video", "free", "dictionary", "translate")
ZORVIK_WIRE_NAMES(DeletedWhat, "history", "note", "notes")
ZORVIK_WIRE_NAMES(MeetingPhase, "starting", "recording", "finalizing", "stopped")
ZORVIK_WIRE_NAMES(CapturePhase, "transcribing", "summarising")
ZORVIK_WIRE_NAMES(DeliveryOutcome, "queued", "delivered", "failed")
ZORVIK_WIRE_NAMES(ActionOutcome, "started", "ok", "failed")
ZORVIK_WIRE_NAMES(UsageStatus, "loading", "ready", "failed")

#undef ZORVIK_WIRE_NAMES

}  // namespace zorvik::events
