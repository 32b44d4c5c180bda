#pragma once
// Everything the main loop owns. Only the cells under "shared" are seen by other threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "account/usage.h"
#include "audio/audio.h"
#include "cleanup/cleanup.h"
#include "config/buttons.h"
#include "config/config.h"
#include "config/integrations.h"
#include "dictionary/dictionary.h"
#include "engine/engine_msg.h"
#include "engine/ordered_work.h"
#include "engine/recognizer.h"
#include "engine/workers.h"
#include "freemode/session.h"
#include "integrations/delivery.h"
#include "hotkey/hotkey.h"
#include "meeting/recorder.h"
#include "models/download.h"
#include "pick/pick.h"
#include "recording/jobs.h"
#include "uia/insert.h"
#include "uia/uia.h"
#include "zorvik/common/channel.h"
#include "zorvik/common/clock.h"
#include "zorvik/platform/audio.h"
#include "zorvik/platform/hooks.h"
#include "zorvik/platform/input_grab.h"
#include "zorvik/platform/clipboard.h"
#include "zorvik/platform/ocr.h"
#include "zorvik/platform/process.h"
#include "zorvik/platform/pointer.h"
#include "zorvik/platform/recycle.h"
#include "zorvik/platform/secret.h"

namespace zorvik::engine {

struct Microphone {
    // Its status and the cue windows, shared with the capture callback, the cues and the
    // status poller. Declared before the stream, so the stream goes first.
    std::shared_ptr<audio::AudioState> status = std::make_shared<audio::AudioState>();
    std::unique_ptr<platform::CaptureStream> stream;
    std::string device;
    std::uint64_t generation = 0;
    std::uint32_t users = 0;
    bool open = false;
    std::uint32_t rate = 16000;
    Sender<std::uint64_t> idle_sender;
};

// The platform facilities the loop reaches; tests hand in fakes.
struct Facilities {
    std::shared_ptr<platform::AudioHost> audio;
    std::shared_ptr<uia::Automation> uia;     // absent: no focus context
    std::shared_ptr<uia::Inserter> inserter;  // absent: pasting fails with `no_inserter`
    std::string no_inserter = "no clipboard on this desktop";
    std::shared_ptr<Clock> clock = steady_clock();
    std::shared_ptr<platform::SecretProtector> secrets;  // opens and seals stored secrets
    // Plays the start and stop cues through `audio`; absent: cues only open their windows.
    std::shared_ptr<audio::CueSlot> cues;
    std::shared_ptr<platform::Recycler> recycler;  // absent: deleting notes is refused
    // Element pick: the hooks it watches, the pointer and keyboard hold (absent: nothing is
    // held) and the accessibility reader each pick makes on its worker thread.
    std::shared_ptr<platform::InputHooks> pick_hooks;
    std::shared_ptr<platform::InputGrabber> grabber;
    std::function<Result<std::unique_ptr<uia::Automation>>()> pick_automation;
    // The same clipboard the inserter pastes through; absent: nothing is copied or read.
    std::shared_ptr<platform::Clipboard> clipboard;
    // The mouse button and Escape, for free mode's paste where the user clicks.
    std::shared_ptr<platform::ButtonState> buttons;
    // Button runs: the text recogniser (absent: the system's, opened when a step needs it) and
    // what starts their programs.
    std::shared_ptr<platform::TextRecognizer> ocr;
    platform::ProcessLauncher launch = platform::system_process_launcher();
};

struct EngineState {
    bool ipc = false;
    events::Emit emit;
    Logger logger = stderr_logger();  // diagnostics, standard error only
    Facilities facilities;

    config::Config config;
    std::shared_ptr<const dictionary::Dictionary> dictionary;
    std::string prompt_line;
    // The dictionary as of the last work on its queue's worker; only that work touches it.
    std::shared_ptr<std::shared_ptr<const dictionary::Dictionary>> dictionary_on_worker =
        std::make_shared<std::shared_ptr<const dictionary::Dictionary>>();
    std::shared_ptr<Recognizer> recognizer;  // absent: no speech model loaded
    std::string model_text;                  // the speech model's path as shown
    std::string pending_model;               // a dictation choice not yet downloaded
    // Where model files come from and what they must be; tests hand in their own host and manifest.
    models::DownloadSettings downloads;
    std::vector<config::Action> actions;  // the accepted user buttons
    // The command lines each button's last consent showed; approve_action approves only those.
    std::map<std::string, config::ButtonCommands> consent_shown;

    // shared with capture callbacks, the level meter and jobs
    audio::Capturing recording = std::make_shared<std::atomic<bool>>(false);
    audio::SharedBuffer audio_buffer = std::make_shared<audio::CaptureBuffer>();
    audio::LevelPeak level = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<TipJobs> tip_jobs = std::make_shared<TipJobs>();

    Microphone microphone;
    std::unique_ptr<meeting::MeetingHandle> meeting;  // at most one records
    // Recordings a transcript, notes or rename job is working on; shared with the jobs.
    std::shared_ptr<recording::JobRegistry> recordings_in_progress = std::make_shared<recording::JobRegistry>();
    std::unique_ptr<freemode::FreeSession> free_session;  // at most one; push-to-talk waits meanwhile
    std::function<vad::Chunker()> free_chunker;           // absent: the voice-activity chunker
    bool holding_microphone = false;
    bool suppress_release = false;

    std::optional<cleanup::CleanupClient> cleanup_client;
    hotkey::Binding dictation_binding;
    hotkey::Binding palette_binding;
    Sender<hotkey::ListenerCommand> listener;

    // The usage meter's stored reading and in-flight mark; made on the first `usage`.
    std::shared_ptr<account::UsageState> usage;
    // Webhook deliveries: the integrations in force and the worker's queue; absent when the
    // worker could not start.
    std::shared_ptr<integrations::DeliveryState> deliveries;

    // Element pick: the running one, the captured element waiting for its screenshot, the
    // number of the last capture, and where the worker and the screenshot timer reply.
    std::unique_ptr<pick::PickThreads> pick_threads;
    std::optional<pick::PendingElement> pending_element;
    std::uint64_t picks = 0;
    Sender<pick::PickReply> pick_replies;

    Sender<EngineMsg> main_sender;
    Receiver<EngineMsg> main_receiver;
    // One queue for each body of data whose commands keep their order (engine/ordered_work.h).
    WorkQueues work_queues;
    // Jobs that commands handed off the loop and that have not ended yet (engine/jobs.h).
    std::shared_ptr<std::atomic<std::size_t>> jobs_running = std::make_shared<std::atomic<std::size_t>>(0);
    std::optional<EngineMsg> pending_first;

    void log(std::string message) const { emit(events::Log{std::move(message)}); }
    void error(std::string message) const { emit(events::Error{std::move(message)}); }
    void state(events::DictationState s) const { emit(events::State{s}); }
};

}  // namespace zorvik::engine
