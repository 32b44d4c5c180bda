#include "command_cases.h"

#include <fmt/format.h>

using namespace zorvik;
using namespace zorvik::cmd;
using zorvik::test::expect_accepted;
using zorvik::test::expect_member_refusals;

namespace {

SetConfig decoded_config(std::string_view line) {
    auto c = cmd::deserialize_command(line);
    EXPECT_TRUE(c) << line << ": " << (c ? "" : c.error().message);
    if (!c || !std::holds_alternative<SetConfig>(*c)) return {};
    return std::get<SetConfig>(*c);
}

}  // namespace

TEST(SetConfigCommand, AbsentAndNullMeanUnchanged) {
    expect_accepted({
        {R"({"type":"set_config"})", SetConfig{}},
        {R"(["set_config"])", SetConfig{}},
        {R"({"type":"set_config","sounds":null,"model":null,"integrations":null,"mode_keys":null})", SetConfig{}},
        {R"({"type":"set_config","hotkey":"Ctrl","hotkey":5,"vad_model":"x","account_email":null})", SetConfig{}},
    });
}

TEST(SetConfigCommand, GivenValuesAreKeptExactly) {
    const SetConfig c = decoded_config(
        R"({"mode_keys":{"b":"x","a":"y","b":"z"},"type":"set_config","cleanup_token":"","cleanup_timeout_ms":18446744073709551615,)"
        R"("cleanup_escalation":"sometimes","sounds":false,"input_device":"","disabled_apps":[],"hidden_buttons":["hud","hud"],)"
        R"("cleanup_endpoint":" https://x ","translate_language":"de","dictation_model":"base","local_model_url":"u",)"
        R"("local_model_name":"n","model":"m.bin"})");
    EXPECT_EQ(c.cleanup_token, std::string(""));
    EXPECT_EQ(c.cleanup_timeout_ms, 18446744073709551615ull);
    EXPECT_EQ(c.cleanup_escalation, std::string("sometimes"));
    EXPECT_EQ(c.sounds, false);
    EXPECT_EQ(c.input_device, std::string(""));
    EXPECT_EQ(c.disabled_apps, std::vector<std::string>{});
    EXPECT_EQ(c.hidden_buttons, (std::vector<std::string>{"hud", "hud"}));
    EXPECT_EQ(c.cleanup_endpoint, std::string(" https://x "));
    EXPECT_EQ(c.translate_language, std::string("de"));
    EXPECT_EQ(c.dictation_model, std::string("base"));
    EXPECT_EQ(c.local_model_url, std::string("u"));
    EXPECT_EQ(c.local_model_name, std::string("n"));
    EXPECT_EQ(c.model, std::string("m.bin"));
    EXPECT_EQ(c.mode_keys, (std::map<std::string, std::string>{{"a", "y"}, {"b", "z"}}));
    EXPECT_FALSE(c.integrations);
    EXPECT_FALSE(c.buttons);

    // The array form takes the members in declaration order.
    const SetConfig a = decoded_config(R"(["set_config",null,"tok",5,null,null,null,null,null,true])");
    EXPECT_EQ(a.cleanup_token, std::string("tok"));
    EXPECT_EQ(a.cleanup_timeout_ms, 5u);
    EXPECT_EQ(a.sounds, true);
    EXPECT_FALSE(a.cleanup_endpoint);
}

TEST(SetConfigCommand, Refused) {
    std::string seventeen = R"(["set_config")";
    for (int i = 0; i < 17; ++i) seventeen += ",null";
    seventeen += "]";
    expect_member_refusals({
        {R"({"type":"set_config","sounds":"true"})", ""},
        {R"({"type":"set_config","sounds":0})", ""},
        {R"({"type":"set_config","cleanup_timeout_ms":5.0})", ""},
        {R"({"type":"set_config","cleanup_timeout_ms":5e3})", ""},
        {R"({"type":"set_config","cleanup_timeout_ms":-1})", ""},
        {R"({"type":"set_config","cleanup_timeout_ms":"5000"})", ""},
        {R"({"type":"set_config","sounds":true,"disabled_apps":["a.exe",3]})", ""},
        {R"({"type":"set_config","hidden_buttons":"hud"})", ""},
        {R"({"type":"set_config","mode_keys":{"a":1}})", ""},
        {R"({"type":"set_config","mode_keys":["a"]})", ""},
        {R"({"type":"set_config","model":null,"model":"m"})", "duplicate field `model`"},
        {seventeen, "invalid length 17, expected 16 elements in sequence"},
    });
}

TEST(SettingsRecords, IntegrationsAndButtons) {
    const SetConfig c = decoded_config(
        R"({"type":"set_config","integrations":[{"name":"n","url":"u"},)"
        R"({"url":"u2","name":"n2","auth":"magic","events":["note"],"trigger":"manual","secret":"s","x":{}},)"
        R"(["n3","u3"],["n4","u4",null,"bearer",["capture"],"auto"]],)"
        R"("buttons":[{"id":"b"},{"id":"c","approved":true,"label":null,"wait":true,"stdout":"insert","timeout_ms":0,)"
        R"("kind":"chain","input":"image","steps":[]},["d","L","k","i",["toolbar"],"command",null,"cmd",["-v"],false,)"
        R"("ignore",100,null,[{"kind":"ocr"},["translate","de"]]]]})");
    ASSERT_TRUE(c.integrations);
    ASSERT_EQ(c.integrations->size(), 4u);
    EXPECT_EQ((*c.integrations)[0],
              (cmd::IntegrationEdit{"n", "u", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ((*c.integrations)[1],
              (cmd::IntegrationEdit{"n2", "u2", "s", "magic", std::vector<std::string>{"note"}, "manual"}));
    EXPECT_EQ((*c.integrations)[2],
              (cmd::IntegrationEdit{"n3", "u3", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ((*c.integrations)[3],
              (cmd::IntegrationEdit{"n4", "u4", std::nullopt, "bearer", std::vector<std::string>{"capture"}, "auto"}));

    ASSERT_TRUE(c.buttons);
    ASSERT_EQ(c.buttons->size(), 3u);
    EXPECT_EQ((*c.buttons)[0], cmd::ButtonEdit{.id = "b"});
    const cmd::ButtonEdit& chain = (*c.buttons)[1];
    EXPECT_EQ(chain.id, "c");
    EXPECT_EQ(chain.label, std::nullopt);
    EXPECT_EQ(chain.wait, true);
    EXPECT_EQ(chain.stdout_, std::string("insert"));
    EXPECT_EQ(chain.timeout_ms, 0u);
    EXPECT_EQ(chain.kind, std::string("chain"));
    EXPECT_EQ(chain.input, std::string("image"));
    EXPECT_EQ(chain.steps, std::vector<cmd::StepSpec>{});
    const cmd::ButtonEdit& positional = (*c.buttons)[2];
    EXPECT_EQ(positional.label, std::string("L"));
    EXPECT_EQ(positional.where, std::vector<std::string>{"toolbar"});
    EXPECT_EQ(positional.integration, std::nullopt);
    EXPECT_EQ(positional.command, std::string("cmd"));
    EXPECT_EQ(positional.args, std::vector<std::string>{"-v"});
    EXPECT_EQ(positional.wait, false);
    EXPECT_EQ(positional.stdout_, std::string("ignore"));
    EXPECT_EQ(positional.timeout_ms, 100u);
    ASSERT_TRUE(positional.steps);
    EXPECT_EQ(*positional.steps, (std::vector<cmd::StepSpec>{cmd::StepSpec{.kind = "ocr"},
                                                             cmd::StepSpec{.kind = "translate", .language = "de"}}));
}

TEST(SettingsRecords, StepDefaultsAndRefusals) {
    const SetConfig c = decoded_config(
        R"({"type":"set_config","buttons":[{"id":"b","steps":[{"kind":"command","command":"c","args":["a"],"timeout_ms":9,)"
        R"("language":"","prompt":"p","integration":"i"}]}]})");
    ASSERT_TRUE(c.buttons);
    EXPECT_EQ((*c.buttons)[0].steps->front(), (cmd::StepSpec{"command", "", "p", "i", "c", {"a"}, 9}));

    auto with_button = [](std::string_view button) {
        return fmt::format(R"({{"type":"set_config","sounds":true,"buttons":[{{"id":"ok"}},{}]}})", button);
    };
    auto with_integration = [](std::string_view item) {
        return fmt::format(R"({{"type":"set_config","integrations":[{{"name":"a","url":"b"}},{}]}})", item);
    };
    expect_member_refusals({
        {with_integration(R"({"name":"n"})"), "missing field `url`"},
        {with_integration(R"({"url":"u"})"), "missing field `name`"},
        {with_integration(R"({"name":null,"url":"u"})"), ""},
        {with_integration(R"({"name":"n","url":"u","events":["note",1]})"), ""},
        {with_integration(R"({"name":"n","url":"u","name":"m"})"), "duplicate field `name`"},
        {with_integration(R"(["n"])"), "invalid length 1, expected struct Edit with 6 elements"},
        {with_integration(R"(["n","u",null,null,null,null,null])"),
         "invalid length 7, expected 6 elements in sequence"},
        {with_integration(R"("n")"), ""},
        {with_integration("null"), ""},
        {with_button(R"({"label":"x"})"), "missing field `id`"},
        {with_button(R"({"id":null})"), ""},
        {with_button(R"({"id":"b","wait":"yes"})"), ""},
        {with_button(R"({"id":"b","timeout_ms":-5})"), ""},
        {with_button(R"({"id":"b","timeout_ms":1.5})"), ""},
        {with_button(R"({"id":"b","where":["toolbar",2]})"), ""},
        {with_button(R"({"id":"b","args":[null]})"), ""},
        {with_button(R"({"id":"b","label":"a","label":null})"), "duplicate field `label`"},
        {with_button("[]"), "invalid length 0, expected struct Edit with 14 elements"},
        {with_button(R"(["b",null,null,null,null,null,null,null,null,null,null,null,null,null,1])"),
         "invalid length 15, expected 14 elements in sequence"},
        {with_button(R"({"id":"b","steps":[{"kind":"translate","language":null}]})"), ""},
        {with_button(R"({"id":"b","steps":[{"language":"de"}]})"), "missing field `kind`"},
        {with_button(R"({"id":"b","steps":[{"kind":null}]})"), ""},
        {with_button(R"({"id":"b","steps":[{"kind":"command","args":null}]})"), ""},
        {with_button(R"({"id":"b","steps":[{"kind":"command","timeout_ms":null}]})"), ""},
        {with_button(R"({"id":"b","steps":[[]]})"), "invalid length 0, expected struct StepSpec with 7 elements"},
        {with_button(R"({"id":"b","steps":[["ocr","","","","",[],0,1]]})"),
         "invalid length 8, expected 7 elements in sequence"},
        {with_button(R"({"id":"b","steps":["ocr"]})"), ""},
        {with_button(R"({"id":"b","steps":{}})"), ""},
    });
}
