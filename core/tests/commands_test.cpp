#include "command_cases.h"

#include <fmt/format.h>

using namespace zorvik;
using namespace zorvik::cmd;
using zorvik::test::Accepted;
using zorvik::test::bad_line_message;
using zorvik::test::expect_accepted;
using zorvik::test::expect_member_refusals;
using zorvik::test::Refused;

namespace {

std::string nested_value(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

const std::string head = "ipc: unrecognised command ";

}  // namespace

TEST(CommandLine, BadLinesGiveTheirExactMessage) {
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {R"({"type":"insert_text"})", "(Data at line 0, column 0) — type insert_text, 22 bytes"},
        {R"({"type":"ping")", "(Eof at line 1, column 14) — not valid JSON, 14 bytes"},
        {R"({"cmd":"ping"})", "(Data at line 1, column 14) — no usable type field, 14 bytes"},
        {R"({"type":"ping"} {"type":"ping"})", "(Syntax at line 1, column 17) — not valid JSON, 31 bytes"},
        {R"({"type":"get_note"})", "(Data at line 0, column 0) — an unknown type, 19 bytes"},
        {"\xEF\xBB\xBF{\"type\":\"ping\"}", "(Syntax at line 1, column 1) — not valid JSON, 18 bytes"},
        {R"({"type":"ping","type":"ping"})", "(Data at line 1, column 21) — an unknown type, 29 bytes"},
        {R"({"type":"Ping"})", "(Data at line 1, column 14) — an unknown type, 15 bytes"},
        {R"({"type":"ping "})", "(Data at line 1, column 15) — an unknown type, 16 bytes"},
        {R"({"type":5})", "(Data at line 1, column 9) — no usable type field, 10 bytes"},
        {R"({"type":null})", "(Data at line 1, column 12) — no usable type field, 13 bytes"},
        {R"({"type":[1]})", "(Data at line 1, column 8) — no usable type field, 12 bytes"},
        {R"({"type": {}})", "(Data at line 1, column 9) — no usable type field, 12 bytes"},
        {"{}", "(Data at line 1, column 2) — no usable type field, 2 bytes"},
        {R"("ping")", "(Data at line 1, column 6) — no usable type field, 6 bytes"},
        {"5 x", "(Data at line 1, column 1) — not valid JSON, 3 bytes"},
        {"x", "(Syntax at line 1, column 1) — not valid JSON, 1 bytes"},
        {"[]", "(Data at line 1, column 2) — no usable type field, 2 bytes"},
        {R"(["ping",1])", "(Data at line 0, column 0) — no usable type field, 10 bytes"},
        {R"({"type":"ping","x":})", "(Syntax at line 1, column 20) — not valid JSON, 20 bytes"},
        {R"({"type":"nope","x":})", "(Data at line 1, column 14) — not valid JSON, 20 bytes"},
        {R"({"x":,"type":"nope"})", "(Syntax at line 1, column 6) — not valid JSON, 20 bytes"},
        {R"({"type":"ping"}x)", "(Syntax at line 1, column 16) — not valid JSON, 16 bytes"},
        // A member fault wins over characters after the value.
        {R"({"type":"insert_text"} x)", "(Data at line 0, column 0) — not valid JSON, 24 bytes"},
        // The tail names the last "type" member; only the ten named tags are ever shown.
        {R"({"type":"x","type":"insert_text"})", "(Data at line 1, column 11) — type insert_text, 33 bytes"},
        {R"({"type":"custom_action","id":5})", "(Data at line 0, column 0) — type custom_action, 31 bytes"},
        {R"({"type":"share","path":"/secret"})", "(Data at line 0, column 0) — an unknown type, 33 bytes"},
        {R"({"type":"Save_note"})", "(Data at line 1, column 19) — an unknown type, 20 bytes"},
        {"{\"type\":\"ping\",\"x\":\"a\tb\"}", "(Syntax at line 1, column 22) — not valid JSON, 25 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(bad_line_message(c.line), head + c.message) << c.line;
}

TEST(CommandLine, MessageNeverCarriesMemberValues) {
    const std::string secret = "hunter2-token";
    const std::string lines[] = {
        R"({"type":"set_config","cleanup_token":5,"x":"hunter2-token"})",
        R"({"type":"hunter2-token"})",
        R"({"type":"sign_in_verify","email":"a@b","code":["hunter2-token"]})",
    };
    for (const auto& line : lines) EXPECT_EQ(bad_line_message(line).find(secret), std::string::npos) << line;
}

TEST(CommandLine, TagMayStandAnywhereAndUnknownMembersAreIgnored) {
    expect_accepted({
        {R"({"x":1,"type":"ping"})", Ping{}},
        {R"({"typ\u0065":"ping"})", Ping{}},
        {R"(  ["ping"]  )", Ping{}},
        {R"({"type":"get_note","target":"palette","limit":3,"path":"/n.md"})", GetNote{"/n.md"}},
        {R"({"path":"/a.png","type":"free_image"})", FreeImage{"/a.png"}},
    });
}

TEST(CommandLine, UnknownTagListsEveryTagInOrder) {
    auto r = cmd::deserialize_command(R"({"type":"nope"})");
    ASSERT_FALSE(r);
    std::string expected = "unknown variant `nope`, expected one of ";
    for (std::size_t i = 0; i < cmd::kCommandTags.size(); ++i)
        expected += fmt::format("{}`{}`", i ? ", " : "", cmd::kCommandTags[i]);
    EXPECT_EQ(r.error().message, expected);
    EXPECT_TRUE(r.error().message.ends_with("`capture_binding`, `ping`, `shutdown`"));
}

TEST(CommandLine, NestingUpTo127LevelsIncludingTheCommand) {
    // The command's own object is the first level.
    const std::string ok = R"({"type":"ping","x":)" + nested_value(126) + "}";
    auto r = cmd::deserialize_command(ok);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(std::holds_alternative<Ping>(*r));

    const std::string deep = R"({"type":"ping","x":)" + nested_value(127) + "}";
    auto bad = cmd::deserialize_command(deep);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().category, json::Category::Syntax);
    EXPECT_EQ(bad.error().column, 19u + 127u);
}

TEST(CommandLine, EveryKindWithoutMembersDecodesInBothForms) {
    const std::string_view unit_tags[] = {
        "start",
        "stop",
        "toggle",
        "cancel",
        "free_toggle",
        "show_toolbar",
        "free_selection",
        "free_pick",
        "free_pick_cancel",
        "translate",
        "usage",
        "reload_config",
        "palette_dismiss",
        "get_config",
        "get_devices",
        "get_permissions",
        "get_account",
        "get_shares",
        "get_teams",
        "get_dictionary",
        "get_models",
        "download_models",
        "get_stats",
        "export_history",
        "clear_history",
        "clear_notes",
        "stop_meeting",
        "ping",
        "shutdown",
    };
    for (const auto tag : unit_tags) {
        auto object = cmd::deserialize_command(fmt::format(R"({{"type":"{}","extra":[1,{{}}],"path":5}})", tag));
        auto array = cmd::deserialize_command(fmt::format(R"(["{}"])", tag));
        ASSERT_TRUE(object) << tag << ": " << object.error().message;
        ASSERT_TRUE(array) << tag << ": " << array.error().message;
        EXPECT_EQ(cmd::command_tag(*object), tag);
        EXPECT_EQ(cmd::command_tag(*array), tag);
        auto longer = cmd::deserialize_command(fmt::format(R"(["{}",null,2])", tag));
        ASSERT_FALSE(longer) << tag;
        EXPECT_EQ(longer.error().message, "invalid length 2, expected 0 elements in sequence");
        EXPECT_EQ(longer.error().line, 0u);
    }
}

TEST(DictationCommands, Accepted) {
    std::vector<cmd::Edit> edits{cmd::AddVocabulary{"Zorvik"}, cmd::SetReplacement{"sorbic", "Zorvik"}};
    expect_accepted({
        {R"({"type":"set_binding","chord":"Ctrl+Shift"})", SetBinding{"Ctrl+Shift", cmd::BindingTarget::Dictation}},
        {R"({"type":"set_binding","chord":"Alt","target":"palette"})", SetBinding{"Alt", cmd::BindingTarget::Palette}},
        {R"({"type":"set_binding","chord":"","target":{"palette":null}})", SetBinding{"", cmd::BindingTarget::Palette}},
        {R"({"type":"set_binding","chord":"A","target":{"dictation":{}}})",
         SetBinding{"A", cmd::BindingTarget::Dictation}},
        {R"(["set_binding","Ctrl"])", SetBinding{"Ctrl", cmd::BindingTarget::Dictation}},
        {R"(["set_binding","Ctrl","palette"])", SetBinding{"Ctrl", cmd::BindingTarget::Palette}},
        {R"({"type":"capture_binding","enable":true})", CaptureBinding{true}},
        {R"(["capture_binding",false])", CaptureBinding{false}},
        {R"({"type":"get_history"})", GetHistory{std::nullopt}},
        {R"({"type":"get_history","limit":null})", GetHistory{std::nullopt}},
        {R"({"type":"get_history","limit":0})", GetHistory{0}},
        {R"({"type":"get_history","limit":4294967295})", GetHistory{4294967295u}},
        {R"(["get_history"])", GetHistory{std::nullopt}},
        {R"({"type":"save_note","text":"hi"})", SaveNote{std::nullopt, "hi"}},
        {R"({"type":"save_note","path":null,"text":""})", SaveNote{std::nullopt, ""}},
        {R"({"type":"save_note","path":"","text":"x"})", SaveNote{std::string(""), "x"}},
        {R"(["save_note",null,"body"])", SaveNote{std::nullopt, "body"}},
        {R"({"type":"edit_dictionary","edits":[]})", EditDictionary{}},
        {R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"Zorvik"},)"
         R"(["set_replacement","sorbic","Zorvik"]]})",
         EditDictionary{edits}},
        {R"({"type":"insert_text","text":"   "})", InsertText{"   "}},
        {R"({"type":"set_dictionary","text":"vocabulary = [\"a\"]\n"})", SetDictionary{"vocabulary = [\"a\"]\n"}},
        {R"({"type":"free_element","path":"C:\\shot.png"})", FreeElement{"C:\\shot.png"}},
        {R"(["delete_note","/n.md"])", DeleteNote{"/n.md"}},
        // Only the engine's own chord sets `from_hotkey`; a line cannot.
        {R"({"type":"free_toggle","from_hotkey":true})", FreeToggle{.from_hotkey = false}},
    });
}

TEST(DictationCommands, Refused) {
    expect_member_refusals({
        {R"({"type":"set_binding","chord":"A","target":"Palette"})",
         "unknown variant `Palette`, expected `dictation` or `palette`"},
        {R"({"type":"set_binding","chord":"A","target":"both"})",
         "unknown variant `both`, expected `dictation` or `palette`"},
        {R"({"type":"set_binding","chord":"A","target":null})", ""},
        {R"({"type":"set_binding","chord":"A","target":true})", ""},
        {R"({"type":"set_binding","chord":"A","target":1})", ""},
        {R"({"type":"set_binding","chord":"A","target":{"palette":1}})", ""},
        {R"({"type":"set_binding","chord":"A","target":{"palette":null,"dictation":null}})", ""},
        {R"({"type":"set_binding","target":"palette"})", "missing field `chord`"},
        {R"({"type":"set_binding","chord":"A","chord":"B"})", "duplicate field `chord`"},
        {R"({"type":"capture_binding"})", "missing field `enable`"},
        {R"({"type":"capture_binding","enable":1})", ""},
        {R"({"type":"capture_binding","enable":null})", ""},
        {R"({"type":"capture_binding","enable":"true"})", ""},
        {R"({"type":"get_history","limit":-1})", ""},
        {R"({"type":"get_history","limit":4294967296})", ""},
        {R"({"type":"get_history","limit":5.0})", ""},
        {R"({"type":"get_history","limit":5e0})", ""},
        {R"({"type":"get_history","limit":"5"})", ""},
        {R"({"type":"edit_dictionary","edits":null})", ""},
        {R"({"type":"edit_dictionary","edits":{}})", ""},
        {R"({"type":"edit_dictionary","edits":[{"op":"add_vocabulary","term":"a"},{"op":"set_replacement","from":"b"}]})",
         "missing field `to`"},
        {R"({"type":"insert_text","text":5})", ""},
        {R"({"type":"free_image"})", "missing field `path`"},
        {R"({"type":"save_note","path":"/n.md"})", "missing field `text`"},
        {R"(["save_note","text only"])", "invalid length 1, expected save_note with 2 elements"},
        {R"(["get_note","/a","/b"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["get_note"])", "invalid length 0, expected get_note with 1 element"},
        {R"(["set_binding"])", "invalid length 0, expected set_binding with 2 elements"},
        {R"(["get_history",1,2])", "invalid length 2, expected 1 element in sequence"},
    });
}

TEST(MeetingAndActionCommands, Accepted) {
    expect_accepted({
        {R"({"type":"start_meeting"})", StartMeeting{false}},
        {R"({"type":"start_meeting","mic_only":true})", StartMeeting{true}},
        {R"({"type":"start_meeting","MIC_ONLY":true})", StartMeeting{false}},
        {R"(["start_meeting"])", StartMeeting{false}},
        {R"(["start_meeting",true])", StartMeeting{true}},
        {R"({"type":"list_meetings"})", ListMeetings{std::nullopt}},
        {R"({"type":"list_meetings","limit":null})", ListMeetings{std::nullopt}},
        {R"({"type":"list_meetings","limit":0})", ListMeetings{0}},
        {R"({"type":"list_meetings","limit":4294967295})", ListMeetings{4294967295u}},
        {R"({"type":"get_meeting","dir":""})", GetMeeting{""}},
        {R"({"type":"regenerate_notes","dir":"/m/1"})", RegenerateNotes{"/m/1"}},
        {R"({"type":"capture_transcript","path":"/r.mp4"})", CaptureTranscript{"/r.mp4"}},
        {R"({"type":"recording_notes","path":"/r.mp4"})", RecordingNotes{"/r.mp4"}},
        {R"({"type":"rename_recording","title":"T","path":"/r.mp4"})", RenameRecording{"/r.mp4", "T"}},
        {R"({"type":"capture_saved","path":"/c.png"})", CaptureSaved{"/c.png"}},
        {R"({"type":"test_integration","name":"hook"})", TestIntegration{"hook"}},
        {R"(["send_to_integration","hook","/n.md"])", SendToIntegration{"hook", "/n.md"}},
        {R"({"type":"custom_action","id":"b1","more":[1,2]})", CustomAction{"b1"}},
        {R"({"type":"approve_action","id":"b1"})", ApproveAction{"b1"}},
    });
}

TEST(MeetingAndActionCommands, Refused) {
    expect_member_refusals({
        {R"({"type":"start_meeting","mic_only":null})", ""},
        {R"({"type":"start_meeting","mic_only":"true"})", ""},
        {R"({"type":"start_meeting","mic_only":1})", ""},
        {R"(["start_meeting",true,false])", "invalid length 2, expected 1 element in sequence"},
        {R"({"type":"list_meetings","limit":4294967296})", ""},
        {R"({"type":"list_meetings","limit":-1})", ""},
        {R"({"type":"list_meetings","limit":5.0})", ""},
        {R"({"type":"list_meetings","limit":1e3})", ""},
        {R"({"type":"get_meeting"})", "missing field `dir`"},
        {R"({"type":"get_meeting","dir":null})", ""},
        {R"({"type":"rename_recording","path":"/r.mp4"})", "missing field `title`"},
        {R"({"type":"approve_action","id":"a","id":"a"})", "duplicate field `id`"},
        {R"({"type":"test_integration","name":7})", ""},
        {R"(["send_to_integration","hook"])", "invalid length 1, expected send_to_integration with 2 elements"},
    });
}
