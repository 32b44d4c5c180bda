#include "audio/cues.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "zorvik/common/thread.h"
#include "zorvik/platform/thread_name.h"

namespace zorvik::audio {

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr int kToneSamples = 2822;
constexpr int kFade = 264;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v & 0xff));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

std::int16_t tone_sample(float hz, int k) {
    float s = std::sin((float(k) / 44100.0f) * (6.2831855f * hz)) * 0.18f;
    float fade_in = k <= kFade - 1 ? float(k) / float(kFade) : 1.0f;
    float fade_out = k >= kToneSamples - 1 - (kFade - 1) ? float(kToneSamples - 1 - k) / float(kFade) : 1.0f;
    float v = s * std::min(fade_in, fade_out) * 32767.0f;
    v = std::clamp(v, -32768.0f, 32767.0f);
    return std::int16_t(v);  // truncates toward zero
}

}  // namespace

std::vector<std::uint8_t> synth_cue_wav(float first_hz, float second_hz) {
    constexpr std::uint32_t data_size = 2 * kToneSamples * 2;
    std::vector<std::uint8_t> out;
    out.reserve(44 + data_size);
    put_tag(out, "RIFF");
    put32(out, data_size + 36);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    put_tag(out, "data");
    put32(out, data_size);
    for (float hz : {first_hz, second_hz})
        for (int k = 0; k < kToneSamples; ++k) put16(out, std::uint16_t(tone_sample(hz, k)));
    return out;
}

// Never destroyed: the detached sound thread may still be playing one while the process exits.
const std::vector<std::uint8_t>& cue_sound(SoundCue cue) {
    if (cue == SoundCue::Start) {
        static const auto* start = new std::vector<std::uint8_t>(synth_cue_wav(329.6f, 493.9f));
        return *start;
    }
    static const auto* stop = new std::vector<std::uint8_t>(synth_cue_wav(493.9f, 329.6f));
    return *stop;
}

bool CueQueue::try_send(SoundCue cue) {
    {
        std::lock_guard lk(mu_);
        if (q_.size() >= room_) return false;
        q_.push_back(cue);
    }
    cv_.notify_one();
    return true;
}

SoundCue CueQueue::recv() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return !q_.empty(); });
    SoundCue c = q_.front();
    q_.pop_front();
    return c;
}

std::shared_ptr<CueQueue> start_sound_thread(std::shared_ptr<platform::AudioHost> host) {
    auto queue = std::make_shared<CueQueue>();
    // The sending side is never dropped, so the loop runs for the life of the process.
    Status started = spawn_detached([queue, host = std::move(host)] {
        platform::set_current_thread_name("zorvik-sound");
        for (;;) {
            SoundCue cue = queue->recv();
            if (host) (void)host->play_wav(cue_sound(cue));
        }
    });
    if (!started) return nullptr;
    return queue;
}

std::shared_ptr<CueQueue> CueSlot::get() {
    std::call_once(once_, [this] { queue_ = start_sound_thread(host_ ? host_() : nullptr); });
    return queue_;
}

void set_cues_enabled(bool on, AudioState& st) { st.cues_enabled.store(on); }

void play_cue(SoundCue cue, AudioState& st, CueSlot& slot) {
    if (!st.cues_enabled.load()) return;
    std::uint64_t now = st.now();
    if (cue == SoundCue::Stop)
        raise_to(st.mute_until_us, now + kStopMuteUs);
    else
        raise_to(st.filter_until_us, now + kStartFilterUs);
    auto q = slot.get();
    if (!q) return;
    (void)q->try_send(cue);
}

}  // namespace zorvik::audio
