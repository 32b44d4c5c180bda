#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "zorvik/common/toml_write.h"
#include "zorvik/common/fs.h"
#include "zorvik/platform/env.h"
#include "zorvik/test_support/env.h"

namespace zorvik {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kHeader =
    "# Zorvik settings. Written by the app; safe to edit by hand.\n"
    "# Environment variables (ZORVIK_HOTKEY, ZORVIK_MODEL, ...) override anything here.\n"
    "\n";

std::string text_of(const config::Config& c) {
    auto t = config::config_file_text(c);
    EXPECT_TRUE(t.has_value());
    return t ? *t : std::string();
}

// Writing, reading back and writing again gives the same record and the same bytes.
void expect_round_trip(const config::Config& c, std::string_view body) {
    const std::string text = text_of(c);
    EXPECT_EQ(text, std::string(kHeader) + std::string(body));
    auto back = config::deserialize_config(text);
    ASSERT_TRUE(back.has_value()) << back.error().render();
    EXPECT_EQ(*back, c);
    EXPECT_EQ(text_of(*back), text);
}

TEST(ConfigWrite, HeaderIs145Characters) {
    EXPECT_EQ(kHeader.size(), 145u);
    expect_round_trip(config::Config{}, "");
    expect_round_trip(config::Config{.hotkey = "Ctrl+Win"}, "hotkey = \"Ctrl+Win\"\n");
}

TEST(ConfigWrite, GoldenFullRecord) {
    config::Config c;
    c.hotkey = "Ctrl+Win";
    c.palette_hotkey = "Ctrl+Shift";
    c.model = R"(C:\Users\me\.zorvik\models\ggml-base.en.bin)";
    c.vad_model = "models/ggml-silero-v5.1.2.bin";
    c.dictionary = R"(D:\it's "mine"\dictionary.toml)";
    c.cleanup_endpoint = "https://cloud.example/cleanup";
    c.local_model_url = "http://127.0.0.1:11434";
    c.local_model_name = "llama3";
    c.cleanup_token = "dpapi:AQID";
    c.account_email = "me@example.com";
    c.cleanup_timeout_ms = 6000;
    c.cleanup_escalation = "auto";
    c.input_device = "USB\tMic";
    c.sounds = false;
    c.translate_language = "English";
    c.disabled_apps = std::vector<std::string>{"code.exe", "slack"};
    c.hidden_buttons = std::vector<std::string>{"grab"};
    c.shown_buttons = std::vector<std::string>{};
    c.integrations = std::vector<config::IntegrationEntry>{
        {.name = "notes",
         .url = "https://hooks.example/n",
         .secret = "dpapi:BBBB",
         .auth = "hmac",
         .events = std::vector<std::string>{"note", "capture"},
         .trigger = "auto"},
        {.name = "bare"},
    };
    c.buttons = std::vector<config::ButtonEntry>{
        {.id = "ocr-translate",
         .label = "OCR → German",
         .key = "G",
         .icon = "🌐",
         .where = std::vector<std::string>{"toolbar", "palette"},
         .kind = "chain",
         .input = "image",
         .steps =
             std::vector<config::StepEntry>{
                 {.kind = "ocr"},
                 {.kind = "translate", .language = "German"},
                 {.kind = "command", .command = "tee", .args = std::vector<std::string>{"x"}, .timeout_ms = 0}}},
        {.id = "ls",
         .kind = "command",
         .command = R"(C:\bin\ls.exe)",
         .args = std::vector<std::string>{},
         .wait = true,
         .stdout_to = "notify",
         .timeout_ms = 30000,
         .approved = false,
         .steps = std::vector<config::StepEntry>{}},
    };
    c.mode_keys = std::map<std::string, std::string>{{"video", "V"}, {"grab", "G"}, {"note", "N"}, {"free", "F"}};
    expect_round_trip(c,
                      "hotkey = \"Ctrl+Win\"\n"
                      "palette_hotkey = \"Ctrl+Shift\"\n"
                      "model = 'C:\\Users\\me\\.zorvik\\models\\ggml-base.en.bin'\n"
                      "vad_model = \"models/ggml-silero-v5.1.2.bin\"\n"
                      "dictionary = \"D:\\\\it's \\\"mine\\\"\\\\dictionary.toml\"\n"
                      "cleanup_endpoint = \"https://cloud.example/cleanup\"\n"
                      "local_model_url = \"http://127.0.0.1:11434\"\n"
                      "local_model_name = \"llama3\"\n"
                      "cleanup_token = \"dpapi:AQID\"\n"
                      "account_email = \"me@example.com\"\n"
                      "cleanup_timeout_ms = 6000\n"
                      "cleanup_escalation = \"auto\"\n"
                      "input_device = \"USB\tMic\"\n"
                      "sounds = false\n"
                      "translate_language = \"English\"\n"
                      "disabled_apps = [\n"
                      "    \"code.exe\",\n"
                      "    \"slack\",\n"
                      "]\n"
                      "hidden_buttons = [\"grab\"]\n"
                      "shown_buttons = []\n"
                      "\n"
                      "[[integrations]]\n"
                      "name = \"notes\"\n"
                      "url = \"https://hooks.example/n\"\n"
                      "secret = \"dpapi:BBBB\"\n"
                      "auth = \"hmac\"\n"
                      "events = [\n"
                      "    \"note\",\n"
                      "    \"capture\",\n"
                      "]\n"
                      "trigger = \"auto\"\n"
                      "\n"
                      "[[integrations]]\n"
                      "name = \"bare\"\n"
                      "\n"
                      "[[buttons]]\n"
                      "id = \"ocr-translate\"\n"
                      "label = \"OCR → German\"\n"
                      "key = \"G\"\n"
                      "icon = \"🌐\"\n"
                      "where = [\n"
                      "    \"toolbar\",\n"
                      "    \"palette\",\n"
                      "]\n"
                      "kind = \"chain\"\n"
                      "input = \"image\"\n"
                      "\n"
                      "[[buttons.steps]]\n"
                      "kind = \"ocr\"\n"
                      "\n"
                      "[[buttons.steps]]\n"
                      "kind = \"translate\"\n"
                      "language = \"German\"\n"
                      "\n"
                      "[[buttons.steps]]\n"
                      "kind = \"command\"\n"
                      "command = \"tee\"\n"
                      "args = [\"x\"]\n"
                      "timeout_ms = 0\n"
                      "\n"
                      "[[buttons]]\n"
                      "id = \"ls\"\n"
                      "kind = \"command\"\n"
                      "command = 'C:\\bin\\ls.exe'\n"
                      "args = []\n"
                      "wait = true\n"
                      "stdout = \"notify\"\n"
                      "timeout_ms = 30000\n"
                      "approved = false\n"
                      "steps = []\n"
                      "\n"
                      "[mode_keys]\n"
                      "free = \"F\"\n"
                      "grab = \"G\"\n"
                      "note = \"N\"\n"
                      "video = \"V\"\n");
}

TEST(ConfigWrite, ListsAndSectionsWithoutTopLevelKeys) {
    expect_round_trip(config::Config{.buttons = std::vector<config::ButtonEntry>{}}, "buttons = []\n");
    expect_round_trip(config::Config{.integrations = std::vector<config::IntegrationEntry>{}}, "integrations = []\n");
    expect_round_trip(config::Config{.mode_keys = std::map<std::string, std::string>{{"a b", "x"}}},
                      "[mode_keys]\n\"a b\" = \"x\"\n");
    expect_round_trip(config::Config{.mode_keys = std::map<std::string, std::string>{}}, "[mode_keys]\n");
    expect_round_trip(config::Config{.buttons = std::vector<config::ButtonEntry>{config::ButtonEntry{}}},
                      "[[buttons]]\n");
}

TEST(ConfigWrite, StringFormsReadBackToTheSameText) {
    struct Case {
        std::string text;
        std::string written;
    } cases[] = {
        {"plain", "\"plain\""},           {"tab\there", "\"tab\there\""},      {R"(C:\x)", R"('C:\x')"},
        {R"(say "hi")", R"('say "hi"')"}, {R"(it's C:\x)", R"("it's C:\\x")"}, {"line\nbreak", "\"line\\nbreak\""},
        {"bell\x07", "\"bell\\u0007\""},  {"del\x7F", "\"del\\u007F\""},       {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toml::plain_string(c.text), c.written) << c.text;
        config::Config cfg{.hotkey = c.text};
        auto back = config::deserialize_config(text_of(cfg));
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(back->hotkey, c.text);
    }
}

TEST(ConfigWrite, UnknownKeysAndCommentsAreDroppedOnRewrite) {
    auto c =
        config::deserialize_config("# mine\nHotkey = 1\nhotkey = \"A\"\n[[buttons]]\nid = \"b\"\ncolour = \"red\"\n");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(text_of(*c), std::string(kHeader) + "hotkey = \"A\"\n\n[[buttons]]\nid = \"b\"\n");
}

TEST(ConfigMigration, LegacyHostsOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"https://api.zorvik.io/cleanup", "https://cloud.zorvik.dev/cleanup"},
        {"http://API.Zorvik.IO/v2/cleanup?x=1", "http://cloud.zorvik.dev/v2/cleanup?x=1"},
        {"https://api.zorvik.io", "https://cloud.zorvik.dev"},
        {"https://staging-api.zorvik.io/cleanup", "https://staging.cloud.zorvik.dev/cleanup"},
        {"https://api.zorvik.io:443/cleanup", "https://api.zorvik.io:443/cleanup"},
        {"https://user@api.zorvik.io/cleanup", "https://user@api.zorvik.io/cleanup"},
        {"api.zorvik.io/cleanup", "api.zorvik.io/cleanup"},
        {"https://other.example/cleanup", "https://other.example/cleanup"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(config::migrate_cleanup_endpoint(c.in), c.out) << c.in;
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmp_.path() / "config";  // made by the first save
        path_ = dir_ / "sub" / "config.toml";
        config_var_.set(path_.string());
    }
    void put(std::string_view bytes) {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    std::vector<fs::path> listing() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(path_.parent_path())) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    zorvik::test_support::EnvGuard config_var_{"ZORVIK_CONFIG", std::nullopt};
    zorvik::test_support::TempDir tmp_{"config"};
    fs::path dir_, path_;
};

TEST_F(ConfigFile, MissingFileGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(config::config_path(), path_);
    EXPECT_EQ(config::config_load(stderr_logger()), config::Config{});
    EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(ConfigFile, SaveCreatesFoldersAndAnOwnerOnlyFile) {
    config::Config c{.hotkey = "Ctrl+Alt", .sounds = true};
    auto saved = config::config_save(c, stderr_logger());
    ASSERT_TRUE(saved.has_value()) << saved.error().display();
    EXPECT_EQ(*saved, path_);
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(listing(), std::vector<fs::path>{"config.toml"});  // no ".tmp" left behind
    EXPECT_EQ(config::config_load(stderr_logger()), c);
}

TEST_F(ConfigFile, LoadMigratesTheLegacyHostInMemoryOnly) {
    put("cleanup_endpoint = \"https://API.zorvik.io/cleanup\"\n");
    EXPECT_EQ(config::config_load(stderr_logger()).cleanup_endpoint, "https://cloud.zorvik.dev/cleanup");
    EXPECT_EQ(*read_file(path_), "cleanup_endpoint = \"https://API.zorvik.io/cleanup\"\n");
}

// Files the engine cannot read are reported, never overwritten unseen: they are kept aside
// before the first save, whole and readable by their owner only.
TEST_F(ConfigFile, UnreadableFilesAreReportedAndKeptBeforeTheFirstSave) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a stray Latin-1 byte", "hotkey = \"Ctrl+\xE9\"\ncleanup_token = \"t\"\n", "it is not valid UTF-8"},
        {"over the size limit", "# " + std::string(config::kMaxSettingsBytes, 'x') + "\n", "over the limit of 4 MiB"},
    };
    for (const auto& c : cases) {
        fs::remove_all(path_.parent_path());
        put(c.bytes);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(config::config_load(stderr_logger()), config::Config{}) << c.name;
        const std::string loaded = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(loaded.find(c.why), std::string::npos) << c.name << ": " << loaded;
        EXPECT_NE(loaded.find("NOT overwriting it"), std::string::npos) << loaded;

        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(config::config_save(config::Config{.hotkey = "Ctrl+Win"}, stderr_logger()).has_value()) << c.name;
        ::testing::internal::GetCapturedStderr();
        const auto files = listing();
        ASSERT_EQ(files.size(), 2u) << c.name;
        EXPECT_EQ(*read_file(path_.parent_path() / files[1]), c.bytes) << c.name;
        EXPECT_EQ(fs::status(path_.parent_path() / files[1]).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << c.name;
    }
}

// A byte-order mark is not content; a settings file that is a link is saved at its target, which
// keeps its permissions (these settings are named through ZORVIK_CONFIG).
TEST_F(ConfigFile, ByteOrderMarkAndLinkedFile) {
    put("\xEF\xBB\xBFhotkey = \"Ctrl+Alt\"\n");
    EXPECT_EQ(config::config_load(stderr_logger()).hotkey, "Ctrl+Alt");

    const fs::path real = path_.parent_path() / "dotfiles" / "zorvik.toml";
    fs::create_directories(real.parent_path());
    { std::ofstream(real) << "hotkey = \"Ctrl+Shift\"\n"; }
    const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(real, shared);
    fs::remove(path_);
    fs::create_symlink(real, path_);
    ASSERT_TRUE(config::config_save(config::Config{.hotkey = "Ctrl+Win"}, stderr_logger()).has_value());
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(config::config_load(stderr_logger()).hotkey, "Ctrl+Win");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, shared);
}

TEST_F(ConfigFile, BrokenFileIsReportedAndKeptBesideItselfBeforeTheFirstSave) {
    const std::string broken =
        "hotkey = \"Ctrl+Alt\"\nsounds = \"yes\"\n\n[[integrations]]\nname = \"n\"\nsecret = \"s3cret\"\n";
    put(broken);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(config::config_load(stderr_logger()), config::Config{});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "config: " + path_.string() +
                                                            " failed to parse (TOML parse error at line 2, column 10\n"
                                                            "  |\n"
                                                            "2 | sounds = \"yes\"\n"
                                                            "  |          ^^^^^\n"
                                                            "invalid type: string \"yes\", expected a boolean\n"
                                                            ") — using defaults, and NOT overwriting it\n");
    EXPECT_EQ(*read_file(path_), broken);  // loading never writes

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(config::config_save(config::Config{.hotkey = "Ctrl+Win"}, stderr_logger()).has_value());
    const std::string log = ::testing::internal::GetCapturedStderr();
    auto files = listing();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "config.toml");
    ASSERT_TRUE(files[1].string().starts_with("config.toml.broken-")) << files[1];
    EXPECT_EQ(*read_file(path_.parent_path() / files[1]), broken);
    EXPECT_NE(log.find(files[1].string()), std::string::npos) << log;
    EXPECT_EQ(config::config_load(stderr_logger()).hotkey, "Ctrl+Win");

    // The new file parses, so later saves replace it without another copy.
    ASSERT_TRUE(config::config_save(config::Config{.hotkey = "Ctrl+Shift"}, stderr_logger()).has_value());
    EXPECT_EQ(listing().size(), 2u);
}

TEST_F(ConfigFile, EmptyConfigVariableGivesDefaultsAndFailingSaves) {
    config_var_.set("");
    EXPECT_EQ(config::config_path(), fs::path());
    EXPECT_EQ(config::config_load(stderr_logger()), config::Config{});
    auto saved = config::config_save(config::Config{.hotkey = "x"}, stderr_logger());
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), "failed to write ");
}

TEST_F(ConfigFile, UncreatableFolderFailsBeforeWriting) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "sub") << "a file where the folder should be";
    auto saved = config::config_save(config::Config{.hotkey = "x"}, stderr_logger());
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), "failed to create " + (dir_ / "sub").string());
    EXPECT_NE(saved.error().cause(), nullptr);
}

}  // namespace
}  // namespace zorvik
