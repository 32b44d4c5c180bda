// Live hands-free listening against the test sound server.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zorvik/test_support/env.h"
#include "zorvik/test_support/test_window.h"

namespace fs = std::filesystem;

TEST(HeadlessPulse, ZeroSecondsListensAndEndsAtOnce) {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
    zorvik::test_support::TempHome home("headless");
    zorvik::test_support::EnvGuard config("ZORVIK_CONFIG", std::nullopt);
    zorvik::test_support::EnvGuard vad("ZORVIK_VAD_MODEL", std::nullopt);
    const fs::path model = home.path() / "phrase.bin";
    const std::string gen = std::string(ZORVIK_BINARY_DIR) + "/tools/gen_model";
    ASSERT_TRUE(zorvik::test_support::run_output(gen + " --phrase ' hello' " + model.string() + " >/dev/null"));
    zorvik::test_support::EnvGuard model_env("ZORVIK_MODEL", model.string());
    const fs::path out = home.path() / "out.txt";
    const std::string cmd = std::string(ZORVIK_CORE_EXE) + " --headless +0 >" + out.string() + " 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("vad: FixedWindow\nlistening for 0s — speak\n\n0 chunk(s) decoded\n"), std::string::npos)
        << text;
}

TEST(HeadlessPulse, SpeechIntoTheMicrophoneIsPrintedChunkByChunk) {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no PULSE_SERVER: the sound fixture is not running";
    if (!zorvik::test_support::run_output("command -v espeak-ng >/dev/null && command -v paplay >/dev/null && echo ok"))
        GTEST_SKIP() << "espeak-ng or paplay is not installed";
    zorvik::test_support::TempHome home("headless");
    zorvik::test_support::EnvGuard config("ZORVIK_CONFIG", std::nullopt);
    zorvik::test_support::EnvGuard vad("ZORVIK_VAD_MODEL", std::nullopt);
    zorvik::test_support::EnvGuard threads("ZORVIK_THREADS", "2");
    const fs::path model = home.path() / "phrase.bin";
    const std::string gen = std::string(ZORVIK_BINARY_DIR) + "/tools/gen_model";
    ASSERT_TRUE(zorvik::test_support::run_output(gen + " --phrase ' hello there' " + model.string() + " >/dev/null"));
    zorvik::test_support::EnvGuard model_env("ZORVIK_MODEL", model.string());
    const fs::path speech = home.path() / "speech.wav";
    ASSERT_TRUE(zorvik::test_support::run_output("espeak-ng -w " + speech.string() + " 'hello there, listening test'"));
    // The microphone is the "mic" sink's monitor; the speech starts once the tool listens.
    const fs::path out = home.path() / "out.txt";
    const std::string cmd = "(sleep 1; paplay --device=mic " + speech.string() + ") & " + ZORVIK_CORE_EXE +
                            " --headless 5 >" + out.string() + " 2>/dev/null; status=$?; wait; exit $status";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("listening for 5s — speak\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  chunk 1 at "), std::string::npos) << text;
    EXPECT_NE(text.find("  -> Hello there."), std::string::npos) << text;
    EXPECT_EQ(text.find("\n0 chunk(s) decoded\n"), std::string::npos) << text;
}
