// The tray icon as a desktop panel sees it: zorvik-ui on a session bus of its own where this
// test plays the panel's StatusNotifier watcher and host. The icon registers with the watcher,
// and the menu it exports lists the tray's items in order, with their texts and enabled states.
#include "support/status_notifier_bus.h"

using namespace zorvik::test_desktop;

namespace {

struct MenuItem {
    std::string type, label;
    bool enabled = true, visible = true;
};

class TrayOnABus : public StatusNotifierDesktop {
protected:
    // The menu's top-level entries as the exported menu lays them out.
    std::vector<MenuItem> menu_of(const std::string& service, const std::string& path) {
        std::vector<MenuItem> out;
        const char* none[] = {nullptr};
        GVariant* r = call(service, path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, none),
                           "(u(ia{sv}av))");
        if (!r) return out;
        GVariant* root = g_variant_get_child_value(r, 1);
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* item = g_variant_get_variant(boxed);
            GVariant* props = g_variant_get_child_value(item, 1);
            MenuItem m;
            const gchar* s = nullptr;
            gboolean b = TRUE;
            if (g_variant_lookup(props, "type", "&s", &s)) m.type = s;
            if (g_variant_lookup(props, "label", "&s", &s)) m.label = s;
            if (g_variant_lookup(props, "enabled", "b", &b)) m.enabled = b;
            b = TRUE;
            if (g_variant_lookup(props, "visible", "b", &b)) m.visible = b;
            if (m.visible) out.push_back(m);
            for (GVariant* v : {props, item, boxed}) g_variant_unref(v);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(r);
        return out;
    }
};

}  // namespace

TEST_F(TrayOnABus, TheIconRegistersWithTheWatcherAndItsMenuListsTheTrayItems) {
    serve_watcher();
    auto ui = start({"--minimised"}, {{"DBUS_SESSION_BUS_ADDRESS", address_}}, real_program);
    ASSERT_TRUE(pump_until([&] { return !watcher_.items.empty(); }, 60s)) << read_all(ui.log);
    ASSERT_EQ(watcher_.items.size(), 1u);
    const auto [service, path] = watcher_.items.front();

    EXPECT_EQ(text_property(service, path, "Id"), "zorvik");
    EXPECT_EQ(text_property(service, path, "Status"), "Active");
    EXPECT_EQ(text_property(service, path, "Category"), "ApplicationStatus");
    GVariant* menu = property(service, path, "Menu");
    ASSERT_TRUE(menu);
    const std::string menu_path = g_variant_get_string(menu, nullptr);
    g_variant_unref(menu);

    // What a panel shows: the texts in order, the separator, and the greyed pause item.
    const std::vector<MenuItem> want{
        {"", "Settings", true},       {"", "Start free mode", true}, {"", "Record meeting", true},
        {"", "Capture region", true}, {"", "Record screen", true},   {"", "Pause recording", false},
        {"separator", "", true},      {"", "Quit Zorvik", true},
    };
    // The items are exported once the menu is shown on the main thread: asked until they are.
    std::vector<MenuItem> items;
    ASSERT_TRUE(pump_until(
        [&] {
            items = menu_of(service, menu_path);
            return items.size() >= want.size();
        },
        30s))
        << items.size();
    ASSERT_EQ(items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].type, want[i].type);
        EXPECT_EQ(items[i].label, want[i].label);
        EXPECT_EQ(items[i].enabled, want[i].enabled);
    }
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}

// While the screen is recorded the icon carries the dot and the title says so; once the
// recording is finished both go back. The recording starts as the selector starts it: the
// engine's video mode opens the selector, and the page hands it a region.
TEST_F(TrayOnABus, TheIconAndTitleFollowAScreenRecording) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    serve_watcher();
    const fs::path events = dir / "events.jsonl";
    std::ofstream(events).close();
    std::ofstream(dir / "script.txt") << "follow " << events.string() << "\n";
    auto send = [&](const std::string& line) { std::ofstream(events, std::ios::app) << line << "\n" << std::flush; };
    auto ui = start({"--minimised"},
                    {{"DBUS_SESSION_BUS_ADDRESS", address_},
                     {"ZORVIK_CORE_EXE", ZORVIK_FAKE_CORE},
                     {"ZORVIK_FAKE_CORE_SCRIPT", (dir / "script.txt").string()},
                     {"ZORVIK_RECORD_MIC", "none"},
                     {"ZORVIK_PAGE_SCRIPT", page_script("shell_calls_drive.js")},
                     {"ZORVIK_PAGE_CONSOLE", "1"}},
                    real_program);
    ASSERT_TRUE(pump_until([&] { return !watcher_.items.empty(); }, 60s)) << read_all(ui.log);
    const auto [service, path] = watcher_.items.front();
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(zorvik::test_support::slow(60s));
    ASSERT_TRUE(wait_log(ui, "calls-script: ready", limit));
    auto shows = [&](const std::string& title, const std::string& icon) {
        return pump_until(
            [&] {
                return text_property(service, path, "Title") == title &&
                       text_property(service, path, "IconName") == icon;
            },
            30s);
    };
    EXPECT_TRUE(shows("Zorvik \u2014 idle", "zorvik-tray"));

    send(R"({"type":"video_capture"})");
    ASSERT_TRUE(wait_window(ui.pid, "capture", true, limit)) << read_all(ui.log);
    send(R"({"type":"test_call","cmd":"record_region","args":{"x":10,"y":10,"width":400,"height":300}})");
    ASSERT_TRUE(wait_log(ui, "calls-script: log record: recording 400x300 to ", limit));
    EXPECT_TRUE(shows("Zorvik \u2014 recording the screen", "zorvik-tray-busy"))
        << text_property(service, path, "Title") << " " << text_property(service, path, "IconName");

    send(R"({"type":"video_capture"})");
    ASSERT_TRUE(wait_log(ui, "record finish: took the recording", limit));
    EXPECT_TRUE(shows("Zorvik \u2014 idle", "zorvik-tray"))
        << text_property(service, path, "Title") << " " << text_property(service, path, "IconName");
    kill(ui.pid, SIGTERM);
    EXPECT_TRUE(wait_exit(ui.pid).has_value());
}
