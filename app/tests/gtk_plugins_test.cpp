// The plug-in table against the grants: every granted plug-in command has a row carrying the
// set that grants it, and no row exists for a command no set grants. Needs no display.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugins.h"
#include "surface/permissions.h"

using namespace zorvik::shell;
using namespace zorvik::shell::gtk;

TEST(PluginTable, EveryGrantedCommandHasARowWithItsGrant) {
    const auto granted = granted_plugin_commands();
    ASSERT_FALSE(granted.empty());
    for (const auto& name : granted) {
        const PluginCommand* row = find_plugin_command(name);
        ASSERT_NE(row, nullptr) << name << " is granted but has no row in the plug-in table";
        EXPECT_EQ(row->grant, plugin_grant(name)) << name << ": the row carries another set than the one granting it";
    }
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
