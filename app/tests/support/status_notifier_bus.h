#pragma once
// A session bus of the test's own where the test can play a desktop panel's StatusNotifier
// watcher and host: zorvik-ui started on it (DBUS_SESSION_BUS_ADDRESS = address_) registers its
// tray icon with the watcher and asks it whether a host shows icons.
#include <gio/gio.h>

// Last: Xlib's macros (Status, None) would break the headers above.
#include "desktop_fixture.h"

namespace zorvik::test_desktop {

inline constexpr const char* kWatcherXml = R"(<node>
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

// The watcher: answers registrations, remembers who registered which object, and says whether
// a host is registered (`host`), counting the times it was asked.
struct Watcher {
    std::vector<std::pair<std::string, std::string>> items;  // bus name, object path
    bool host = true;
    int host_asked = 0;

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
        if (n == "IsStatusNotifierHostRegistered") {
            ++w->host_asked;
            return g_variant_new_boolean(w->host);
        }
        if (n == "ProtocolVersion") return g_variant_new_int32(0);
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
        for (auto& [service, path] : w->items) g_variant_builder_add(&b, "s", (service + path).c_str());
        return g_variant_builder_end(&b);
    }
};

class StatusNotifierDesktop : public Desktop {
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
        // A late call from this test's shell must not reach the watcher once the fixture is gone.
        if (bus_) {
            if (watcher_object_) g_dbus_connection_unregister_object(bus_, watcher_object_);
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
    }

    // Serves the watcher's object and takes its name; the name can be given up and taken again.
    void serve_watcher() {
        if (!watcher_object_) {
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
            static const GDBusInterfaceVTable vtable{&Watcher::on_call, &Watcher::on_get, nullptr, {}};
            watcher_object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0],
                                                                &vtable, &watcher_, nullptr, nullptr);
            g_dbus_node_info_unref(info);
            ASSERT_GT(watcher_object_, 0u);
        }
        ASSERT_EQ(bus_name_call("RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u)),
                  1u);  // primary owner
    }
    void stop_watcher() {
        ASSERT_EQ(bus_name_call("ReleaseName", g_variant_new("(s)", "org.kde.StatusNotifierWatcher")),
                  1u);  // released
    }
    // A panel's host registers with the watcher, which announces it.
    void register_host() {
        watcher_.host = true;
        g_dbus_connection_emit_signal(bus_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                      "StatusNotifierHostRegistered", nullptr, nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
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

    std::string address_;
    pid_t bus_pid_ = -1;
    GDBusConnection* bus_ = nullptr;
    Watcher watcher_;
    guint watcher_object_ = 0;

private:
    guint32 bus_name_call(const char* method, GVariant* params) {
        GVariant* r =
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, params, "(u)");
        if (!r) return 0;
        guint32 reply = 0;
        g_variant_get(r, "(u)", &reply);
        g_variant_unref(r);
        return reply;
    }
};

}  // namespace zorvik::test_desktop
