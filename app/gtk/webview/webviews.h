#pragma once
// Windows with webviews, created by label, loading the embedded bundle through the "zorvik"
// scheme; the page bridge (script message handler "zorvik"); page events. Implements the shell
// core's WindowHost and PageEvents.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "shell/page_events.h"
#include "shell/window_host.h"
#include "surface/call.h"
#include "update/updater.h"

namespace zorvik::shell::gtk {

class WebShell : public WindowHost, public PageEvents {
public:
    // `handler` gets every page call of the program's own commands; false means not found.
    using CallHandler = std::function<bool(Call)>;
    // Shell-side listeners of page events ("hud://rendered" for the self-tests).
    using Listener = std::function<void(const std::string& payload_json)>;

    WebShell();
    void set_call_handler(CallHandler h) { handler_ = std::move(h); }
    void set_home(std::filesystem::path home) { home_ = std::move(home); }
    // The colour (0xRRGGBB) an opaque window shows from its creation until its page paints.
    void set_page_background(std::uint32_t rgb) { page_background_ = rgb; }
    void listen(PageEvent event, Listener l);
    // Runs when a window closes by the user (the main window's close ends the application).
    void set_on_close(std::function<bool(const std::string& label)> f) { on_close_ = std::move(f); }

    // WindowHost
    bool exists(std::string_view label) override;
    std::optional<std::uint64_t> native_handle(std::string_view label) override;
    Status create(const WindowSpec& spec) override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status focus(std::string_view label) override;
    Status move_to(std::string_view label, Point physical) override;
    std::optional<Rect> outer_rect(std::string_view label) override;
    std::optional<Point> pointer_position() override;
    Status post_to_main(std::function<void()> fn) override;

    // PageEvents
    bool emit(PageEvent event, std::string payload_json) override;
    bool emit_to(std::string_view label, PageEvent event, std::string payload_json) override;
    // Pages' own events through the event plug-in: any name, to every page or to one window.
    bool relay(std::string_view label, std::string_view name, std::string payload_json);

    // Main-thread helpers for the GTK layer.
    GtkWindow* gtk_window(std::string_view label);
    Status unminimise(std::string_view label);
    // Sets the window's size in physical pixels (a fixed-size window keeps the new size).
    Status resize_to(std::string_view label, std::int32_t width, std::int32_t height);
    // Sizes and moves the window at once, in physical pixels.
    Status set_bounds(std::string_view label, Rect r);
    bool visible(std::string_view label) override;
    // Runs a script in the page of one window, from any thread (the self-tests drive pages).
    void run_script(std::string_view label, std::string script);
    std::optional<std::pair<int, int>> inner_size(std::string_view label);
    // The application's exit: the main loop is quit by whoever owns it.
    std::function<void()> quit;
    // Set by the process plug-in's restart; the program starts itself again after the loop.
    std::atomic<bool> restart_requested{false};
    // The self-update plug-in's work; none answers every update call with the unconfigured text.
    std::shared_ptr<update::Updater> updater;

private:
    struct Win {
        std::string label;
        GtkWidget* window = nullptr;
        WebKitWebView* view = nullptr;
        std::set<std::string> no_events;  // reserved: events this page may not receive
        unsigned bounds_seq = 0;          // raised by every set_bounds and move_to; a later one wins
        int quick_crashes = 0;            // web process ends, each soon after the last reload
        gint64 reloaded_at = 0;           // monotonic microseconds
        // Where a window the window manager places stood when it was hidden (logical pixels), and
        // the `bounds_seq` then: it is shown there again unless it was moved since.
        std::optional<std::pair<int, int>> kept_place;
        unsigned kept_seq = 0;
    };
    // Hides the window, keeping its place for its next showing. Main thread.
    static void hide_keeping_place(Win& w);
    Status create_on_main(const WindowSpec& spec);
    void deliver(Win& w, const std::string& script);
    void on_message(Win* w, JSCValue* value);
    void plugin_call(Win* w, const std::string& name, const json::Value& args, Responder respond);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer self_win);
    static void on_scheme(WebKitURISchemeRequest* req, gpointer self);
    static void on_asset(WebKitURISchemeRequest* req, gpointer self);
    static void on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason why, gpointer self_win);
    Win* find(std::string_view label);
    void trim_heap_soon();  // main thread

    WebKitWebContext* context_ = nullptr;
    // The first view made; every later one is related to it and shares its web process, so the
    // main window and a dozen small ones cost one page process (each more costs some 150 MB).
    WebKitWebView* first_view_ = nullptr;
    CallHandler handler_;
    std::filesystem::path home_;
    std::mutex mu_;  // guards the label map for readers on other threads
    std::map<std::string, std::unique_ptr<Win>, std::less<>> wins_;
    std::mutex listeners_mu_;
    std::multimap<std::string, Listener, std::less<>> listeners_;
    std::function<bool(const std::string&)> on_close_;
    guint trim_timer_ = 0;  // main thread
    std::optional<std::uint32_t> page_background_;
};

}  // namespace zorvik::shell::gtk
