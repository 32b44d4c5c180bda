// The plug-in commands' one table (surface/permissions.cpp): every row is named once and granted
// to a window, every body has its behaviour, every name a page calls has a row, and no name is
// kept anywhere else in the shell. Needs no display.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gtk/surface/plugins.h"
#include "surface/permissions.h"
#include "zorvik/common/fs.h"

using namespace zorvik;
using namespace zorvik::shell;
using namespace zorvik::shell::gtk;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWindows[] = {"capture", "dictadd",    "hud", "main",    "menubar",   "notice", "pick",
                                         "recpill", "scratchpad", "tip", "toolbar", "translate", "usage"};

const std::regex kPluginName(R"(plugin:[a-z_]+\|[a-z_]+)");

// Each "plugin:<plug-in>|<command>" name written in the files below `dir` with one of
// `extensions`, as "<file>: <name>".
std::vector<std::pair<std::string, std::string>> names_in(const fs::path& dir, std::set<std::string> extensions) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || !extensions.contains(e.path().extension().string())) continue;
        const auto text = read_file(e.path());
        if (!text) continue;
        for (std::sregex_iterator m(text->begin(), text->end(), kPluginName), end; m != end; ++m)
            out.emplace_back(fs::relative(e.path(), ZORVIK_SOURCE_DIR).string(), m->str());
    }
    return out;
}

}  // namespace

TEST(PluginTable, EveryRowIsNamedOnceAndGrantedToAWindow) {
    ASSERT_FALSE(plugin_commands().empty());
    std::set<std::string_view> seen;
    for (const PluginCommand& row : plugin_commands()) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name << " has two rows";
        EXPECT_TRUE(std::regex_match(std::string(row.name), kPluginName)) << row.name << " is not a plug-in name";
        bool covered = false;
        for (std::string_view w : kWindows) covered = covered || grant_covers(row.grant, w);
        EXPECT_TRUE(covered) << row.name << " has a row no window may call";
        EXPECT_EQ(plugin_grant(row.name), row.grant) << row.name;
    }
    EXPECT_FALSE(plugin_grant("plugin:opener|open_path")) << "a command without a row is granted to no one";
    EXPECT_FALSE(plugin_allowed("main", "plugin:opener|open_path"));
}

TEST(PluginTable, EveryBodyButUnsupportedHasItsHandler) {
    for (const PluginCommand& row : plugin_commands())
        EXPECT_EQ(plugin_handler(row.body) != nullptr, row.body != PluginBody::Unsupported) << row.name;
}

TEST(PluginTable, EveryNameThePagesCallHasARowWithABody) {
    auto called = names_in(fs::path(ZORVIK_SOURCE_DIR) / "web" / "src", {".ts", ".tsx"});
    for (auto& n : names_in(fs::path(ZORVIK_SOURCE_DIR) / "app" / "gtk" / "webview" / "fallback", {".html"}))
        called.push_back(n);
    ASSERT_FALSE(called.empty()) << "the pages call no plug-in command: is the scan looking in the right place?";
    for (const auto& [file, name] : called) {
        const PluginCommand* row = find_plugin_command(name);
        ASSERT_NE(row, nullptr) << file << " calls " << name << ", which has no row";
        EXPECT_NE(row->body, PluginBody::Unsupported) << file << " calls " << name << ", which has no behaviour";
    }
}

TEST(PluginTable, NoNameIsKeptOutsideTheTable) {
    const fs::path app = fs::path(ZORVIK_SOURCE_DIR) / "app";
    std::vector<std::pair<std::string, std::string>> found;
    for (const char* dir : {"logic", "gtk"})
        for (auto& n : names_in(app / dir, {".h", ".cpp"})) found.push_back(n);
    std::size_t in_table = 0;
    for (const auto& [file, name] : found) {
        if (file == "app/logic/surface/permissions.cpp") {
            ++in_table;
            continue;
        }
        ADD_FAILURE() << file << " names " << name << ": plug-in names live in the table (surface/permissions.cpp)";
    }
    EXPECT_GE(in_table, plugin_commands().size()) << "the scan did not find the table itself";
}
