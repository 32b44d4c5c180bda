// zorvik-core as a process: start-up order, commands on standard input, orderly stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "zorvik/common/fs.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;

namespace {

std::string type_of(const std::string& line) { return zorvik::test_support::event_type(line); }

std::vector<std::string> types(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(type_of(l));
    return out;
}

class EngineProcess : public ::testing::Test {
protected:
    EngineHome engine_home{"engine"};
};

TEST_F(EngineProcess, PingAtStartUpAnswersInOrderAndEndOfInputStops) {
    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    engine.send(R"({"type":"ping"})");
    engine.close_input();
    const auto lines = engine.rest(5s);
    EXPECT_EQ(engine.wait_exit(3s), 0);
    std::vector<std::string> kinds = types(lines);
    // The uia line is an error without a display; its place is all that matters here.
    ASSERT_GE(kinds.size(), 10u) << ::testing::PrintToString(lines);
    EXPECT_EQ(kinds, (std::vector<std::string>{"log", "log", "error", "log", "log", "ready", "models", "log",
                                               "permissions", "pong", "exiting"}))
        << ::testing::PrintToString(lines);
    EXPECT_NE(zorvik::test_support::event_text(lines[0], "message").find("dictionary: builtin"), std::string::npos);
    EXPECT_TRUE(zorvik::test_support::event_text(lines[1], "message").starts_with("models: no speech model at "))
        << lines[1];
    EXPECT_EQ(zorvik::test_support::event_number(lines[5], "protocol"), 2u) << lines[5];
    EXPECT_EQ(zorvik::test_support::event_text(lines[5], "version"), "0.9.0") << lines[5];
    EXPECT_EQ(zorvik::test_support::event_text(lines[5], "hotkey"), "Ctrl+Win") << lines[5];
    EXPECT_EQ(zorvik::test_support::event_flag(lines[5], "models_ready"), false) << lines[5];
}

TEST_F(EngineProcess, QueuedCommandsAllRunAndShutdownStopsMidStream) {
    Engine engine({ZORVIK_CORE_EXE, "--ipc", "--unknown"});
    engine.send(R"({"type":"ping"})");
    engine.send(R"({"type":"ping"})");
    engine.send(R"({"type":"shutdown"})");
    engine.send(R"({"type":"ping"})");
    const auto lines = engine.rest(5s);
    EXPECT_EQ(engine.wait_exit(3s), 0);
    std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(types(tail), (std::vector<std::string>{"pong", "pong", "exiting"})) << ::testing::PrintToString(lines);
}

// Commands whose work runs off the main loop still answer before `exiting`, whether the input
// ends right after them or a `shutdown` follows them.
TEST_F(EngineProcess, CommandsTakenBeforeTheStopAnswerBeforeExiting) {
    const fs::path session = engine_home.data() / "sessions" / "2026-12-01T10-00-00";
    fs::create_directories(session);
    std::ofstream(session / "transcript.mic.jsonl")
        << R"({"v":1,"t0":0.0,"t1":1.0,"speaker":"me","text":"hello there","no_speech":0.0,"chunk":1,)"
        << R"("src":"audio/mic-0001.wav"})"
        << "\n";
    for (const bool by_command : {false, true}) {
        SCOPED_TRACE(by_command ? "a shutdown command" : "the end of input");
        Engine engine({ZORVIK_CORE_EXE, "--ipc"});
        engine.send(R"({"type":"list_meetings"})");
        engine.send(R"({"type":"get_meeting","dir":")" + session.string() + R"("})");
        engine.send(R"({"type":"usage"})");
        if (by_command) engine.send(R"({"type":"shutdown"})");
        engine.close_input();
        const auto lines = engine.rest(20s);
        EXPECT_EQ(engine.wait_exit(5s), 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(type_of(lines.back()), "exiting") << ::testing::PrintToString(lines);
        const auto answered = [&](const std::function<bool(const std::string&)>& match) {
            return std::ranges::count_if(lines, match) == 1;
        };
        EXPECT_TRUE(answered([](const std::string& l) {
            return type_of(l) == "meetings" && l.find("2026-12-01T10-00-00") != std::string::npos;
        })) << ::testing::PrintToString(lines);
        EXPECT_TRUE(answered([](const std::string& l) {
            return type_of(l) == "meeting_transcript" && l.find("hello there") != std::string::npos;
        })) << ::testing::PrintToString(lines);
        // The usage read answers "loading" at once and its outcome from its own thread.
        EXPECT_TRUE(answered([](const std::string& l) {
            return type_of(l) == "usage" && zorvik::test_support::event_text(l, "status") == "failed";
        })) << ::testing::PrintToString(lines);
    }
}

// The front end reads `exiting` before the engine is gone: after writing it the engine waits half
// a second, then ends with status 0, whether input ended or `shutdown` came.
TEST_F(EngineProcess, ExitingIsFollowedByHalfASecondBeforeTheEnd) {
    for (const bool by_command : {false, true}) {
        SCOPED_TRACE(by_command ? "a shutdown command" : "the end of input");
        Engine engine({ZORVIK_CORE_EXE, "--ipc"});
        ASSERT_FALSE(engine.until_event("ready", 20s).empty()) << ::testing::PrintToString(engine.seen);
        if (by_command)
            engine.send(R"({"type":"shutdown"})");
        else
            engine.close_input();
        ASSERT_FALSE(engine.until_event("exiting", 20s).empty()) << ::testing::PrintToString(engine.seen);
        const auto said = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.wait_exit(10s), 0);
        // Read as soon as it was written, so the whole pause lies between; a loaded machine may
        // be a little late with the reading.
        EXPECT_GE(std::chrono::steady_clock::now() - said, 450ms);
        const auto lines = engine.rest(5s);
        EXPECT_EQ(type_of(lines.back()), "exiting") << ::testing::PrintToString(lines);
    }
}

TEST_F(EngineProcess, ConsoleModeWritesTextNotJson) {
    Engine engine({ZORVIK_CORE_EXE});
    // Console mode reads no commands; the hook listener cannot start without a display, so
    // the engine keeps running until it is stopped.
    const std::string ready = engine.until_text("ready", 5s);
    EXPECT_EQ(ready.find('{'), std::string::npos) << ready;
    for (const auto& l : engine.seen) EXPECT_EQ(l.find("\"type\""), std::string::npos) << l;
}

// One line per command tag: the corpus's decoded form (`= LINE`) where it has one, else the
// bare object, which must then decode (a kind with members needs its line in the corpus).
std::map<std::string, std::string> line_per_tag() {
    std::map<std::string, std::string> by_tag;
    for (const auto& entry : fs::directory_iterator(fs::path(ZORVIK_SOURCE_DIR) / "contract" / "commands")) {
        if (entry.path().extension() != ".txt") continue;
        auto text = zorvik::read_file(entry.path());
        EXPECT_TRUE(text.has_value()) << entry.path();
        if (!text) continue;
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("= ")) continue;
            auto command = zorvik::cmd::deserialize_command(line.substr(2));
            EXPECT_TRUE(command.has_value()) << line;
            if (command) by_tag.emplace(zorvik::cmd::command_tag(*command), line.substr(2));
        }
    }
    for (std::string_view tag : zorvik::cmd::kCommandTags) {
        if (by_tag.contains(std::string(tag))) continue;
        const std::string bare = "{\"type\":\"" + std::string(tag) + "\"}";
        EXPECT_TRUE(zorvik::cmd::deserialize_command(bare).has_value())
            << "no line for " << tag << " in contract/commands";
        by_tag.emplace(tag, bare);
    }
    return by_tag;
}

// Every command tag reaches a handler: none is answered "not available", the engine
// still answers afterwards, and shutdown stops it. Nothing leaves the machine: the cloud and
// the model host point at a closed local port.
TEST_F(EngineProcess, EveryContractTagReachesItsHandler) {
    const auto by_tag = line_per_tag();

    auto engine = engine_home.start_engine(
        {{"ZORVIK_CLEANUP_ENDPOINT", "http://127.0.0.1:9"}, {"ZORVIK_MODEL_HOST", "http://127.0.0.1:9"}});
    ASSERT_FALSE(engine->until_event("ready", 10s).empty());
    for (const auto& [tag, line] : by_tag) {
        if (tag == "shutdown") continue;
        ASSERT_TRUE(engine->send(line)) << line;
    }
    engine->send(R"({"type":"ping"})");
    EXPECT_FALSE(engine->until_event("pong", 20s).empty()) << ::testing::PrintToString(engine->seen);
    engine->send(by_tag.at("shutdown"));
    EXPECT_FALSE(engine->until_event("exiting", 10s).empty());
    EXPECT_EQ(engine->wait_exit(10s), 0);

    for (const auto& l : engine->seen) EXPECT_EQ(l.find("not available in this engine"), std::string::npos) << l;
    auto err = zorvik::read_file(engine_home.stderr_log());
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->find("not available in this engine"), std::string::npos) << *err;
}

}  // namespace
