// Settings commands over the pipe of the built engine: each change lands in config.toml
// exactly, refusals leave file and state as they were, and secrets never travel in clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "approved_config.h"
#include "zorvik/test_support/engine.h"
#include "zorvik/test_support/engine_home.h"
#include "zorvik/test_support/tool_run.h"
#include "zorvik/common/fs.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using zorvik::test_support::Engine;
using zorvik::test_support::EngineHome;

namespace {

const fs::path kData = fs::path(ZORVIK_SOURCE_DIR) / "core" / "tests" / "data" / "settings";
const std::string kForeignBlob = "dpapi:Zm9yZWlnbg==";

// ZORVIK_UPDATE_GOLDEN=1 rewrites a golden file from what the engine wrote (review the diff).
std::string golden(const fs::path& p, const std::string& actual) {
    if (std::getenv("ZORVIK_UPDATE_GOLDEN") != nullptr) std::ofstream(p, std::ios::binary) << actual;
    auto t = zorvik::read_file(p);
    return t ? *t : std::string("<missing>");
}

std::string slurp(const fs::path& p) {
    auto t = zorvik::read_file(p);
    return t ? *t : std::string("<missing>");
}

// Blobs sealed during the test differ from run to run; the foreign one stays as it is.
std::string sealed_normalised(const std::string& text) {
    static const std::regex blob("dpapi:[A-Za-z0-9+/=]+");
    std::string out;
    std::sregex_iterator it(text.begin(), text.end(), blob), end;
    std::size_t last = 0;
    for (; it != end; ++it) {
        out.append(text, last, it->position() - last);
        out += it->str() == kForeignBlob ? kForeignBlob : std::string("dpapi:<sealed>");
        last = it->position() + it->length();
    }
    out.append(text, last);
    return out;
}

class SettingsProcess : public ::testing::Test {
protected:
    SettingsProcess() {
        engine_home.env.unset_all({"ZORVIK_HOTKEY", "ZORVIK_PALETTE_HOTKEY", "ZORVIK_LOCAL_MODEL_NAME",
                                   "ZORVIK_TRANSLATE_LANGUAGE", "ZORVIK_SOUNDS", "ZORVIK_INPUT_DEVICE"});
        // local data follows HOME here, so a home changed mid-test is another user's whole profile
        engine_home.env.unset("XDG_DATA_HOME");
    }
    EngineHome engine_home{"settings"};
    fs::path home = engine_home.path();
    fs::path config = home / ".zorvik" / "config.toml";

    void start_with(const std::string& text) { ASSERT_NO_FATAL_FAILURE(write_approved_config(config, text)); }

    // Sends the commands, then ends the engine; gives every event line after start-up as
    // JSON (the microphone poller's lines left out). Standard error is kept in `stderr_text`;
    // `child_env` is for the engine only.
    std::vector<Json> run(const std::vector<std::string>& commands,
                          std::vector<std::pair<std::string, std::string>> child_env = {}) {
        const fs::path err = home / "stderr.txt";
        Engine engine({"/bin/sh", "-c", std::string("exec '") + ZORVIK_CORE_EXE + "' --ipc 2>>'" + err.string() + "'"},
                      std::move(child_env));
        for (const auto& c : commands) engine.send(c);
        engine.close_input();
        const auto lines = engine.rest(20s);
        EXPECT_EQ(engine.wait_exit(5s), 0);
        stderr_text = slurp(err);
        all_lines = lines;
        std::vector<Json> out;
        bool started = false;
        for (const auto& l : lines) {
            Json j = Json::parse(l);
            const std::string type = j["type"];
            if (type == "permissions") {
                started = true;
                continue;
            }
            if (started && type != "level" && type != "exiting") out.push_back(std::move(j));
        }
        return out;
    }

    static std::vector<std::string> kinds(const std::vector<Json>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e["type"]);
        return out;
    }
    static std::vector<Json> of_type(const std::vector<Json>& events, const std::string& type) {
        std::vector<Json> out;
        for (const auto& e : events)
            if (e["type"] == type) out.push_back(e);
        return out;
    }

    std::string stderr_text;
    std::vector<std::string> all_lines;
};

// One member per command: the file ends up as the golden file, the answer ends with the
// saved line, the cleanup line and the config view showing the change.
TEST_F(SettingsProcess, EachMemberChangesTheFileExactly) {
    struct Case {
        std::string golden;  // file under data/settings
        std::string command;
        std::string pointer;  // a member of the config event
        Json shown;
        std::string extra_log;  // a line the answer must hold besides the usual three
    };
    const std::vector<Case> cases = {
        {"cleanup_endpoint", R"({"type":"set_config","cleanup_endpoint":" https://other.example.test/c "})",
         "/cleanup_endpoint", "https://other.example.test/c", ""},
        {"cleanup_endpoint_blank", R"({"type":"set_config","cleanup_endpoint":"   "})", "/cleanup_endpoint", "", ""},
        {"cleanup_token_empty", R"({"type":"set_config","cleanup_token":""})", "/has_cleanup_token", false, ""},
        {"cleanup_timeout_ms", R"({"type":"set_config","cleanup_timeout_ms":1234})", "/cleanup_timeout_ms", 1234, ""},
        {"cleanup_escalation", R"({"type":"set_config","cleanup_escalation":" NEVER "})", "/cleanup_escalation",
         "never", ""},
        {"local_model",
         R"({"type":"set_config","local_model_url":" http://127.0.0.1:11434 ","local_model_name":"llama3"})",
         "/local_model_name", "llama3", ""},
        {"model", R"({"type":"set_config","model":"/opt/models/ggml-base.en.bin"})", "/sounds", true, ""},
        {"sounds", R"({"type":"set_config","sounds":false})", "/sounds", false, ""},
        {"translate_language", R"({"type":"set_config","translate_language":" German "})", "/translate_language",
         "German", ""},
        {"input_device", R"({"type":"set_config","input_device":"USB Mic"})", "/input_device", "USB Mic",
         "input: USB Mic will be used from the next session — nothing is listening now"},
        {"disabled_apps", R"({"type":"set_config","disabled_apps":[" Code.EXE ","","Firefox"]})", "/disabled_apps",
         Json::array({"code.exe", "firefox"}), ""},
        {"integrations",
         R"({"type":"set_config","integrations":[{"name":" hook ","url":"https://hooks.example.test/v2","auth":"Bearer"},)"
         R"({"name":"new","url":"http://127.0.0.1:9/in","secret":"s3cret-value","events":["note"]}]})",
         "/integrations/1/has_secret", true, ""},
        {"buttons",
         R"({"type":"set_config","buttons":[{"id":"upper","label":"UPPER","kind":"command","command":"tr","args":["a-z","A-Z"]},)"
         R"({"id":"chain","kind":"chain","key":"q","where":["palette"],"steps":[{"kind":"translate","language":"fr","timeout_ms":30000},{"kind":"webhook","integration":"hook"}]}]})",
         "/buttons/0/approved", true, "buttons: upper, chain"},
        {"hidden_buttons", R"({"type":"set_config","hidden_buttons":["hud.grab"," bar.video "]})", "/controls/0/hidden",
         true, ""},
        {"mode_keys", R"({"type":"set_config","mode_keys":{"grab":"g","note":"n"}})", "/mode_keys/0/key", "G", ""},
        {"unchanged", R"({"type":"set_config","hotkey":"Ctrl+Alt+Q"})", "/hotkey", "Ctrl+Win", ""},
    };
    const std::string start = slurp(kData / "start.toml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        ASSERT_NO_FATAL_FAILURE(start_with(start));
        const auto answer = run({c.command});
        const std::string written = sealed_normalised(slurp(config));
        EXPECT_EQ(written, golden(kData / (c.golden + ".toml"), written));
        ASSERT_GE(answer.size(), 3u) << ::testing::PrintToString(all_lines);
        EXPECT_TRUE(of_type(answer, "error").empty()) << ::testing::PrintToString(all_lines);
        const auto n = answer.size();
        EXPECT_EQ(answer[n - 3]["message"], "config: saved " + config.string());
        EXPECT_TRUE(answer[n - 2]["message"].get<std::string>().starts_with("cleanup: "));
        ASSERT_EQ(answer[n - 1]["type"], "config");
        EXPECT_EQ(answer[n - 1].at(Json::json_pointer(c.pointer)), c.shown);
        if (!c.extra_log.empty()) {
            bool found = false;
            for (const auto& e : answer)
                found = found || (e["type"] == "log" && e["message"].get<std::string>().starts_with(c.extra_log));
            EXPECT_TRUE(found) << c.extra_log << "\n" << ::testing::PrintToString(all_lines);
        }
    }
}

// A refused command answers with its errors alone; the file keeps its bytes and the view
// (the live settings) stays as it was.
TEST_F(SettingsProcess, RefusalsChangeNothing) {
    struct Case {
        std::string command;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {R"({"type":"set_config","sounds":false,"cleanup_escalation":"sometimes"})",
         {"config: escalation \"sometimes\" is not one of auto, always, never"}},
        {R"({"type":"set_config","translate_language":"German","integrations":[{"name":"x","url":"ftp://x"},{"name":"new","url":"https://n.test"}]})",
         {"config: integration \"x\": url \"ftp://x\" is not http(s)", "config: integration \"new\": has no secret"}},
        {R"({"type":"set_config","buttons":[{"id":"a","kind":"webhook","integration":"nope"},{"id":"b","key":"s"}]})",
         {"config: button \"a\": names integration \"nope\", which does not exist (or was itself refused)",
          "config: button \"b\": key \"S\" collides with the built-in ScreenGrab key on the toolbar"}},
        {R"({"type":"set_config","sounds":false,"hidden_buttons":["hud.settings","hud.grab"]})",
         {"config: hud.settings cannot be hidden — it is how you get back to these settings"}},
        {R"({"type":"set_config","hidden_buttons":["hud.grab"],"mode_keys":{"note":"S"}})",
         {"config: key S is on both Screenshot and Hands-free note — one key, one mode."}},
        {R"({"type":"set_config","mode_keys":{"dictionary":"Q"},"buttons":[{"id":"p","where":["palette"],"key":"Q","kind":"webhook","integration":"hook"}]})",
         {"config: key Q is already the ? button's key on the mode row, so Dictionary cannot have it too."}},
        {R"({"type":"set_binding","chord":"Ctrl+Shift"})",
         {"hotkey: Ctrl+Shift is already the palette chord — the two bindings must differ"}},
        {R"({"type":"set_binding","chord":"Ctrl+Bogus","target":"palette"})",
         {"hotkey: \"Ctrl+Bogus\" rejected (\"Bogus\" is not a recognised key in binding \"Ctrl+Bogus\")"}},
    };
    const std::string start = slurp(kData / "start.toml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_NO_FATAL_FAILURE(start_with(start));
        const auto answer = run({R"({"type":"get_config"})", c.command, R"({"type":"get_config"})"});
        EXPECT_EQ(slurp(config), start);
        std::vector<std::string> expected_kinds = {"config"};
        for (std::size_t i = 0; i < c.errors.size(); ++i) expected_kinds.push_back("error");
        expected_kinds.push_back("config");
        ASSERT_EQ(kinds(answer), expected_kinds) << ::testing::PrintToString(all_lines);
        for (std::size_t i = 0; i < c.errors.size(); ++i) EXPECT_EQ(answer[1 + i]["message"], c.errors[i]);
        EXPECT_EQ(answer.front(), answer.back());
    }
}

TEST_F(SettingsProcess, ConfigViewMembersInOrderWithDefaults) {
    const auto answer = run({R"({"type":"get_config"})"});
    ASSERT_EQ(kinds(answer), std::vector<std::string>{"config"});
    const Json& v = answer[0];
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "type",
                        "path",
                        "hotkey",
                        "hotkey_overridden",
                        "palette_hotkey",
                        "palette_hotkey_overridden",
                        "model",
                        "dictionary_path",
                        "cleanup_endpoint",
                        "cleanup_endpoint_overridden",
                        "default_cleanup_endpoint",
                        "local_model_url",
                        "local_model_name",
                        "local_model_overridden",
                        "cleanup_timeout_ms",
                        "cleanup_escalation",
                        "cleanup_escalation_overridden",
                        "has_cleanup_token",
                        "sounds",
                        "translate_language",
                        "translate_language_overridden",
                        "input_device",
                        "disabled_apps",
                        "integrations",
                        "buttons",
                        "controls",
                        "mode_keys",
                    }));
    EXPECT_EQ(v["path"], config.string());
    EXPECT_EQ(v["hotkey"], "Ctrl+Win");
    EXPECT_EQ(v["cleanup_endpoint"], "");
    EXPECT_EQ(v["cleanup_timeout_ms"], 6000);
    EXPECT_EQ(v["cleanup_escalation"], "auto");
    EXPECT_EQ(v["sounds"], true);
    EXPECT_EQ(v["translate_language"], "English");
    EXPECT_EQ(v["controls"].size(), 17u);
    EXPECT_EQ(v["mode_keys"].size(), 8u);
    for (const auto& k : keys)
        if (k.ends_with("_overridden")) { EXPECT_EQ(v[k], false) << k; }
    EXPECT_FALSE(fs::exists(config)) << "get_config wrote the file";
}

TEST_F(SettingsProcess, OverridesShowTheEnvironmentsValues) {
    ASSERT_NO_FATAL_FAILURE(start_with("local_model_url = \"http://127.0.0.1:1\"\nlocal_model_name = \"saved\"\n"));
    const auto answer = run({R"({"type":"get_config"})"}, {{"ZORVIK_HOTKEY", "Ctrl+Alt+K"},
                                                           {"ZORVIK_CLEANUP_TOKEN", "env-token"},
                                                           {"ZORVIK_LOCAL_MODEL_NAME", "env-model"}});
    ASSERT_EQ(kinds(answer), (std::vector<std::string>{"config"})) << ::testing::PrintToString(all_lines);
    EXPECT_EQ(answer[0]["hotkey"], "Ctrl+Alt+K");
    EXPECT_EQ(answer[0]["hotkey_overridden"], true);
    EXPECT_EQ(answer[0]["has_cleanup_token"], true);
    EXPECT_EQ(answer[0]["local_model_url"], "http://127.0.0.1:1");
    EXPECT_EQ(answer[0]["local_model_name"], "env-model");
    EXPECT_EQ(answer[0]["local_model_overridden"], true);
    // The token that only the environment gives is never written or shown.
    for (const auto& l : all_lines) EXPECT_EQ(l.find("env-token"), std::string::npos) << l;
    EXPECT_EQ(stderr_text.find("env-token"), std::string::npos);
}

// Chords in the file that cannot be used fall back to the defaults and say so as errors, before
// `ready`, where the main window's feed shows them; on standard error each is one line in its
// own words, without the "error: " of an error's copy. The engine takes the default chords.
TEST_F(SettingsProcess, ChordsThatCannotBeUsedAreErrors) {
    start_with("hotkey = \"Ctrl+Banana\"\npalette_hotkey = \"Q\"\n");
    run({});
    const std::vector<std::string> refusals = {
        "hotkey \"Ctrl+Banana\" rejected (\"Banana\" is not a recognised key in binding \"Ctrl+Banana\") — falling "
        "back to Ctrl+Win",
        "palette hotkey \"Q\" rejected (\"Q\" needs a modifier — a bare character key would fire while typing) — "
        "falling back to Ctrl+Shift",
    };
    std::vector<std::string> said;
    std::string ready;
    for (const auto& l : all_lines) {
        if (zorvik::test_support::event_type(l) == "ready") {
            ready = l;
            break;
        }
        const std::string line = zorvik::test_support::said_line(l);
        if (line.starts_with("error hotkey") || line.starts_with("error palette hotkey")) said.push_back(line);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"error " + refusals[0], "error " + refusals[1]}))
        << ::testing::PrintToString(all_lines);
    EXPECT_EQ(zorvik::test_support::event_text(ready, "hotkey"), "Ctrl+Win") << ready;

    std::vector<std::string> err_lines;
    for (std::size_t start = 0, end; (end = stderr_text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = stderr_text.substr(start, end - start);
        if (line.find(" rejected (") != std::string::npos) err_lines.push_back(line);
    }
    EXPECT_EQ(err_lines, refusals) << stderr_text;
}

// A settings file that does not parse is said once per start on standard error: by the engine,
// which first starts itself again in place, and by the command-line tools, whether or not they
// read the settings again (a recording's notes do, the cleanup check does not).
TEST_F(SettingsProcess, ABrokenFileIsSaidOncePerStart) {
    start_with("hotkey = \"Ctrl+Alt\"\nsounds = \"yes\"\n");
    engine_home.env.unset_all({"GOMP_SPINCOUNT", "OMP_WAIT_POLICY"});
    const auto times_said = [](const std::string& text) {
        std::size_t n = 0;
        for (auto at = text.find("NOT overwriting it"); at != std::string::npos;
             at = text.find("NOT overwriting it", at + 1))
            ++n;
        return n;
    };
    run({});
    EXPECT_EQ(times_said(stderr_text), 1u) << stderr_text;
    EXPECT_NE(stderr_text.find("config: " + config.string() + " failed to parse (TOML parse error at line 2"),
              std::string::npos)
        << stderr_text;

    const fs::path video = home / ".zorvik" / "recordings" / "2026-03-02T14-05-09.mp4";
    fs::create_directories(video.parent_path());
    std::ofstream(video) << "video";
    for (const std::string& args : {std::string("--cleanup 'um hello'"), "--capture-notes '" + video.string() + "'"}) {
        const auto r = zorvik::test_support::run_tool(ZORVIK_CORE_EXE, args, home);
        EXPECT_EQ(times_said(r.err), 1u) << args << "\n" << r.err;
    }
}

TEST_F(SettingsProcess, ReloadPicksUpAHandEditAndProtectsItsSecret) {
    ASSERT_NO_FATAL_FAILURE(start_with(slurp(kData / "start.toml")));
    Engine engine({ZORVIK_CORE_EXE, "--ipc"});
    engine.send(R"({"type":"get_config"})");
    ASSERT_NE(engine.until_event("config", 10s), "");
    {
        std::ofstream out(config, std::ios::app);
        out << "\n[[integrations]]\nname = \"typed\"\nurl = \"https://typed.test\"\nsecret = \"  hand-typed-secret "
               "\"\n";
    }
    std::string text = slurp(config);
    text.insert(text.find("sounds = true"), "translate_language = \"Dutch\"\n# a comment the rewrite drops\n");
    std::ofstream(config, std::ios::binary) << text;
    // Only what follows the reload counts: the start-up says its own lines.
    const std::size_t before_reload = engine.seen.size();
    engine.send(R"({"type":"reload_config"})");
    const std::string view = engine.until_event("config", 10s);
    ASSERT_NE(view, "");
    engine.close_input();
    engine.rest(5s);
    const Json v = Json::parse(view);
    EXPECT_EQ(v["translate_language"], "Dutch");
    ASSERT_EQ(v["integrations"].size(), 2u);
    EXPECT_EQ(v["integrations"][1]["name"], "typed");
    EXPECT_EQ(v["integrations"][1]["has_secret"], true);
    const std::string file = slurp(config);
    EXPECT_EQ(file.find("hand-typed-secret"), std::string::npos) << file;
    EXPECT_EQ(sealed_normalised(file), golden(kData / "reloaded.toml", sealed_normalised(file)));
    std::vector<std::string> tail;
    for (std::size_t i = before_reload; i < engine.seen.size(); ++i)
        tail.push_back(zorvik::test_support::said_line(engine.seen[i]));
    const auto has = [&](const std::string& m) { return std::find(tail.begin(), tail.end(), m) != tail.end(); };
    EXPECT_TRUE(has("log integrations: encrypted a plaintext secret from the config file (DPAPI)"))
        << ::testing::PrintToString(tail);
    EXPECT_TRUE(has("log integrations: hook, typed")) << ::testing::PrintToString(tail);
}

// The secret goes to disk only sealed, and nothing the engine prints carries it; the view
// only says that one is set. A blob sealed under another user's key counts as no token.
TEST_F(SettingsProcess, SecretsTravelOnlySealed) {
    const std::string token = "tok-5f1d9a-PLAIN";
    const std::string hook_secret = "hook-77e2-PLAIN";
    const auto answer = run({R"({"type":"set_config","cleanup_token":"  )" + token + R"(  "})",
                             R"({"type":"set_config","integrations":[{"name":"h","url":"https://h.test","secret":")" +
                                 hook_secret + R"("}]})",
                             R"({"type":"get_config"})"});
    const std::string file = slurp(config);
    EXPECT_EQ(file.find("PLAIN"), std::string::npos) << file;
    EXPECT_EQ(sealed_normalised(file),
              "# Zorvik settings. Written by the app; safe to edit by hand.\n"
              "# Environment variables (ZORVIK_HOTKEY, ZORVIK_MODEL, ...) override anything here.\n\n"
              "cleanup_token = \"dpapi:<sealed>\"\n\n[[integrations]]\nname = \"h\"\nurl = \"https://h.test\"\n"
              "secret = \"dpapi:<sealed>\"\n");
    for (const auto& l : all_lines) EXPECT_EQ(l.find("PLAIN"), std::string::npos) << l;
    EXPECT_EQ(stderr_text.find("PLAIN"), std::string::npos) << stderr_text;
    EXPECT_NE(stderr_text.find("config: saved"), std::string::npos) << "standard error holds the log copies";
    const auto views = of_type(answer, "config");
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views.back()["has_cleanup_token"], true);
    EXPECT_EQ(views.back()["integrations"][0]["has_secret"], true);
    EXPECT_FALSE(views.back()["integrations"][0].contains("secret"));

    // The same file under another user's key: the token cannot be opened, so there is none.
    const fs::path other = home / "other";
    fs::create_directories(other / ".zorvik");
    fs::copy_file(config, other / ".zorvik" / "config.toml");
    engine_home.env.set("HOME", other.string());
    config = other / ".zorvik" / "config.toml";
    const auto foreign = run({R"({"type":"get_config"})"});
    ASSERT_EQ(kinds(foreign), std::vector<std::string>{"config"});
    EXPECT_EQ(foreign[0]["has_cleanup_token"], false);
    EXPECT_EQ(slurp(config), file) << "a blob that cannot be opened is left as it is";
}

// A model switch that cannot load keeps the model in use and still saves the other
// settings; the models report follows either way. Nothing here reaches the network: the
// second choice's file is on disk at its full size, so it is loaded without a download.
TEST_F(SettingsProcess, ModelSwitchFailuresKeepTheModelInUse) {
    const std::string start = slurp(kData / "start.toml");
    ASSERT_NO_FATAL_FAILURE(start_with(start));
    fs::create_directories(home / "models" / "models");
    {
        std::ofstream part(home / "models" / "models" / "ggml-small.en.bin", std::ios::binary);
        part.seekp(487614201 - 1);
        part.put('\0');
    }
    const auto answer = run({R"({"type":"set_config","dictation_model":"bogus"})",
                             R"({"type":"set_config","dictation_model":"small.en","sounds":false})"});
    // Each answer: the failure, the models report, then the usual save (buttons, saved, cleanup, view).
    const std::vector<std::string> one = {"error", "models", "log", "log", "log", "config"};
    std::vector<std::string> expected = one;
    expected.insert(expected.end(), one.begin(), one.end());
    ASSERT_EQ(kinds(answer), expected) << ::testing::PrintToString(all_lines);
    EXPECT_EQ(answer[0]["message"], "models: unknown dictation model \"bogus\"");
    EXPECT_TRUE(answer[6]["message"].get<std::string>().starts_with("models: failed to load model at ")) << answer[6];
    EXPECT_EQ(answer[7]["active_dictation"], answer[1]["active_dictation"]);
    EXPECT_EQ(answer[11]["model"], answer[5]["model"]);
    EXPECT_EQ(answer[11]["sounds"], false);
    std::string expected_file = start;
    expected_file.replace(expected_file.find("sounds = true"), 13, "sounds = false");
    EXPECT_EQ(slurp(config), expected_file);
}

TEST_F(SettingsProcess, DevicesPermissionsAndCapture) {
    // The listener's own failure is logged whenever its thread gets to it, so logs are left out.
    std::vector<Json> answer;
    for (auto& e : run({R"({"type":"get_devices"})", R"({"type":"get_permissions"})",
                        R"({"type":"capture_binding","enable":true})"}))
        if (e["type"] != "log") answer.push_back(std::move(e));
    ASSERT_GE(answer.size(), 1u) << ::testing::PrintToString(all_lines);
    EXPECT_EQ(answer[0]["type"], "devices");
    EXPECT_EQ(answer[0]["current"], "");
    // `run` leaves every permissions line out with the poller's, so the answer to
    // get_permissions is looked for among the raw lines, after the device list.
    const auto type_of = [](const std::string& l) { return Json::parse(l).value("type", std::string()); };
    const auto listed = std::ranges::find_if(all_lines, [&](const std::string& l) { return type_of(l) == "devices"; });
    EXPECT_TRUE(std::any_of(listed, all_lines.end(), [&](const std::string& l) { return type_of(l) == "permissions"; }))
        << ::testing::PrintToString(all_lines);
    // Without a display the listener thread ends soon after start, so capturing cannot start;
    // a capture that reaches it before it has ended starts quietly, and nothing follows the list.
    if (answer.size() > 1) {
        ASSERT_EQ(answer.size(), 2u) << ::testing::PrintToString(all_lines);
        EXPECT_EQ(answer[1].value("message", std::string()),
                  "hotkey: the listener thread is gone — restart to capture a binding");
    }
}

}  // namespace
