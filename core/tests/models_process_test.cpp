// zorvik-core over its pipe against a model host on 127.0.0.1: `download_models` shows its
// progress and problems, loads the speech model once it is on disk and ends with the report and
// the settings; `--models download` fetches from the same host.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "zorvik/common/fs.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/stand_in.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;
using zorvik::test_support::event_text;
using zorvik::test_support::event_type;
using zorvik::test_support::StandIn;

namespace {

constexpr const char* kVadPath = "/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin";

// Serves 300,000 bytes of the voice-activity model without a stated length, then ends: short.
void short_vad(const httplib::Request& req, httplib::Response& res) {
    if (req.path != kVadPath) {
        res.status = 404;
        return;
    }
    res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 300000) {
            sink.done();
            return true;
        }
        const std::string piece(30000, 'v');
        return sink.write(piece.data(), piece.size());
    });
}

struct Home {
    EngineHome home{"models-proc"};
    explicit Home(const StandIn& service) {
        home.env.set("ZORVIK_MODELS_DIR", home.path().string());
        home.env.set("ZORVIK_MODEL", (home.path() / "models" / "phrase.bin").string());
        home.env.unset("ZORVIK_VAD_MODEL");
        home.env.set("ZORVIK_MODEL_HOST", service.base());
    }
    fs::path models_dir() const { return home.path() / "models"; }
};

}  // namespace

TEST(ModelsProcess, DownloadShowsProgressAndProblemsThenLoadsWhatIsOnDisk) {
    const fs::path gen = fs::path(ZORVIK_BINARY_DIR) / "tools" / "gen_model";
    if (!fs::exists(gen)) GTEST_SKIP() << "gen_model is not built";
    StandIn service(short_vad);
    Home h(service);
    fs::create_directories(h.models_dir());

    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    const std::string ready = engine.until_event("ready", 20s);
    ASSERT_FALSE(ready.empty()) << ::testing::PrintToString(engine.seen);
    EXPECT_EQ(zorvik::test_support::event_flag(ready, "models_ready"), false) << ready;
    ASSERT_FALSE(engine.until_event("permissions", 5s).empty());  // the last of the start-up
    ASSERT_TRUE(engine.send(R"({"type":"get_models"})"));
    const std::string before = engine.until_event("models", 5s);
    EXPECT_EQ(zorvik::test_support::event_flag(before, "needs_download"), true) << before;
    EXPECT_EQ(zorvik::test_support::event_flag(before, "dictation_available"), false) << before;

    // The speech model arrives by other means while the engine runs; the VAD model is still missing.
    const fs::path phrase = h.models_dir() / "phrase.bin";
    ASSERT_EQ(std::system(fmt::format("'{}' --phrase 'ship it' '{}'", gen.string(), phrase.string()).c_str()), 0);
    const std::size_t from = engine.seen.size();
    ASSERT_TRUE(engine.send(R"({"type":"download_models"})"));
    ASSERT_FALSE(engine.until_event("config", 30s).empty()) << ::testing::PrintToString(engine.seen);
    const std::vector<std::string> got(engine.seen.begin() + static_cast<std::ptrdiff_t>(from), engine.seen.end());

    const fs::path vad = h.models_dir() / "ggml-silero-v5.1.2.bin";
    std::vector<std::string> said;
    std::vector<std::string> progress;
    for (const auto& l : got) {
        if (event_type(l) == "model_progress")
            progress.push_back(event_text(l, "model"));
        else
            said.push_back(zorvik::test_support::said_line(l));
    }
    const std::vector<std::string> expected = {
        "log models: downloading 1 file (864 KB in total)",
        fmt::format("log models: fetching voice activity detection (Silero v5.1.2) -> {}", vad.string()),
        "error models: ggml-silero-v5.1.2.bin: got 300000 bytes, expected 885098 — the download was cut short",
        "log models: speech model loaded — dictation is available",
        "models",
        "config",
    };
    EXPECT_EQ(said, expected);
    EXPECT_GE(progress.size(), 2u) << "the zero-byte event and the first block's";
    for (const auto& p : progress) EXPECT_EQ(p, "vad");
    const std::string& report = got[got.size() - 2];
    EXPECT_EQ(event_type(report), "models") << report;
    EXPECT_EQ(zorvik::test_support::event_flag(report, "needs_download"), true) << report;
    EXPECT_EQ(zorvik::test_support::event_flag(report, "dictation_available"), true) << report;
    EXPECT_FALSE(fs::exists(vad));
    EXPECT_FALSE(fs::exists(h.models_dir() / "ggml-silero-v5.1.2.bin.part"));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].path, kVadPath);

    ASSERT_TRUE(engine.send(R"({"type":"ping"})"));
    EXPECT_FALSE(engine.until_event("pong", 5s).empty());
    engine.send(R"({"type":"shutdown"})");
    engine.rest(10s);
    EXPECT_EQ(engine.wait_exit(5s), 0);
}

TEST(ModelsProcess, CommandLineDownloadUsesTheSameHost) {
    StandIn service(short_vad);
    Home h(service);
    fs::create_directories(h.models_dir());
    std::ofstream(h.models_dir() / "phrase.bin") << "a speech model of another name";
    Engine tool({"/bin/sh", "-c", "exec \"$0\" --models download 2>&1", ZORVIK_CORE_EXE});
    const auto out = tool.rest(30s);
    EXPECT_EQ(tool.wait_exit(5s), 1);
    const std::string text = ::testing::PrintToString(out);
    EXPECT_NE(
        text.find("models: ggml-silero-v5.1.2.bin: got 300000 bytes, expected 885098 — the download was cut short"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Error: 1 download(s) failed"), std::string::npos) << text;
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].path, kVadPath);
}

// A file under the speech model's name that is not the published one is named as such, with its
// size against the published size; "Reload from disk" looks at the models again and loads a
// model put in place since the start.
TEST(ModelsProcess, AWrongFileIsNamedAndReloadLooksAgain) {
    const fs::path gen = fs::path(ZORVIK_BINARY_DIR) / "tools" / "gen_model";
    if (!fs::exists(gen)) GTEST_SKIP() << "gen_model is not built";
    EngineHome home("models-wrong");
    const fs::path models = home.path() / "models";
    fs::create_directories(models);
    home.env.set("ZORVIK_MODELS_DIR", home.path().string());
    home.env.unset("ZORVIK_VAD_MODEL");
    auto said_after = [](const Engine& e, std::size_t from) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < e.seen.size(); ++i) {
            const std::string s = zorvik::test_support::said_line(e.seen[i]);
            if (s.starts_with("log models:") || s.starts_with("error models:") || s == "models" || s == "config")
                out.push_back(s);
        }
        return out;
    };

    const fs::path wrong = models / "ggml-base.en.bin";
    std::ofstream(wrong, std::ios::binary) << std::string(1000, 'x');
    home.env.set("ZORVIK_MODEL", wrong.string());
    const std::string wrong_line = fmt::format(
        "error models: {} is there but is not the published speech model (1000 bytes, expected 147964211) — "
        "dictation is unavailable until it is downloaded again",
        wrong.string());
    {
        Engine engine({ZORVIK_CORE_EXE, "--ipc"});
        ASSERT_FALSE(engine.until_event("permissions", 20s).empty()) << ::testing::PrintToString(engine.seen);
        EXPECT_EQ(said_after(engine, 0), (std::vector<std::string>{wrong_line, "models"}));
        const std::size_t from = engine.seen.size();
        ASSERT_TRUE(engine.send(R"({"type":"reload_config"})"));
        ASSERT_FALSE(engine.until_event("config", 10s).empty());
        EXPECT_EQ(said_after(engine, from), (std::vector<std::string>{wrong_line, "models", "config"}));
        engine.send(R"({"type":"shutdown"})");
        EXPECT_EQ(engine.wait_exit(10s), 0);
    }

    // A model of the user's own naming, put in place while the engine runs.
    const fs::path own = models / "phrase.bin";
    home.env.set("ZORVIK_MODEL", own.string());
    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    const std::string ready = engine.until_event("ready", 20s);
    EXPECT_EQ(zorvik::test_support::event_flag(ready, "models_ready"), false) << ready;
    ASSERT_FALSE(engine.until_event("permissions", 5s).empty());
    EXPECT_EQ(
        said_after(engine, 0),
        (std::vector<std::string>{fmt::format("log models: no speech model at {} — dictation is unavailable until it "
                                              "is downloaded",
                                              own.string()),
                                  "models"}));
    ASSERT_EQ(std::system(fmt::format("'{}' --phrase 'ship it' '{}'", gen.string(), own.string()).c_str()), 0);
    const std::size_t from = engine.seen.size();
    ASSERT_TRUE(engine.send(R"({"type":"reload_config"})"));
    ASSERT_FALSE(engine.until_event("config", 20s).empty());
    EXPECT_EQ(
        said_after(engine, from),
        (std::vector<std::string>{"log models: speech model loaded — dictation is available", "models", "config"}));
    std::string report;
    for (std::size_t i = from; i < engine.seen.size(); ++i)
        if (event_type(engine.seen[i]) == "models") report = engine.seen[i];
    EXPECT_EQ(zorvik::test_support::event_flag(report, "dictation_available"), true) << report;
    engine.send(R"({"type":"shutdown"})");
    EXPECT_EQ(engine.wait_exit(10s), 0);
}
