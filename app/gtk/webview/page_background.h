#pragma once
// The colour a page window shows before its page paints: the page's own background (`--app-bg`
// of the theme the user chose), so a window opens in its final colour rather than white, then
// black, then the page.
#include <gtk/gtk.h>

#include <cstdint>
#include <string_view>

namespace zorvik::shell::gtk {

// 0xRRGGBB of the pages' background for a theme choice ("dark", "light", "system"); "system"
// follows the desktop's preference, as the pages' colour-scheme query does.
std::uint32_t page_background_rgb(std::string_view theme, bool desktop_prefers_dark);

// Whether the desktop asks for dark: GTK's dark preference, or a theme whose name says dark.
bool desktop_prefers_dark();

// Paints a window and its web view in `rgb` until the page draws over it.
void paint_page_background(GtkWidget* window, GtkWidget* view, std::uint32_t rgb);

}  // namespace zorvik::shell::gtk
