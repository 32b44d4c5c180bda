// The page payload records: fixed member order on writing, and the readers' rules and messages.
#include <gtest/gtest.h>

#include "payload/records.h"
#include "zorvik/common/json_reader.h"

namespace zorvik::shell {
namespace {

json::Value parse(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value{};
}

template <typename T>
std::string message_of(const json::ParseResult<T>& r) {
    return r ? std::string("<read>") : reader_message(r.error());
}

TEST(Records, UsageWithOnlyTheRequiredMembers) {
    auto u = read_usage_payload(parse(R"({"type":"usage","status":"ready","meters":[],"stale":false})"));
    ASSERT_TRUE(u) << reader_message(u.error());
    EXPECT_EQ(
        to_json(*u),
        R"({"email":null,"status":"ready","meters":[],"credits":null,"fetched_at":null,"stale":false,"error":null})");
}

TEST(Records, AFullUsageRecordRoundTrips) {
    const std::string text =
        R"({"email":"a@b.c","status":"failed","meters":[{"label":"5 h","percent":12.5,"resets_at":"1700000000"},)"
        R"({"label":"7 d","percent":100,"resets_at":null}],"credits":{"used":1.5,"limit":20,"currency":"USD"},)"
        R"("fetched_at":1700000000,"stale":true,"error":"offline"})";
    auto u = read_usage_payload(parse(text));
    ASSERT_TRUE(u) << reader_message(u.error());
    EXPECT_EQ(to_json(*u), text);
}

TEST(Records, UsageRefusals) {
    auto msg = [](std::string_view extra) {
        return message_of(read_usage_payload(
            parse(std::string(R"({"type":"usage","meters":[],"stale":false,)") + std::string(extra) + "}")));
    };
    EXPECT_EQ(msg(R"("status":"Ready")"), "unknown variant `Ready`, expected one of `loading`, `ready`, `failed`");
    EXPECT_EQ(msg(R"("status":null)"), "invalid type: null, expected string or map");
    EXPECT_EQ(msg(R"("status":{"ready":null})"), "<read>");
    EXPECT_EQ(msg(R"("status":{"ready":1})"), "invalid type: integer `1`, expected unit variant");
    EXPECT_EQ(msg(R"("status":{"ready":null,"failed":null})"), "invalid value: map, expected map with a single key");
    EXPECT_EQ(msg(R"("status":"ready","credits":5)"), "invalid type: integer `5`, expected struct UsageCredits");
    EXPECT_EQ(msg(R"("status":"ready","credits":null)"), "<read>");
    EXPECT_EQ(msg(R"("status":"ready","fetched_at":-1)"), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(msg(R"("status":"ready","fetched_at":1.5)"), "invalid type: floating point `1.5`, expected u64");
    EXPECT_EQ(msg(R"("status":"ready","email":null)"), "<read>");
    EXPECT_EQ(msg(R"("status":"ready","email":7)"), "invalid type: integer `7`, expected a string");
    EXPECT_EQ(message_of(read_usage_payload(parse(R"({"status":"ready","meters":null,"stale":false})"))),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(message_of(read_usage_payload(parse(R"({"meters":[],"stale":false})"))), "missing field `status`");
    EXPECT_EQ(message_of(read_usage_payload(parse(R"({"status":"ready","meters":[]})"))), "missing field `stale`");
}

TEST(Records, MetersAndCreditsInTheirArrayForm) {
    auto u = read_usage_payload(
        parse(R"({"status":"loading","stale":false,"meters":[["5 h",50,null]],"credits":[1,2,"EUR"]})"));
    ASSERT_TRUE(u) << reader_message(u.error());
    EXPECT_EQ(u->meters[0], (UsageMeter{"5 h", 50, std::nullopt}));
    EXPECT_EQ(u->credits, (UsageCredits{1, 2, "EUR"}));
    EXPECT_EQ(message_of(read_usage_payload(parse(R"({"status":"loading","stale":false,"meters":[["5 h"]]})"))),
              "invalid length 1, expected struct UsageMeter with 3 elements");
    EXPECT_EQ(message_of(read_usage_payload(
                  parse(R"({"status":"loading","stale":false,"meters":[],"credits":[1,2,"EUR",4]})"))),
              "invalid length 4, expected fewer elements in array");
}

TEST(Records, AMeterWithoutResetTimeIsWrittenWithNull) {
    auto m = read_usage_meter(parse(R"({"label":"x","percent":3})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(to_json(*m), R"({"label":"x","percent":3,"resets_at":null})");
}

TEST(Records, PickedDefaultsItsTexts) {
    auto p = read_picked(parse(R"({"type":"pick_done","x":1,"y":2,"w":3,"h":4})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (Picked{1, 2, 3, 4, "", "", ""}));
    auto full = read_picked(parse(R"({"x":-1,"y":2,"w":3,"h":4,"name":"OK","role":"button","text":"t","z":1})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (Picked{-1, 2, 3, 4, "OK", "button", "t"}));
}

TEST(Records, HoverNeedsEveryMember) {
    EXPECT_EQ(message_of(read_hover(parse(R"({"type":"pick_hover","x":1,"y":2,"w":3,"h":4})"))),
              "missing field `name`");
}

TEST(Records, PickCoordinatesAreIntegersThatFit) {
    EXPECT_EQ(message_of(read_picked(parse(R"({"x":10.0,"y":2,"w":3,"h":4})"))),
              "invalid type: floating point `10.0`, expected i32");
    EXPECT_EQ(message_of(read_hover(parse(R"({"x":2147483648,"y":2,"w":3,"h":4,"name":"","role":""})"))),
              "invalid value: integer `2147483648`, expected i32");
    EXPECT_EQ(message_of(read_hover(parse(R"({"x":1,"y":2,"w":3,"h":4,"name":null,"role":""})"))),
              "invalid type: null, expected a string");
    EXPECT_EQ(message_of(read_hover(parse(R"({"x":1,"y":2,"w":3,"h":4,"name":"a","role":"b","x":"s"})"))),
              "invalid type: string \"s\", expected i32")
        << "the later duplicate is the one read";
}

TEST(Records, ARepeatedRoleReadsTheLaterValue) {
    auto h = read_hover(parse(R"({"x":1,"y":2,"w":3,"h":4,"name":"n","role":"first","role":"second"})"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->role, "second");
}

TEST(Records, KeysAreVisitedInByteOrder) {
    // "h" sorts before "x": the bad h is reported although x comes first in the text.
    EXPECT_EQ(message_of(read_picked(parse(R"({"x":"a","y":2,"w":3,"h":"b"})"))),
              "invalid type: string \"b\", expected i32");
}

TEST(Records, APickedArrayMayStopAfterItsHeight) {
    EXPECT_TRUE(read_picked(parse("[1,2,3,4]")));
    EXPECT_EQ(message_of(read_picked(parse("[1,2,3]"))), "invalid length 3, expected struct Picked with 7 elements");
    EXPECT_EQ(message_of(read_hover(parse("[1,2,3,4,\"n\"]"))),
              "invalid length 5, expected struct Hover with 6 elements");
    EXPECT_EQ(message_of(read_translation(parse("7"))), "invalid type: integer `7`, expected struct Translation");
}

TEST(Records, TranslationRoundTrips) {
    auto t =
        read_translation(parse(R"({"type":"translation","original":"Hallo","text":"Hello","language":"English"})"));
    ASSERT_TRUE(t);
    EXPECT_EQ(to_json(*t), R"({"original":"Hallo","text":"Hello","language":"English"})");
}

TEST(Records, Writers) {
    EXPECT_EQ(to_json(PickSnapshot{}), R"({"active":false,"hover":null})");
    EXPECT_EQ(to_json(PickSnapshot{true, Hover{1, 2, 3, 4, "n", "r"}}),
              R"({"active":true,"hover":{"x":1,"y":2,"w":3,"h":4,"name":"n","role":"r"}})");
    EXPECT_EQ(to_json(RecPillSnapshot{}), R"({"active":false,"elapsed_secs":0,"shy":false,"paused":false})");
    EXPECT_EQ(to_json(AutostartStatus{}), R"({"enabled":false,"registered":"","current":""})");
    EXPECT_EQ(to_json(NoticePayload{"T", "a \"b\"\n"}), R"({"title":"T","body":"a \"b\"\n"})");
    EXPECT_EQ(to_json(MenubarHover{true, DockSide::Left, 3}), R"({"over":true,"side":"left","disc":3})");
    EXPECT_EQ(to_json(MenubarHover{}), R"({"over":false,"side":"right","disc":null})");
    EXPECT_EQ(menubar_shape_debug(MenubarColumn{5}), "Column { discs: 5 }");
    EXPECT_EQ(menubar_shape_name(MenubarStrip{}), "strip");
    EXPECT_EQ(to_json(UsageCredits{0.1, std::numeric_limits<double>::infinity(), "USD"}),
              R"({"used":0.1,"limit":null,"currency":"USD"})");
}

TEST(Records, FrameMetaLeavesOutAbsentAnnotations) {
    FrameMeta m;
    m.width = 1920;
    m.height = 1080;
    m.scale = 1.25;
    m.windows = {FrameWindow{0, 0, 800, 600, "Editor", true}};
    m.monitors = {FrameMonitor{0, 1920, 1080, true}};
    EXPECT_EQ(to_json(m), R"({"width":1920,"height":1080,"scale":1.25,"windows":[{"x":0,"y":0,"w":800,"h":600,)"
                          R"("title":"Editor","maximized":true}],"monitors":[{"index":0,"width":1920,"height":1080,)"
                          R"("primary":true}],"active":0,"quick":false,"record":false})");
    m.annotations_json = "[]";
    EXPECT_TRUE(to_json(m).ends_with(R"("record":false,"annotations":[]})"));
}

TEST(Records, UiPrefsFromTextFallBackPerMember) {
    auto p = read_ui_prefs_text(R"({"hud_position":"middle","theme":"light"})");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (UiPrefs{"bottom-center", "right", "light", std::nullopt}));
    EXPECT_EQ(to_json(*p),
              R"({"hud_position":"bottom-center","menubar_position":"right","theme":"light","active_team":null})");
    EXPECT_EQ(message_of(read_ui_prefs_text(R"({"hud_position":3})")),
              "invalid type: integer `3`, expected a string at line 1 column 17");
    EXPECT_EQ(message_of(read_ui_prefs_text(R"({} x)")), "trailing characters at line 1 column 4");
    EXPECT_EQ(message_of(read_ui_prefs_text("  ")), "EOF while parsing a value at line 1 column 2");
    EXPECT_EQ(message_of(read_ui_prefs_text(R"({"theme":"dark","theme":"light"})")),
              "duplicate field `theme` at line 1 column 31");
    auto arr = read_ui_prefs_text(R"(["top-center","left"])");
    ASSERT_TRUE(arr);
    EXPECT_EQ(*arr, (UiPrefs{"top-center", "left", "dark", std::nullopt}));
    EXPECT_FALSE(read_ui_prefs_text(R"(["a","b","c",null,5])"));
    auto v = read_ui_prefs(parse(R"({"active_team":"t1","menubar_position":"hidden"})"));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (UiPrefs{"bottom-center", "hidden", "dark", "t1"}));
}

TEST(Records, SizeAndNotesFromText) {
    EXPECT_EQ(message_of(read_size_text(R"({"width":300})")), "missing field `height` at line 1 column 13");
    EXPECT_EQ(message_of(read_size_text(R"({})")), "missing field `width` at line 1 column 2");
    auto s = read_size_text("[640, 480.5]");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->height, 480.5);
    auto n = read_notes_text(R"({"title":"Standup","turns":4,"other":[1,2]})");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, "Standup");
    EXPECT_EQ(n->summary, "");
    EXPECT_EQ(n->turns, 4u);
    EXPECT_FALSE(read_notes_text(R"({"title":null})"));
    auto short_array = read_notes_text(R"(["t"])");
    ASSERT_TRUE(short_array);
    EXPECT_EQ(short_array->turns, 0u);
}

TEST(Records, AutomaticStepPrefixes) {
    EXPECT_EQ(split_auto_prefix("notes-auto: x"), (NoticePayload{"Meeting notes were not written", "x"}));
    EXPECT_EQ(split_auto_prefix("meeting-auto: y"), (NoticePayload{"A meeting was not fully saved", "y"}));
    EXPECT_EQ(split_auto_prefix("notes-auto:x"), std::nullopt);
}

TEST(Records, AutomaticStepBodiesAreTrimmedAndAnEmptyOneMakesNoNotice) {
    EXPECT_EQ(split_auto_prefix("meeting-auto:   disk full \t\n"),
              (NoticePayload{"A meeting was not fully saved", "disk full"}));
    // Unicode white space too (a no-break space and an ideographic space).
    EXPECT_EQ(split_auto_prefix("notes-auto: \u00a0no model\u3000"),
              (NoticePayload{"Meeting notes were not written", "no model"}));
    for (const char* empty : {"meeting-auto:    ", "notes-auto: ", "notes-auto: \u2003\t"})
        EXPECT_EQ(split_auto_prefix(empty), std::nullopt) << empty;
    EXPECT_EQ(split_auto_prefix("Meeting-auto: x"), std::nullopt);
}

}  // namespace
}  // namespace zorvik::shell
