#include "tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/format.h>

#include "main_thread.h"

namespace zorvik::shell::gtk {
namespace {

AppIndicator* indicator = nullptr;
TrayActions* actions = nullptr;

void item(GtkWidget* menu, const char* text, std::function<void()>* fn) {
    GtkWidget* i = gtk_menu_item_new_with_label(text);
    g_signal_connect(i, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer d) {
                         auto* f = static_cast<std::function<void()>*>(d);
                         if (*f) (*f)();
                     }),
                     fn);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), i);
}

}  // namespace

Status build_tray(TrayActions a) {
    return run_on_main([a = std::move(a)]() mutable -> Status {
        if (indicator) return {};
        actions = new TrayActions(std::move(a));
        indicator = app_indicator_new("zorvik-ui", "audio-input-microphone", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        if (!indicator) return fail("the desktop offers no tray");
        GtkWidget* menu = gtk_menu_new();
        item(menu, "Open Zorvik", &actions->open_main);
        item(menu, "Capture region", &actions->capture_region);
        item(menu, "Record screen", &actions->toggle_recording);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        item(menu, "Quit Zorvik", &actions->quit);
        gtk_widget_show_all(menu);
        app_indicator_set_menu(indicator, GTK_MENU(menu));
        app_indicator_set_title(indicator, "Zorvik");
        app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
        return {};
    });
}

void set_tray_state(std::string_view state) {
    std::string s(state);
    post_main([s] {
        if (indicator) app_indicator_set_title(indicator, fmt::format("Zorvik \u2014 {}", s).c_str());
    });
}

}  // namespace zorvik::shell::gtk
