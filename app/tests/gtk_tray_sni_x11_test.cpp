// The tray icon as a desktop panel sees it: zorvik-ui on a session bus of its own where this
// test plays the panel's StatusNotifier watcher and host. The icon registers with the watcher,
// and the menu it exports lists the tray's items in order, with their texts and enabled states.
#include <gio/gio.h>

// Last: Xlib's macros (Status, None) would break the headers above.
#include "support/desktop_fixture.h"

using namespace zorvik::test_desktop;

namespace {

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// The watcher: answers registrations and remembers who registered which object.
struct Watcher {
    std::vector<std::pair<std::string, std::string>> items;  // bus name, object path

    static void on_call(GDBusConnection* c, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
        auto* w = static_cast<Watcher*>(self);
        if (std::string(method) == "RegisterStatusNotifierItem") {
            const gchar* arg = nullptr;
            g_variant_get(params, "(&s)", &arg);
            // An item names either its object path (on the caller's connection) or a bus name.
            std::string service = arg, path = "/StatusNotifierItem";
            if (!service.empty() && service[0] == '/') {
                path = service;
                service = sender;
            }
            w->items.emplace_back(service, path);
            g_dbus_connection_emit_signal(c, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                          "StatusNotifierItemRegistered", g_variant_new("(s)", arg), nullptr);
        }
        g_dbus_method_invocation_return_value(inv, nullptr);
    }
    static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer self) {
        auto* w = static_cast<Watcher*>(self);
        const std::string n = name;
        if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
        if (n == "ProtocolVersion") return g_variant_new_int32(0);
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
        for (auto& [service, path] : w->items) g_variant_builder_add(&b, "s", (service + path).c_str());
        return g_variant_builder_end(&b);
    }
};

struct MenuItem {
    std::string type, label;
    bool enabled = true, visible = true;
};

class TrayOnABus : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped()) return;
        if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
        // A bus of this test's own, so that no other watcher or test's icon is on it.
        FILE* p = popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        ASSERT_NE(p, nullptr);
        char line[512];
        if (fgets(line, sizeof line, p)) address_ = line;
        if (fgets(line, sizeof line, p)) bus_pid_ = std::atoi(line);
        pclose(p);
        while (!address_.empty() && address_.back() == '\n') address_.pop_back();
        ASSERT_FALSE(address_.empty());
        GError* e = nullptr;
        bus_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &e);
        ASSERT_TRUE(bus_) << (e ? e->message : "");
    }
    void TearDown() override {
        Desktop::TearDown();
        if (bus_) g_object_unref(bus_);
        if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
    }

    void serve_watcher() {
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        static const GDBusInterfaceVTable vtable{&Watcher::on_call, &Watcher::on_get, nullptr, {}};
        ASSERT_GT(g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                                    &watcher_, nullptr, nullptr),
                  0u);
        g_dbus_node_info_unref(info);
        GVariant* r =
            g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u),
                                        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        ASSERT_TRUE(r);
        guint32 reply = 0;
        g_variant_get(r, "(u)", &reply);
        g_variant_unref(r);
        ASSERT_EQ(reply, 1u);  // primary owner
    }

    // Runs this thread's main context (where the watcher answers) until `done` or the limit.
    bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit) {
        auto until = std::chrono::steady_clock::now() + zorvik::test_support::slow(limit);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            while (g_main_context_iteration(nullptr, FALSE)) {}
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    GVariant* call(const std::string& service, const std::string& path, const char* iface, const char* method,
                   GVariant* params, const char* reply_type) {
        GError* e = nullptr;
        GVariant* r =
            g_dbus_connection_call_sync(bus_, service.c_str(), path.c_str(), iface, method, params,
                                        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &e);
        EXPECT_TRUE(r) << method << ": " << (e ? e->message : "");
        if (e) g_error_free(e);
        return r;
    }

    GVariant* property(const std::string& service, const std::string& path, const char* name) {
        GVariant* r = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
        if (!r) return nullptr;
        GVariant* v = nullptr;
        g_variant_get(r, "(v)", &v);
        g_variant_unref(r);
        return v;
    }

    std::string text_property(const std::string& service, const std::string& path, const char* name) {
        GVariant* v = property(service, path, name);
        if (!v) return "";
        std::string s = g_variant_get_string(v, nullptr);
        g_variant_unref(v);
        return s;
    }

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

    std::string address_;
    pid_t bus_pid_ = -1;
    GDBusConnection* bus_ = nullptr;
    Watcher watcher_;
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
