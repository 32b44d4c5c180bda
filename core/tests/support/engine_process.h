#pragma once
// A test that drives the built engine over its pipe from a temporary home.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorvik/common/json_reader.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/events.h"

namespace zorvik::test_support {

class EngineProcessTest : public ::testing::Test {
protected:
    explicit EngineProcessTest(std::string_view tag) : engine_home(tag), home(engine_home.path()) {}
    void TearDown() override { engine.reset(); }

    // Starts the engine and waits for the last line of its start-up; `child_env` is for the
    // engine only.
    void start(std::vector<std::pair<std::string, std::string>> child_env = {}) {
        engine = engine_home.start_engine(std::move(child_env));
        ASSERT_FALSE(engine->until_event("permissions", std::chrono::seconds(10)).empty());
    }
    // The next event of `type`, parsed (an empty value, and a failure, when none comes).
    json::Value event(const std::string& type, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const std::string line = engine->until_event(type, timeout);
        EXPECT_FALSE(line.empty()) << "no " << type;
        auto v = json::parse(line);
        return v ? std::move(*v) : json::Value{};
    }
    static std::string text(const json::Value& v, std::string_view key) { return text_of(v, key); }
    // A `delivery` event that reached its receiver.
    static bool is_delivered(const std::string& line) {
        return event_type(line) == "delivery" && event_text(line, "outcome") == "delivered";
    }

    EngineHome engine_home;
    std::filesystem::path home;
    std::unique_ptr<Engine> engine;
};

}  // namespace zorvik::test_support
