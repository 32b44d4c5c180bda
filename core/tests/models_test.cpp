#include "models/models.h"

#include <gtest/gtest.h>
#include "zorvik/test_support/env.h"

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "events/events.h"
#include "models/command.h"

namespace fs = std::filesystem;
using namespace zorvik::models;

namespace {

const ModelSpec& spec(const char* id) { return *spec_by_id(id); }

// A file of the given length; sparse, so even the real sizes cost nothing.
void make_file(const fs::path& p, std::uintmax_t size) {
    fs::create_directories(p.parent_path());
    { std::ofstream(p, std::ios::binary); }
    fs::resize_file(p, size);
}

class Models : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        fs::create_directories(root_);
        env.unset_all({"ZORVIK_MODEL", "ZORVIK_VAD_MODEL", "LOCALAPPDATA"});
        env.set("ZORVIK_MODELS_DIR", root_.string());
    }
    void TearDown() override { env.restore(); }
    zorvik::test_support::TempDir tmp_{"test"};
    fs::path dir() const { return root_ / "models"; }
    void all_present() {
        make_file(dir() / "ggml-base.en.bin", 147964211);
        make_file(dir() / "ggml-silero-v5.1.2.bin", 885098);
    }
    zorvik::test_support::EnvScope env;
    fs::path root_;
};

TEST(ModelsManifest, SizesAndChoices) {
    EXPECT_EQ(size_text(spec("whisper").size), "141 MB");
    EXPECT_EQ(size_text(spec("vad").size), "864 KB");
    EXPECT_EQ(size_text(spec("whisper_small").size), "465 MB");
    EXPECT_EQ(size_text(spec("whisper").size + spec("vad").size), "142 MB");
    EXPECT_EQ(size_text(1048575), "1024 KB");
    EXPECT_EQ(size_text(0), "0 KB");
    EXPECT_FALSE(dictation_choice("Base.en"));
    EXPECT_EQ(dictation_choice("small.en")->spec, "whisper_small");
    const ModelHost host{"https://models.example/", "pub"};
    EXPECT_EQ(model_url(spec("whisper"), host), "https://models.example/pub/whisper.cpp/resolve/main/ggml-base.en.bin");
    EXPECT_EQ(model_url(spec("vad"), host),
              "https://models.example/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin");
}

TEST_F(Models, SharedVariableNamingTheOtherSpeechModel) {
    const fs::path small = root_ / "m" / "ggml-small.en.bin";
    env.set("ZORVIK_MODEL", small.string());
    EXPECT_EQ(resolve_model_path(spec("whisper")), find_model_file(spec("whisper")));
    EXPECT_EQ(resolve_model_path(spec("whisper")), dir() / "ggml-base.en.bin");
    EXPECT_EQ(resolve_model_path(spec("whisper_small")), small);

    const fs::path custom = root_ / "custom" / "my-model.bin";
    env.set("ZORVIK_MODEL", custom.string());
    EXPECT_EQ(resolve_model_path(spec("whisper")), custom);
    EXPECT_EQ(resolve_model_path(spec("whisper_small")), custom);
    EXPECT_FALSE(spec_complete(spec("whisper")));  // absolute but absent: missing
    make_file(custom, 12);
    EXPECT_TRUE(spec_complete(spec("whisper")));  // any size for a custom name
    EXPECT_TRUE(is_model_complete(custom.string()));
}

TEST_F(Models, NamesMatchIgnoringAsciiCaseAndSizesMustBeExact) {
    const fs::path upper = root_ / "x" / "GGML-BASE.EN.BIN";
    EXPECT_TRUE(file_name_matches(spec("whisper"), upper));
    EXPECT_FALSE(file_name_matches(spec("whisper"), root_ / "x" / "ggml-base.en.bin.part"));
    make_file(upper, 147964210);
    EXPECT_FALSE(is_model_complete(upper.string()));
    const auto wrong = model_size_mismatch(upper.string());
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->size, 147964210u);
    EXPECT_EQ(wrong->expected, 147964211u);
    fs::resize_file(upper, 147964211);
    EXPECT_TRUE(is_model_complete(upper.string()));
    EXPECT_FALSE(model_size_mismatch(upper.string()));
    EXPECT_FALSE(is_model_complete((root_ / "nothing.bin").string()));
    EXPECT_FALSE(model_size_mismatch((root_ / "ggml-base.en.bin").string()));  // absent is not a mismatch
    make_file(root_ / "own.bin", 12);
    EXPECT_FALSE(model_size_mismatch((root_ / "own.bin").string()));  // any size for a custom name
    EXPECT_FALSE(is_model_complete(root_.string()));                  // a folder is no model
}

TEST_F(Models, LookupOrderAndRelativeSettings) {
    // Not found anywhere: the models folder, absolute.
    EXPECT_EQ(find_model_file(spec("vad")), dir() / "ggml-silero-v5.1.2.bin");
    // A relative setting is tried under ZORVIK_MODELS_DIR itself first ...
    make_file(root_ / "models" / "ggml-silero-v5.1.2.bin", 885098);
    env.set("ZORVIK_VAD_MODEL", "models/ggml-silero-v5.1.2.bin");
    EXPECT_EQ(configured_model_path(spec("vad")), root_ / "models/ggml-silero-v5.1.2.bin");
    // ... and, found nowhere, lands beside the models folder.
    env.set("ZORVIK_VAD_MODEL", "elsewhere/vad.bin");
    EXPECT_EQ(configured_model_path(spec("vad")), root_ / "elsewhere/vad.bin");
    env.set("ZORVIK_VAD_MODEL", "");
    EXPECT_EQ(configured_model_path(spec("vad")), find_model_file(spec("vad")));
}

TEST_F(Models, EnvironmentDefaultsAreFilledOnce) {
    env.set("ZORVIK_VAD_MODEL", "/keep/me.bin");
    set_model_env_defaults();
    EXPECT_EQ(std::string(std::getenv("ZORVIK_MODEL")), (dir() / "ggml-base.en.bin").string());
    EXPECT_EQ(std::string(std::getenv("ZORVIK_VAD_MODEL")), "/keep/me.bin");
}

TEST_F(Models, StatusReport) {
    all_present();
    const std::string base = (dir() / "ggml-base.en.bin").string();
    auto st = models_status(base, "");
    EXPECT_FALSE(st.needs_download);
    EXPECT_TRUE(st.dictation_available);
    EXPECT_EQ(st.directory, dir().string());
    ASSERT_EQ(st.models.size(), 2u);
    EXPECT_EQ(st.models[0].id, "whisper");
    EXPECT_EQ(st.models[0].label, "speech recognition (base.en)");
    EXPECT_EQ(st.models[0].path, base);
    EXPECT_TRUE(st.models[0].present);
    EXPECT_EQ(st.models[0].bytes, 147964211u);
    EXPECT_TRUE(st.models[0].required);
    EXPECT_FALSE(st.models[1].required);
    EXPECT_EQ(st.active_dictation, "base.en");
    ASSERT_EQ(st.dictation_options.size(), 2u);
    EXPECT_TRUE(st.dictation_options[0].present);
    EXPECT_TRUE(st.dictation_options[0].active);
    EXPECT_FALSE(st.dictation_options[1].present);
    EXPECT_FALSE(st.dictation_options[1].active);

    // A pending small model joins the list.
    st = models_status(base, "small.en");
    ASSERT_EQ(st.models.size(), 3u);
    EXPECT_EQ(st.models[2].id, "whisper_small");
    EXPECT_EQ(st.pending_dictation, "small.en");

    // Only the voice-activity model missing: the folder of its resolved path.
    fs::remove(dir() / "ggml-silero-v5.1.2.bin");
    env.set("ZORVIK_VAD_MODEL", (root_ / "vadhere" / "ggml-silero-v5.1.2.bin").string());
    st = models_status(base, "");
    EXPECT_TRUE(st.needs_download);
    EXPECT_EQ(st.directory, (root_ / "vadhere").string());
    EXPECT_EQ(models_status("/x/custom.bin", "").active_dictation, "");

    zorvik::events::Models event;
    static_cast<zorvik::events::ModelsStatus&>(event) = models_status(base, "");
    EXPECT_TRUE(zorvik::events::event_line(zorvik::events::Event(event))
                    .starts_with(R"({"type":"models","needs_download":true,"dictation_available":true,"directory":)"));
}

TEST_F(Models, SelectedModelFallback) {
    make_file(dir() / "ggml-base.en.bin", 147964211);
    const std::string small = (dir() / "ggml-small.en.bin").string();
    auto sel = selected_model_fallback_notice(small);
    EXPECT_EQ(sel.path, (dir() / "ggml-base.en.bin").string());
    EXPECT_EQ(sel.pending, "small.en");
    EXPECT_EQ(sel.notice,
              "Higher accuracy (~3x slower decode, 465 MB) is selected but not downloaded (465 MB) — "
              "dictating with Standard (fast) until it is fetched");

    fs::remove(dir() / "ggml-base.en.bin");
    const std::string base = (dir() / "ggml-base.en.bin").string();
    sel = selected_model_fallback_notice(base);
    EXPECT_EQ(sel.path, base);
    EXPECT_EQ(sel.pending, "");
    EXPECT_FALSE(sel.notice);
    EXPECT_TRUE(models_status(base, "").needs_download);

    sel = selected_model_fallback_notice(small);
    EXPECT_EQ(sel.pending, "small.en");
    EXPECT_EQ(sel.notice,
              "Higher accuracy (~3x slower decode, 465 MB) is selected but no speech model is on disk yet "
              "— it will be downloaded with the rest");
    // A complete model or a custom file is taken as it is.
    EXPECT_FALSE(selected_model_fallback_notice("/x/custom.bin").notice);
}

TEST_F(Models, ModelsCommandTable) {
    std::ostringstream out, err;
    std::vector<std::string> none;
    all_present();
    EXPECT_EQ(run_models_command(none, out, err), 0);
    EXPECT_EQ(out.str(),
              fmt::format("whisper  present  {}\nvad      present  {}\n", (dir() / "ggml-base.en.bin").string(),
                          (dir() / "ggml-silero-v5.1.2.bin").string()));

    fs::remove(dir() / "ggml-silero-v5.1.2.bin");
    out.str("");
    EXPECT_EQ(run_models_command(none, out, err), 0);
    EXPECT_EQ(out.str(),
              fmt::format("whisper  present  {}\nvad      MISSING  {}\n\n"
                          "run `zorvik-core --models download` to fetch the missing files\n",
                          (dir() / "ggml-base.en.bin").string(), (dir() / "ggml-silero-v5.1.2.bin").string()));

    // Everything present: "download" makes no request at all (the host does not exist).
    make_file(dir() / "ggml-silero-v5.1.2.bin", 885098);
    out.str("");
    DownloadSettings nowhere;
    nowhere.host.base = "http://127.0.0.1:1";
    std::vector<std::string> dl = {"download"};
    EXPECT_EQ(run_models_command(dl, out, err, nowhere), 0);
    EXPECT_TRUE(out.str().ends_with("\nnothing to download — already complete\n")) << out.str();
    EXPECT_EQ(err.str(), "");
}

}  // namespace

namespace {

TEST(ModelsCommandLine, EngineBinaryPrintsTheTable) {
    const zorvik::test_support::TempDir tmp("models-cli");
    const std::filesystem::path root = tmp.path();
    make_file(root / "models" / "ggml-base.en.bin", 147964211);
    const fs::path out = root / "out.txt";
    const std::string cmd = fmt::format(
        "env -u ZORVIK_MODEL -u ZORVIK_VAD_MODEL -u LOCALAPPDATA ZORVIK_MODELS_DIR='{}' '{}' --models > '{}' 2>&1",
        root.string(), ZORVIK_CORE_EXE, out.string());
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, fmt::format("whisper  present  {}\nvad      MISSING  {}\n\n"
                                "run `zorvik-core --models download` to fetch the missing files\n",
                                (root / "models" / "ggml-base.en.bin").string(),
                                (root / "models" / "ggml-silero-v5.1.2.bin").string()));
}

}  // namespace
