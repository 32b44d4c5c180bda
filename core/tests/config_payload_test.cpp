// The delivery payload's JSON: fixed member order, every member present, and texts that read
// back unchanged through an independent JSON reader.
#include "config/payload.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace zorvik {
namespace {

TEST(DeliveryPayloadJson, MembersInOrderAndTextsReadBack) {
    config::DeliveryPayload p;
    p.event = "note";
    p.id = "n-1";
    p.created_at = "2026-12-14T18:00:00Z";
    p.duration_ms = 1500;
    p.text = "say \"hi\"\\ and\nmore — déjà vu\t✓";
    p.markdown = p.text;
    p.references = {{"text", "/tmp/a b.txt", "ref", 2.5},
                    {"time", "", "", std::numeric_limits<double>::quiet_NaN()},
                    {"time", "", "", std::numeric_limits<double>::infinity()}};
    const std::string json = config::integration_event_json(p);
    const auto back = nlohmann::ordered_json::parse(json);
    std::vector<std::string> keys;
    for (const auto& [k, _] : back.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "event", "id", "created_at", "duration_ms", "app", "title", "text",
                                              "markdown", "references"}));
    EXPECT_EQ(back["v"], 1);
    EXPECT_EQ(back["text"], p.text);
    EXPECT_EQ(back["app"], "");
    EXPECT_EQ(back["references"][0],
              nlohmann::ordered_json::parse(R"({"kind":"text","path":"/tmp/a b.txt","text":"ref","t":2.5})"));
    EXPECT_TRUE(back["references"][1]["t"].is_null());
    EXPECT_TRUE(back["references"][2]["t"].is_null());

    config::DeliveryPayload empty;
    EXPECT_EQ(
        config::integration_event_json(empty),
        R"({"v":1,"event":"","id":"","created_at":"","duration_ms":0,"app":"","title":"","text":"","markdown":"","references":[]})");
}

}  // namespace
}  // namespace zorvik
