#include "gtk/webview/page_background.h"

#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <string>

namespace zorvik::shell::gtk {

namespace {
// The pages' --g0 of each theme (web/src/styles/app.css); a test holds the two in step.
constexpr std::uint32_t kDark = 0x0c0a08;
constexpr std::uint32_t kLight = 0xf9f6f3;
}  // namespace

std::uint32_t page_background_rgb(std::string_view theme, bool prefers_dark) {
    if (theme == "light") return kLight;
    if (theme == "system") return prefers_dark ? kDark : kLight;
    return kDark;  // the pages' default for "dark" and anything unknown
}

bool desktop_prefers_dark() {
    GtkSettings* s = gtk_settings_get_default();
    if (!s) return false;
    gboolean dark = FALSE;
    gchar* name = nullptr;
    g_object_get(s, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
    const std::string theme = name ? name : "";
    g_free(name);
    return dark || theme.ends_with("-dark") || theme.ends_with(":dark");
}

void paint_page_background(GtkWidget* window, GtkWidget* view, std::uint32_t rgb) {
    const double r = ((rgb >> 16) & 0xff) / 255.0, g = ((rgb >> 8) & 0xff) / 255.0, b = (rgb & 0xff) / 255.0;
    GdkRGBA colour{r, g, b, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &colour);
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string text = fmt::format("window {{ background-color: #{:06x}; }}", rgb);
    gtk_css_provider_load_from_data(css, text.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

}  // namespace zorvik::shell::gtk
