#pragma once
// `Event`: one report of the engine. Every kind is its own record (events/engine_kinds.h,
// events/library_kinds.h); the wire form is one compact JSON object with "type" first and
// then the kind's members in their fixed order, every member always present.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "events/engine_kinds.h"
#include "events/library_kinds.h"
#include "zorvik/common/json_writer.h"
#include "zorvik/common/result.h"

namespace zorvik::events {

using EventKind = std::variant<
    // engine, dictation and settings
    events::Ready, events::State, events::Level, events::Transcript, events::Discarded, events::InsertBlocked,
    events::Note, events::Models, events::ModelProgress, events::Error, events::Log, events::Config, events::Account,
    events::Devices, events::Permissions, events::Dictionary, events::BindingCapture, events::Mode, events::Free,
    events::Toolbar, events::Palette, events::Tip, events::FreeRef, events::PickHover, events::PickDone,
    events::PickCancelled, events::ScreenCapture, events::VideoCapture, events::Translation, events::Pong,
    events::Exiting,
    // history, meetings, recordings, actions and cloud services
    events::History, events::NoteBody, events::NoteSaved, events::Stats, events::Exported, events::Deleted,
    events::Meeting, events::Meetings, events::MeetingTranscript, events::MeetingNotes, events::CaptureTranscript,
    events::CaptureProgress, events::RecordingNotes, events::Delivery, events::IntegrationTest, events::ActionRun,
    events::ActionConsent, events::SignInStarted, events::SignInVerified, events::Shared, events::ShareProgress,
    events::Shares, events::ShareRevoked, events::Teams, events::Team, events::TeamShares, events::TeamChanged,
    events::Usage>;

namespace detail {
template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> event_tags(std::index_sequence<I...>) {
    return {std::variant_alternative_t<I, EventKind>::tag...};
}
}  // namespace detail

// The wire tags of every kind, in the order of EventKind: the table the golden lines in
// contract/events/ are checked against (one file per tag, no file without a kind).
inline constexpr auto kEventTags = detail::event_tags(std::make_index_sequence<std::variant_size_v<EventKind>>());

struct Event : EventKind {
    using EventKind::EventKind;
    const EventKind& kind() const { return *this; }
};

std::string_view event_tag(const Event& event);

// Writes the wire form into `w` (compact form expected).
Status serialize_event(const Event& event, JsonWriter& w);

// The compact line of one event, without a line end.
std::string event_line(const Event& event);

}  // namespace zorvik::events
