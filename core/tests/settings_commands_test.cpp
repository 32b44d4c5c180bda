// Settings commands in process, where the microphone and listener are fakes: switching the
// input device while a session holds the microphone, and what a refusal leaves alone.
#include "engine/settings_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/dictation.h"
#include "fake_audio.h"
#include "fake_secret.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"

using namespace zorvik;
using namespace zorvik::engine;
namespace fs = std::filesystem;

namespace {

class SettingsCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        fs::create_directories(dir);
        env.set("ZORVIK_CONFIG", (dir / "config.toml").string());
        env.unset("ZORVIK_INPUT_DEVICE");
        host = std::make_shared<platform::fake::FakeAudioHost>();
        host->default_input = platform::AudioDevice{"mic0", "Test Mic"};
        host->inputs = std::vector<platform::AudioDevice>{*host->default_input, {"usb1", "USB Mic"}};
        host->input_config = platform::StreamConfig{16000, 1, platform::SampleFormat::F32};
        st.emit = [this](const events::Event& e) { lines.push_back(events::event_line(e)); };
        st.logger = quiet_logger();
        st.facilities.audio = host;
        st.facilities.secrets = std::make_shared<platform::fake::FakeSecretProtector>();
        auto [ltx, lrx] = make_channel<hotkey::ListenerCommand>();
        st.listener = ltx;
        listener = std::move(lrx);
        auto [itx, irx] = make_channel<std::uint64_t>();
        st.microphone.idle_sender = itx;
        idle = std::move(irx);
    }
    void TearDown() override { env.restore(); }
    // Whether an event's message holds `needle`.
    bool said(const std::string& needle) const {
        for (const auto& l : lines)
            if (test_support::event_text(l, "message").find(needle) != std::string::npos) return true;
        return false;
    }
    bool sent(std::string_view type) const {
        for (const auto& l : lines)
            if (test_support::event_type(l) == type) return true;
        return false;
    }

    zorvik::test_support::EnvScope env;
    zorvik::test_support::TempDir tmp{"settings-cmd"};
    fs::path dir;
    std::shared_ptr<platform::fake::FakeAudioHost> host;
    EngineState st;
    Receiver<hotkey::ListenerCommand> listener;
    Receiver<std::uint64_t> idle;
    std::vector<std::string> lines;
};

TEST_F(SettingsCommands, DeviceSwitchWhileRecordingMovesTheStream) {
    acquire_microphone(st, std::nullopt);
    ASSERT_EQ(st.microphone.device, "Test Mic");
    cmd::SetConfig c;
    c.input_device = "USB Mic";
    handle_set_config(st, c);
    EXPECT_TRUE(said("input: capturing on USB Mic")) << ::testing::PrintToString(lines);
    EXPECT_EQ(st.microphone.device, "USB Mic");
    EXPECT_EQ(st.config.input_device, "USB Mic");
    EXPECT_TRUE(said("config: saved"));
    // The listener received the rebuilt key tables.
    auto cmd = listener.try_recv().second;
    ASSERT_TRUE(cmd.has_value());
    EXPECT_TRUE(std::holds_alternative<hotkey::ListenerCommand::SwapKeyTables>(cmd->value));
}

TEST_F(SettingsCommands, DeviceThatWillNotStartKeepsTheOldStream) {
    acquire_microphone(st, std::nullopt);
    host->start_error = Error("device busy");
    cmd::SetConfig c;
    c.input_device = "USB Mic";
    handle_set_config(st, c);
    EXPECT_TRUE(said("input: could not start the new device (device busy) — still capturing on Test Mic"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(st.microphone.device, "Test Mic");
    ASSERT_NE(st.microphone.stream, nullptr);
    // The setting itself is kept and saved.
    EXPECT_EQ(st.config.input_device, "USB Mic");
    EXPECT_NE(read_file(dir / "config.toml").value_or("").find("input_device = \"USB Mic\""), std::string::npos);
}

TEST_F(SettingsCommands, DeviceSwitchWithNobodyListeningWaitsForTheNextSession) {
    cmd::SetConfig c;
    c.input_device = "";
    handle_set_config(st, c);
    EXPECT_TRUE(said("input: the system default will be used from the next session — nothing is listening now"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(st.microphone.stream, nullptr);
}

TEST_F(SettingsCommands, UnsavableSettingsStayLiveAndSkipTheRebuild) {
    std::ofstream(dir / "missing-dir-is-a-file");
    env.set("ZORVIK_CONFIG", (dir / "missing-dir-is-a-file" / "config.toml").string());
    cmd::SetConfig c;
    c.translate_language = "German";
    handle_set_config(st, c);
    EXPECT_EQ(st.config.translate_language, "German");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(test_support::event_type(lines.back()), "error") << lines.back();
    EXPECT_TRUE(test_support::event_text(lines.back(), "message").starts_with("config: failed to create "))
        << lines.back();
    EXPECT_FALSE(sent("config"));
    EXPECT_FALSE(listener.try_recv().second.has_value());
}

}  // namespace
