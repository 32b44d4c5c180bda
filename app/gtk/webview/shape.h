#pragma once
// Overlays on a desktop without a compositor. An overlay's window has an alpha channel, but
// with no compositing manager the X server shows its pixels as they are: what the page leaves
// transparent comes out black, and what it stops painting stays on the screen. So while no
// compositor owns _NET_WM_CM_S<n>, each overlay's window is cut to the shape of what its page
// paints, and the pick overlay, which must cover the whole screen, paints the frozen screen
// beneath its page instead of nothing. With a compositor the window is blended whole, but what
// WebKit keeps of a see-through page holds its first frame in the theme's colour and every place
// a moving part has been: the window is drawn from fresh pictures of its page instead.
#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "windows/placement.h"

namespace zorvik::shell::gtk {

// The pixels of a premultiplied ARGB32 image (cairo's own layout: one native 32-bit word per
// pixel, alpha in the top byte) that it paints, as rectangles: a run per row, with runs of
// consecutive rows that match joined into one. A pixel is painted when its alpha is at least
// `min_alpha`, unless it is see-through black: that is what a soft shadow paints, and without a
// compositor the server shows it as it is, black, where the page meant a faint shade.
std::vector<Rect> painted_rects(const std::uint8_t* pixels, int width, int height, int stride,
                                std::uint8_t min_alpha = 128);

// Whether a compositing manager owns the screen's _NET_WM_CM_S<n> selection. Main thread.
bool compositor_running(GdkScreen* screen);

// Keeps a transparent window's bounding shape to what it paints, after each paint, for as long
// as no compositor runs; while one runs, draws the window from a picture of its page taken after
// each paint (a compositor starting or stopping is followed). Either way what a web page no
// longer paints is left out, though WebKit keeps it in the window's picture. Hidden, the
// window's shape is cleared and its picture dropped, so a showing starts clean.
// Main thread, once the window is realized.
void follow_painted_shape(GtkWidget* window);

// The picture painted under the window's page (taken: the window keeps the reference), or none
// with nullptr. A window with a backdrop paints everywhere and is not cut; its page is shown
// from a picture taken after each of its paints. For a window that follows its painted shape.
// Main thread.
void set_backdrop(GtkWidget* window, cairo_surface_t* picture);

}  // namespace zorvik::shell::gtk
