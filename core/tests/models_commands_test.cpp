// The models commands in process, against a model host on 127.0.0.1 serving generated whisper
// models under a test manifest: a pending choice that arrives replaces the model in use, and
// every problem on the way leaves the old model loaded.
#include "engine/models_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "fake_secret.h"
#include "zorvik/common/fs.h"
#include "zorvik/common/sha256.h"
#include "zorvik/test_support/env.h"
#include "zorvik/test_support/events.h"
#include "zorvik/test_support/stand_in.h"
#include "whisper.h"

using namespace zorvik;
using namespace zorvik::engine;
namespace fs = std::filesystem;
using test_support::EnvGuard;
using test_support::event_text;
using test_support::event_type;

namespace {

// A generated model that decodes any audio to `phrase` ("" when gen_model is not built).
std::string phrase_model(const fs::path& dir, const std::string& phrase) {
    const fs::path gen = fs::path(ZORVIK_BINARY_DIR) / "tools" / "gen_model";
    const fs::path out = dir / (phrase + ".bin");
    if (!fs::exists(gen) ||
        std::system(fmt::format("'{}' --phrase '{}' '{}'", gen.string(), phrase, out.string()).c_str()) != 0)
        return {};
    return read_file(out).value_or("");
}

void quiet(ggml_log_level, const char*, void*) {}

// The model that was loaded before: only its identity matters here.
struct OldModel : Recognizer {
    Status decode(const asr::RecogniserParams&, const std::vector<float>&) override { return {}; }
    std::vector<asr::Segment> segments() const override { return {}; }
};

std::string decoded_by(Recognizer& r) {
    std::vector<float> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * std::sin(static_cast<float>(i) * 0.07f);
    asr::RecogniserParams params;
    params.n_threads = 2;
    if (!r.decode(params, tone)) return "<decode failed>";
    std::string text;
    for (const auto& s : r.segments()) text += s.text;
    return text;
}

class ModelsCommands : public ::testing::Test {
protected:
    void SetUp() override {
        whisper_log_set(quiet, nullptr);
        dir = tmp.path();
        fs::create_directories(dir / "models");
        models_dir.set(dir.string());
        old_body = phrase_model(dir, "old words");
        new_body = phrase_model(dir, "new words");
        if (old_body.empty() || new_body.empty()) GTEST_SKIP() << "gen_model is not built";

        // The real names with the generated files' sizes and digests; the base and VAD files are on disk.
        for (auto& m : st.downloads.manifest) {
            const std::string& body = m.id == "whisper_small" ? new_body : m.id == "vad" ? vad_body : old_body;
            m.size = body.size();
            m.sha256 = sha256_hex(body);
        }
        std::ofstream(dir / "models" / "ggml-base.en.bin", std::ios::binary) << old_body;
        std::ofstream(dir / "models" / "ggml-silero-v5.1.2.bin", std::ios::binary) << vad_body;
        st.downloads.host.base = host.base();
        st.downloads.low_speed_seconds = 2;
        st.emit = [this](const events::Event& e) { lines.push_back(events::event_line(e)); };
        st.logger = quiet_logger();
        st.facilities.secrets = std::make_shared<platform::fake::FakeSecretProtector>();
        st.model_text = (dir / "models" / "ggml-base.en.bin").string();
    }

    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(event_type(l));
        return out;
    }
    bool logged(const std::string& message) const {
        for (const auto& l : lines)
            if (event_type(l) == "log" && event_text(l, "message") == message) return true;
        return false;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (event_type(l) == "error") out.push_back(event_text(l, "message"));
        return out;
    }

    EnvGuard models_dir{"ZORVIK_MODELS_DIR", std::nullopt};
    EnvGuard no_model{"ZORVIK_MODEL", std::nullopt};
    EnvGuard no_vad{"ZORVIK_VAD_MODEL", std::nullopt};
    EnvGuard no_appdata{"LOCALAPPDATA", std::nullopt};
    EnvGuard threads{"ZORVIK_THREADS", "2"};
    zorvik::test_support::TempDir tmp{"models-cmd"};
    fs::path dir;
    std::string old_body, new_body, vad_body = "silero stand-in";
    std::string served;  // what the host sends for the small model
    test_support::StandIn host{[this](const httplib::Request& req, httplib::Response& res) {
        if (req.path.ends_with("/resolve/main/ggml-small.en.bin"))
            res.set_content(served, "application/octet-stream");
        else
            res.status = 404;
    }};
    EngineState st;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(ModelsCommands, PendingChoiceArrivesAndReplacesTheModelInUse) {
    st.recognizer = std::make_shared<OldModel>();
    st.pending_model = "small.en";
    served = new_body;
    handle_download_models(st);

    const fs::path small = dir / "models" / "ggml-small.en.bin";
    EXPECT_EQ(read_file(small).value_or(""), new_body);
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(lines);
    EXPECT_TRUE(logged("models: fetched ggml-small.en.bin"));
    EXPECT_TRUE(logged("models: Higher accuracy (~3x slower decode, 465 MB) downloaded — dictating with it now"));
    ASSERT_NE(dynamic_cast<WhisperRecognizer*>(st.recognizer.get()), nullptr);
    EXPECT_EQ(decoded_by(*st.recognizer), " new words");
    EXPECT_EQ(st.model_text, small.string());
    EXPECT_EQ(st.pending_model, "");

    // progress from nothing to the whole file, then the report and the settings last
    std::vector<std::string> progress;
    for (const auto& l : lines)
        if (event_type(l) == "model_progress") progress.push_back(event_text(l, "model"));
    EXPECT_GE(progress.size(), 2u);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(event_type(lines[lines.size() - 2]), "models");
    EXPECT_EQ(event_text(lines[lines.size() - 2], "active_dictation"), "small.en");
    EXPECT_EQ(event_text(lines[lines.size() - 2], "pending_dictation"), "");
    EXPECT_EQ(event_type(lines.back()), "config");
}

TEST_F(ModelsCommands, EveryProblemLeavesTheOldModelLoaded) {
    const fs::path small = dir / "models" / "ggml-small.en.bin";
    std::string corrupt = new_body;
    corrupt[corrupt.size() / 2] ^= 1;
    const std::string not_a_model(new_body.size(), 'z');
    struct Case {
        const char* name;
        std::string served;
        std::string listed_digest;  // the digest the manifest expects
        std::string error;          // "*" ends a prefix
    };
    const std::vector<Case> cases = {
        {"a corrupted file", corrupt, sha256_hex(new_body),
         fmt::format("models: ggml-small.en.bin: sha256 {}, expected {} — the file is not what it should be",
                     sha256_hex(corrupt), sha256_hex(new_body))},
        {"a verified file that will not load", not_a_model, sha256_hex(not_a_model),
         fmt::format("models: failed to load model at {}: whisper.cpp could not read it as a model", small.string())},
        {"a file cut short", new_body.substr(0, 1000), sha256_hex(new_body),
         fmt::format("models: ggml-small.en.bin: upstream is 1000 bytes but this build expects {} — the file has "
                     "changed upstream, so its checksum no longer applies",
                     new_body.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(small);
        lines.clear();
        for (auto& m : st.downloads.manifest)
            if (m.id == "whisper_small") m.sha256 = c.listed_digest;
        const auto old = std::make_shared<OldModel>();
        st.recognizer = old;
        st.model_text = (dir / "models" / "ggml-base.en.bin").string();
        st.pending_model = "small.en";
        served = c.served;
        handle_download_models(st);

        const auto errs = errors();
        ASSERT_EQ(errs.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_EQ(errs[0], c.error);
        EXPECT_EQ(st.recognizer, old);
        EXPECT_EQ(st.pending_model, "small.en");
        EXPECT_EQ(st.model_text, (dir / "models" / "ggml-base.en.bin").string());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(event_type(lines[lines.size() - 2]), "models");
        EXPECT_EQ(event_text(lines[lines.size() - 2], "pending_dictation"), "small.en");
        EXPECT_EQ(event_type(lines.back()), "config");
    }
}

TEST_F(ModelsCommands, EverythingPresentOnlyLoadsAndReports) {
    handle_download_models(st);  // no model loaded yet: the one on disk is loaded
    EXPECT_EQ(types(), (std::vector<std::string>{"log", "models", "config"})) << ::testing::PrintToString(lines);
    EXPECT_TRUE(logged("models: speech model loaded — dictation is available"));
    ASSERT_NE(st.recognizer, nullptr);
    EXPECT_EQ(decoded_by(*st.recognizer), " old words");

    lines.clear();
    const auto loaded = st.recognizer;
    handle_download_models(st);
    EXPECT_EQ(types(), (std::vector<std::string>{"models", "config"}));
    EXPECT_EQ(st.recognizer, loaded);
    EXPECT_TRUE(host.requests().empty());

    lines.clear();
    cmd::Command get = cmd::GetModels{};
    EXPECT_EQ(run_command(st, get), AfterCommand::Continue);
    ASSERT_EQ(types(), std::vector<std::string>{"models"});
    EXPECT_EQ(event_text(lines[0], "active_dictation"), "base.en");
    EXPECT_EQ(test_support::event_flag(lines[0], "needs_download"), false) << lines[0];
    EXPECT_EQ(test_support::event_flag(lines[0], "dictation_available"), true) << lines[0];
}
