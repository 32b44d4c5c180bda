// The plug-in table against the grants: every granted plug-in command has a row carrying the
// set that grants it, and no row exists for a command no set grants. Needs no display.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugins.h"
#include "surface/permissions.h"

using namespace zorvik::shell;
using namespace zorvik::shell::gtk;

namespace {

// Granted, and not answered yet: the updater's separate download and install. Each name leaves
// this list in the change that gives it a row.
const std::set<std::string, std::less<>> known_gaps{"plugin:updater|download", "plugin:updater|install"};

}  // namespace

TEST(PluginTable, EveryGrantedCommandHasARowWithItsGrant) {
    const auto granted = granted_plugin_commands();
    ASSERT_FALSE(granted.empty());
    for (const auto& name : granted) {
        const PluginCommand* row = find_plugin_command(name);
        if (known_gaps.contains(name)) {
            EXPECT_EQ(row, nullptr) << name << " has a row now: take it off the known gaps";
            continue;
        }
        ASSERT_NE(row, nullptr) << name << " is granted but has no row in the plug-in table";
        EXPECT_EQ(row->grant, plugin_grant(name)) << name << ": the row carries another set than the one granting it";
    }
    for (const auto& gap : known_gaps) EXPECT_TRUE(plugin_grant(gap)) << gap << " is a known gap but not granted";
}

TEST(PluginTable, EveryRowIsGrantedByTheSetItCarries) {
    std::set<std::string_view> seen;
    for (const PluginCommand& row : plugin_commands()) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name << " has two rows";
        const auto grant = plugin_grant(row.name);
        ASSERT_TRUE(grant) << row.name << " has a row but no set grants it";
        EXPECT_EQ(row.grant, *grant) << row.name;
    }
}

TEST(PluginTable, TheCommandsThePagesCallHaveABody) {
    // What the pages of the system call, and the window queries they read.
    for (std::string_view name :
         {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
          "plugin:app|version", "plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart",
          "plugin:opener|open_url", "plugin:window|start_dragging", "plugin:window|inner_size"}) {
        const PluginCommand* row = find_plugin_command(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_NE(row->handler, nullptr) << name;
    }
    EXPECT_EQ(find_plugin_command("plugin:opener|open_path"), nullptr);
}
