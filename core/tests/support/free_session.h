#pragma once
// The engine's state as the main loop holds it for a free session, in process: fakes for the
// microphone, focus, clipboard and keyboard, a temporary home, and every event line kept.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/main_loop.h"
#include "fake_audio.h"
#include "fake_clipboard.h"
#include "fake_focus.h"
#include "fake_input.h"
#include "zorvik/test_support/env.h"

namespace zorvik::test_support {

class FreeSessionTest : public ::testing::Test {
protected:
    explicit FreeSessionTest(std::string_view home_tag) : home(home_tag) {}

    void SetUp() override {
        host->default_input = platform::AudioDevice{"mic0", "Test Mic"};
        host->inputs = std::vector<platform::AudioDevice>{*host->default_input};
        host->input_config = platform::StreamConfig{16000, 1, platform::SampleFormat::F32};
        st.logger = quiet_logger();
        st.emit = [this](const events::Event& e) {
            std::lock_guard lk(mu);
            lines.push_back(events::event_line(e));
        };
        st.facilities.audio = host;
        st.facilities.uia = focus;
        st.facilities.clipboard = clipboard;
        st.facilities.inserter = std::make_shared<uia::Inserter>(clipboard, input);
        st.dictionary = std::make_shared<const dictionary::Dictionary>();
        st.free_chunker = [] { return vad::Chunker{}; };
        st.dictation_binding.display = "Ctrl+Win";
        auto [idle_tx, idle_rx] = make_channel<std::uint64_t>();
        st.microphone.idle_sender = idle_tx;
        idle = std::move(idle_rx);
        auto [tx, rx] = make_channel<hotkey::ListenerCommand>();
        st.listener = tx;
        listener = std::move(rx);
    }
    void TearDown() override { st.facilities.inserter.reset(); }

    void command(cmd::Command c) {
        bool stop = false;
        engine::handle_command(st, std::move(c), stop);
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lk(mu);
        return lines;
    }
    void clear() {
        std::lock_guard lk(mu);
        lines.clear();
    }

    TempHome home;
    std::shared_ptr<platform::fake::FakeAudioHost> host = std::make_shared<platform::fake::FakeAudioHost>();
    std::shared_ptr<platform::fake::FakeFocus> focus = std::make_shared<platform::fake::FakeFocus>();
    std::shared_ptr<platform::fake::FakeClipboard> clipboard = std::make_shared<platform::fake::FakeClipboard>();
    std::shared_ptr<platform::fake::FakeInput> input = std::make_shared<platform::fake::FakeInput>();
    Receiver<std::uint64_t> idle;
    Receiver<hotkey::ListenerCommand> listener;
    engine::EngineState st;
    std::mutex mu;
    std::vector<std::string> lines;
};

}  // namespace zorvik::test_support
