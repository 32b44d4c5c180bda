#pragma once
// The start and stop cues: two short tone pairs played on their own thread, each opening a
// capture window (the filter window for Start, the mute window for Stop).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/state.h"
#include "zorvik/platform/audio.h"

namespace zorvik::audio {

enum class SoundCue : bool { Start = false, Stop = true };

inline constexpr std::uint64_t kStopMuteUs = 168'000;
inline constexpr std::uint64_t kStartFilterUs = 208'000;
inline constexpr std::size_t kCueQueueRoom = 4;

// A complete 16-bit mono 44.1 kHz WAV: the first tone, then the second.
std::vector<std::uint8_t> synth_cue_wav(float first_hz, float second_hz);

// The two sounds, made on first use and kept.
const std::vector<std::uint8_t>& cue_sound(SoundCue cue);

// Bounded queue between play_cue and the sound thread.
class CueQueue {
public:
    explicit CueQueue(std::size_t room = kCueQueueRoom) : room_(room) {}
    // False when full: the cue is dropped.
    bool try_send(SoundCue cue);
    SoundCue recv();

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<SoundCue> q_;
    std::size_t room_;
};

// Where play_cue finds the sound thread's queue. The thread starts on the first get();
// if it cannot start, get() returns null from then on.
class CueSlot {
public:
    explicit CueSlot(std::function<std::shared_ptr<platform::AudioHost>()> host) : host_(std::move(host)) {}
    std::shared_ptr<CueQueue> get();

private:
    std::function<std::shared_ptr<platform::AudioHost>()> host_;
    std::once_flag once_;
    std::shared_ptr<CueQueue> queue_;
};

// Creates the queue and starts the detached "zorvik-sound" thread; null if it cannot start.
std::shared_ptr<CueQueue> start_sound_thread(std::shared_ptr<platform::AudioHost> host);

void set_cues_enabled(bool on, AudioState& st);

// Opens the cue's window and queues it; never waits.
void play_cue(SoundCue cue, AudioState& st, CueSlot& slot);

}  // namespace zorvik::audio
