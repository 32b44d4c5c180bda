// Every value a setting row may hold is measured against its bound, named by its key.
#include "config/bounds.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace zorvik {
namespace {

using config::kMaxSettingItems;
using config::kMaxSettingTextBytes;

const std::string kLong(kMaxSettingTextBytes + 1, 'x');
const std::string kFits(kMaxSettingTextBytes, 'x');
std::vector<std::string> items(std::size_t n) { return std::vector<std::string>(n, "a"); }

std::string too_long(std::string_view key) {
    return fmt::format("{} is {} bytes, over the limit of {}", key, kMaxSettingTextBytes + 1, kMaxSettingTextBytes);
}
std::string too_many(std::string_view key) {
    return fmt::format("{} holds {} items, over the limit of {}", key, kMaxSettingItems + 1, kMaxSettingItems);
}

TEST(SettingBounds, EachKindOfValueIsMeasuredAndNamed) {
    struct Case {
        std::string what;
        std::function<void(config::Config&)> set;
        std::string found;  // empty: within bounds
    };
    const std::vector<Case> cases = {
        {"text at the limit", [](auto& c) { c.account_email = kFits; }, ""},
        {"text over", [](auto& c) { c.account_email = kLong; }, too_long("account_email")},
        {"secret over", [](auto& c) { c.cleanup_token = kLong; }, too_long("cleanup_token")},
        {"number", [](auto& c) { c.cleanup_timeout_ms = UINT64_MAX; }, ""},
        {"flag", [](auto& c) { c.sounds = false; }, ""},
        {"list at the limit", [](auto& c) { c.shown_buttons = items(kMaxSettingItems); }, ""},
        {"list over", [](auto& c) { c.shown_buttons = items(kMaxSettingItems + 1); }, too_many("shown_buttons")},
        {"list item over",
         [](auto& c) {
             c.disabled_apps = {"a", kLong};
         },
         too_long("disabled_apps")},
        {"map over",
         [](auto& c) {
             c.mode_keys.emplace();
             for (std::size_t i = 0; i <= kMaxSettingItems; ++i) c.mode_keys->emplace(fmt::format("k{}", i), "M");
         },
         too_many("mode_keys")},
        {"map key over",
         [](auto& c) {
             c.mode_keys = {{kLong, "M"}};
         },
         too_long("mode_keys")},
        {"map value over",
         [](auto& c) {
             c.mode_keys = {{"meeting", kLong}};
         },
         too_long("mode_keys")},
        {"integrations over",
         [](auto& c) { c.integrations = std::vector<config::IntegrationEntry>(kMaxSettingItems + 1); },
         too_many("integrations")},
        {"integration field over",
         [](auto& c) { c.integrations = {config::IntegrationEntry{.name = "n", .url = kLong}}; },
         too_long("integrations.url")},
        {"button field over", [](auto& c) { c.buttons = {config::ButtonEntry{.label = kLong}}; },
         too_long("buttons.label")},
        {"step argument over",
         [](auto& c) {
             c.buttons = {config::ButtonEntry{.steps = std::vector{config::StepEntry{.args = std::vector{kLong}}}}};
         },
         too_long("steps.args")},
        {"steps over",
         [](auto& c) {
             c.buttons = {config::ButtonEntry{.steps = std::vector<config::StepEntry>(kMaxSettingItems + 1)}};
         },
         too_many("buttons.steps")},
        // The first row in file order is the one named.
        {"two over",
         [](auto& c) {
             c.mode_keys = {{kLong, "M"}};
             c.hotkey = kLong;
         },
         too_long("hotkey")},
    };
    for (const auto& c : cases) {
        config::Config cfg;
        c.set(cfg);
        EXPECT_EQ(config::setting_over_bounds(cfg).value_or(""), c.found) << c.what;
    }
}

}  // namespace
}  // namespace zorvik
