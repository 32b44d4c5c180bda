#include "gtk/webview/shape.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro would hide zorvik::Status

namespace zorvik::shell::gtk {

namespace {

// A shadow's pixels are black at some alpha; blending and rounding leave a trace of colour at
// most this large (premultiplied) in them.
constexpr std::uint32_t kShadowColour = 2;

bool painted_pixel(std::uint32_t p, std::uint8_t min_alpha) {
    const std::uint32_t alpha = p >> 24;
    if (alpha < min_alpha) return false;
    if (alpha == 0xff) return true;
    return (p & 0xff) > kShadowColour || ((p >> 8) & 0xff) > kShadowColour || ((p >> 16) & 0xff) > kShadowColour;
}

}  // namespace

std::vector<Rect> painted_rects(const std::uint8_t* pixels, int width, int height, int stride, std::uint8_t min_alpha) {
    std::vector<Rect> out;
    // The rectangles still growing downwards: the runs of the rows above, alike.
    std::vector<Rect> open;
    std::vector<Rect> row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        const std::uint8_t* line = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width;) {
            std::uint32_t p;
            std::memcpy(&p, line + static_cast<std::ptrdiff_t>(x) * 4, 4);
            if (!painted_pixel(p, min_alpha)) {
                ++x;
                continue;
            }
            const int start = x;
            for (++x; x < width; ++x) {
                std::memcpy(&p, line + static_cast<std::ptrdiff_t>(x) * 4, 4);
                if (!painted_pixel(p, min_alpha)) break;
            }
            row.push_back(Rect{start, y, x - start, 1});
        }
        const bool same = row.size() == open.size() &&
                          std::equal(row.begin(), row.end(), open.begin(),
                                     [](const Rect& a, const Rect& b) { return a.x == b.x && a.w == b.w; });
        if (same) {
            for (auto& r : open) ++r.h;
            continue;
        }
        out.insert(out.end(), open.begin(), open.end());
        open = row;
    }
    out.insert(out.end(), open.begin(), open.end());
    return out;
}

bool compositor_running(GdkScreen* screen) {
    if (!screen) return false;
    if (!GDK_IS_X11_SCREEN(screen)) return gdk_screen_is_composited(screen);
    Display* d = GDK_SCREEN_XDISPLAY(screen);
    const std::string name = fmt::format("_NET_WM_CM_S{}", gdk_x11_screen_get_screen_number(screen));
    return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
}

namespace {

constexpr const char* kFollow = "zorvik-shape";
constexpr const char* kBackdrop = "zorvik-backdrop";
// Shapes follow the page at most this often: an animated page costs some sixteen small renders
// a second, an idle one none.
constexpr gint64 kGapUs = 60'000;
// A page whose painted area keeps still is pictured afresh ever more rarely, down to this: the
// longest a trail of it stays. Pictures are the web process drawing the whole page again.
constexpr gint64 kStillGapUs = 480'000;
// The shape is also where the overlay takes clicks: a faint glass button counts as painted (a
// shadow does not, see painted_rects).
constexpr std::uint8_t kMinAlpha = 1;
// With a compositor a page's picture is asked for at most this often: each is the web process
// drawing the whole page again, so an animated page is shown at some 25 frames a second.
constexpr gint64 kPictureGapUs = 40'000;
// How long after a showing a page that paints nothing yet is taken as not painted yet.
constexpr gint64 kFirstPaintUs = 500'000;

struct Follow {
    GtkWidget* window = nullptr;
    guint timer = 0;
    gint64 timer_at = 0;  // when `timer` runs
    gint64 last = 0;
    gint64 mapped_at = 0;
    bool shaped = false;                // a shape is applied; `applied` holds it
    cairo_region_t* applied = nullptr;  // the applied shape, logical pixels
    gulong paint_handler = 0, after_paint_handler = 0, composited_handler = 0;
    GdkFrameClock* clock = nullptr;
    GdkScreen* screen = nullptr;
    // Over a backdrop or with a compositor: the page's last picture, taken afresh (see snap),
    // and the backdrop it belongs to.
    cairo_surface_t* page = nullptr;
    unsigned backdrop = 0;
    bool snapping = false, again = false;
    // A cut waits for the end of the next frame (the window is laid out then), with the fresh
    // picture of the page it is for.
    bool cut_due = false;
    cairo_surface_t* fresh = nullptr;
    // Without a backdrop, logical pixels: what the last fresh picture paints, what the window
    // showed when it was asked for, and what the window showed at the last cut.
    cairo_region_t* page_area = nullptr;
    cairo_region_t* shown_then = nullptr;
    cairo_region_t* shown_last = nullptr;
    gint64 asked_at = 0, ask_gap = kGapUs;
    bool painted = false;  // since the last picture was asked for
    // A compositor blends the window: it is drawn from the page's fresh pictures over nothing,
    // as over a backdrop, and not cut.
    bool composited = false;
    guint picture_timer = 0;
    gint64 pictured_at = 0;

    ~Follow() {
        if (page) cairo_surface_destroy(page);
        if (fresh) cairo_surface_destroy(fresh);
        if (timer) g_source_remove(timer);
        if (picture_timer) g_source_remove(picture_timer);
        if (clock && paint_handler) g_signal_handler_disconnect(clock, paint_handler);
        if (clock && after_paint_handler) g_signal_handler_disconnect(clock, after_paint_handler);
        if (screen && composited_handler) g_signal_handler_disconnect(screen, composited_handler);
        for (auto* r : {applied, page_area, shown_then, shown_last})
            if (r) cairo_region_destroy(r);
    }
};

void replace(cairo_region_t*& slot, cairo_region_t* region) {
    if (slot) cairo_region_destroy(slot);
    slot = region;
}

// Sets the X window's bounding shape itself: through GDK a toplevel's shape reached the server
// only now and then, after a later change of the window's clip.
void set_shape(GdkWindow* g, const cairo_region_t* region) {
    if (!GDK_IS_X11_WINDOW(g)) return gdk_window_shape_combine_region(g, region, 0, 0);
    Display* d = GDK_WINDOW_XDISPLAY(g);
    if (!region) return XShapeCombineMask(d, GDK_WINDOW_XID(g), ShapeBounding, 0, 0, None, ShapeSet);
    const int scale = gdk_window_get_scale_factor(g);
    std::vector<XRectangle> rects(static_cast<std::size_t>(cairo_region_num_rectangles(region)));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, static_cast<int>(i), &r);
        rects[i] =
            XRectangle{static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                       static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)};
    }
    XShapeCombineRectangles(d, GDK_WINDOW_XID(g), ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, YXBanded);
}

// Applies `region` (taken; nullptr: no shape) unless it is the one applied already.
void apply(Follow& f, cairo_region_t* region) {
    GdkWindow* g = gtk_widget_get_window(f.window);
    const bool same = region ? f.shaped && cairo_region_equal(region, f.applied) : !f.shaped;
    if (same || !g) {
        if (region) cairo_region_destroy(region);
        return;
    }
    set_shape(g, region);
    if (f.applied) cairo_region_destroy(f.applied);
    f.applied = region;
    f.shaped = region != nullptr;
}

// What `image` paints (its alpha), as a region of logical pixels; `scale` device pixels a logical
// one.
cairo_region_t* painted_region(cairo_surface_t* image, int scale) {
    cairo_region_t* region = cairo_region_create();
    cairo_surface_flush(image);
    for (const Rect& r :
         painted_rects(cairo_image_surface_get_data(image), cairo_image_surface_get_width(image),
                       cairo_image_surface_get_height(image), cairo_image_surface_get_stride(image), kMinAlpha)) {
        // Any logical pixel partly painted is kept.
        const cairo_rectangle_int_t logical{r.x / scale, r.y / scale, (r.x + r.w + scale - 1) / scale - r.x / scale,
                                            (r.y + r.h + scale - 1) / scale - r.y / scale};
        cairo_region_union_rectangle(region, &logical);
    }
    return region;
}

// What the window shows, as a region of logical pixels.
cairo_region_t* shown_region(GtkWidget* window) {
    const int w = gtk_widget_get_allocated_width(window), h = gtk_widget_get_allocated_height(window);
    const int s = std::max(1, gtk_widget_get_scale_factor(window));
    if (w <= 0 || h <= 0) return cairo_region_create();
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * s, h * s);
    cairo_surface_set_device_scale(image, s, s);
    cairo_t* cr = cairo_create(image);
    gtk_widget_draw(window, cr);
    cairo_destroy(cr);
    cairo_region_t* region = painted_region(image, s);
    cairo_surface_destroy(image);
    return region;
}

void snap(Follow& f);
void update_at(Follow& f, gint64 at);

// Whether the window shows the page's fresh pictures rather than what WebKit keeps.
bool pictured(const Follow& f) { return f.composited || g_object_get_data(G_OBJECT(f.window), kBackdrop); }

// Asks for a fresh picture: over a backdrop at once, with a compositor at most every
// kPictureGapUs (the last change is always pictured).
void picture_soon(Follow& f) {
    if (g_object_get_data(G_OBJECT(f.window), kBackdrop)) return snap(f);
    if (f.picture_timer) return;
    const gint64 now = g_get_monotonic_time();
    if (now - f.pictured_at >= kPictureGapUs) {
        f.pictured_at = now;
        return snap(f);
    }
    f.picture_timer = g_timeout_add(
        static_cast<guint>((f.pictured_at + kPictureGapUs - now + 999) / 1000),
        [](gpointer p) -> gboolean {
            auto* f = static_cast<Follow*>(p);
            f->picture_timer = 0;
            f->pictured_at = g_get_monotonic_time();
            snap(*f);
            return G_SOURCE_REMOVE;
        },
        &f);
}

// WebKit's software drawing lays each update of a see-through page over the picture it keeps, so
// what the page moves, shrinks or clears stays in what the window shows. The shape is what the
// window shows where a fresh picture of the page (`page` has come, or an earlier one) paints too,
// and what it has shown since that was asked for: nothing is left of earlier frames, and nothing
// the window has not drawn yet comes out black. A fresh picture is asked for as the window shows
// more or less, and ever more rarely while it does not.
void cut(Follow& f, cairo_surface_t* page) {
    if (!gtk_widget_get_mapped(f.window) || pictured(f)) return;
    const gint64 now = g_get_monotonic_time();
    cairo_region_t* shown = shown_region(f.window);
    if (page && cairo_surface_get_type(page) == CAIRO_SURFACE_TYPE_IMAGE) {
        const int width = gtk_widget_get_allocated_width(f.window);
        const int scale = width > 0 ? std::max(1, cairo_image_surface_get_width(page) / width) : 1;
        cairo_region_t* area = painted_region(page, scale);
        const bool still = f.page_area && cairo_region_equal(area, f.page_area);
        f.ask_gap = still ? std::min(f.ask_gap * 2, kStillGapUs) : kGapUs;
        replace(f.page_area, area);
    }
    const bool changed = !f.shown_last || !cairo_region_equal(shown, f.shown_last);
    replace(f.shown_last, cairo_region_copy(shown));
    auto* view = gtk_bin_get_child(GTK_BIN(f.window));
    if (view && WEBKIT_IS_WEB_VIEW(view)) {
        if (changed) f.ask_gap = kGapUs;
        const bool due = !f.page_area || changed || std::exchange(f.again, false) || now - f.asked_at >= f.ask_gap;
        if (due && f.snapping) {
            // Asked once the picture on its way is back.
            f.again = true;
        } else if (due) {
            f.asked_at = now;
            f.painted = false;
            replace(f.shown_then, cairo_region_copy(shown));
            snap(f);
        } else if (f.painted) {
            // What it paints now is pictured in time, even if it paints no more.
            update_at(f, f.asked_at + f.ask_gap);
        }
    }
    cairo_region_t* region = shown;
    if (f.page_area) {
        cairo_region_t* keep = cairo_region_copy(shown);
        if (f.shown_then) cairo_region_subtract(keep, f.shown_then);
        cairo_region_union(keep, f.page_area);
        cairo_region_intersect(region, keep);
        cairo_region_destroy(keep);
    }
    // A page shown again paints only once its picture has come back: until then, for a moment,
    // the window stays whole, so a click that comes at once still reaches the page.
    if (!f.shaped && cairo_region_is_empty(region) && now - f.mapped_at < kFirstPaintUs) {
        cairo_region_destroy(region);
        return;
    }
    apply(f, region);
}

// Cuts the window at the end of the next frame, with `page` (taken) when there is one.
void cut_after_frame(Follow& f, cairo_surface_t* page) {
    if (f.fresh) cairo_surface_destroy(f.fresh);
    f.fresh = page;
    f.cut_due = true;
    if (f.clock) gdk_frame_clock_request_phase(f.clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void update(Follow& f) {
    f.last = g_get_monotonic_time();
    if (!gtk_widget_get_mapped(f.window)) return;
    if (pictured(f)) return apply(f, nullptr);
    cut_after_frame(f, nullptr);
}

// Updates at `at` (monotonic time), or at an earlier time already set.
void update_at(Follow& f, gint64 at) {
    if (f.timer && f.timer_at <= at) return;
    if (f.timer) g_source_remove(f.timer);
    f.timer_at = at;
    f.timer = g_timeout_add(
        static_cast<guint>((std::max<gint64>(0, at - g_get_monotonic_time()) + 999) / 1000),
        [](gpointer p) -> gboolean {
            auto* f = static_cast<Follow*>(p);
            f->timer = 0;
            update(*f);
            return G_SOURCE_REMOVE;
        },
        &f);
}

void schedule(Follow& f) { update_at(f, f.last + kGapUs); }

bool same_picture(cairo_surface_t* a, cairo_surface_t* b) {
    if (!a || !b) return a == b;
    if (cairo_surface_get_type(a) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_get_type(b) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const int stride = cairo_image_surface_get_stride(a), height = cairo_image_surface_get_height(a);
    return cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
           stride == cairo_image_surface_get_stride(b) && height == cairo_image_surface_get_height(b) &&
           std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                       static_cast<std::size_t>(stride) * height) == 0;
}

// A fresh picture of the page, taken by its web process. Over a backdrop or with a compositor
// the page is shown from it (what WebKit keeps holds its first frame in the theme's colour and
// every place an outline has been), and only a picture that changed is drawn again; otherwise it
// cuts the shape.
void snap(Follow& f) {
    auto* view = gtk_bin_get_child(GTK_BIN(f.window));
    if (!view || !WEBKIT_IS_WEB_VIEW(view)) return;
    if (f.snapping) {
        f.again = true;
        return;
    }
    f.snapping = true;
    f.again = false;
    struct Ask {
        GtkWidget* window;
        unsigned backdrop;
    };
    auto* ask = new Ask{GTK_WIDGET(g_object_ref(f.window)), f.backdrop};
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer p) {
            auto* ask = static_cast<Ask*>(p);
            cairo_surface_t* picture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            auto* f = static_cast<Follow*>(g_object_get_data(G_OBJECT(ask->window), kFollow));
            if (f) {
                const bool from_pictures = pictured(*f);
                f->snapping = false;
                if (from_pictures && ask->backdrop == f->backdrop && picture && !same_picture(picture, f->page)) {
                    // Drawn in logical pixels, as the backdrop is.
                    const int scale = gtk_widget_get_scale_factor(f->window);
                    double sx = 1, sy = 1;
                    cairo_surface_get_device_scale(picture, &sx, &sy);
                    if (scale > 1 && sx == 1 && cairo_surface_get_type(picture) == CAIRO_SURFACE_TYPE_IMAGE &&
                        cairo_image_surface_get_width(picture) == gtk_widget_get_allocated_width(f->window) * scale)
                        cairo_surface_set_device_scale(picture, scale, scale);
                    if (f->page) cairo_surface_destroy(f->page);
                    f->page = std::exchange(picture, nullptr);
                    gtk_widget_queue_draw(f->window);
                }
                if (!from_pictures) cut_after_frame(*f, std::exchange(picture, nullptr));
                if (from_pictures && f->again) picture_soon(*f);
            }
            if (picture) cairo_surface_destroy(picture);
            g_object_unref(ask->window);
            delete ask;
        },
        ask);
}

// A compositor came or went: the window is drawn from pictures, or cut, from now on.
void follow_compositor(Follow& f) {
    f.composited = compositor_running(f.screen);
    // A picture taken for the compositor is not shown by the window once it has gone.
    if (!pictured(f) && f.page) cairo_surface_destroy(std::exchange(f.page, nullptr));
    if (f.composited && gtk_widget_get_mapped(f.window)) {
        snap(f);
        gtk_widget_queue_draw(f.window);
    }
    schedule(f);
}

}  // namespace

void follow_painted_shape(GtkWidget* window) {
    if (g_object_get_data(G_OBJECT(window), kFollow)) return;
    auto* f = new Follow;
    f->window = window;
    g_object_set_data_full(G_OBJECT(window), kFollow, f, [](gpointer p) { delete static_cast<Follow*>(p); });
    if ((f->clock = gtk_widget_get_frame_clock(window))) {
        f->paint_handler = g_signal_connect_swapped(f->clock, "paint", G_CALLBACK(+[](Follow* f) {
                                                        f->painted = true;
                                                        if (pictured(*f)) picture_soon(*f);
                                                        schedule(*f);
                                                    }),
                                                    f);
        // Frames that only end a cut, painting nothing, ask for no new one.
        f->after_paint_handler =
            g_signal_connect_swapped(f->clock, "after-paint", G_CALLBACK(+[](Follow* f) {
                                         if (!std::exchange(f->cut_due, false)) return;
                                         cut(*f, f->fresh);
                                         if (f->fresh) cairo_surface_destroy(std::exchange(f->fresh, nullptr));
                                     }),
                                     f);
    }
    f->screen = gtk_widget_get_screen(window);
    f->composited = compositor_running(f->screen);
    f->composited_handler = g_signal_connect_swapped(f->screen, "composited-changed",
                                                     G_CALLBACK(+[](Follow* f) { follow_compositor(*f); }), f);
    g_signal_connect_swapped(window, "map", G_CALLBACK(+[](Follow* f) {
                                 f->last = 0;
                                 f->mapped_at = g_get_monotonic_time();
                                 schedule(*f);
                             }),
                             f);
    // Hidden: nothing stays of this showing's shape. The next showing starts whole, so that its
    // page takes a click at once, and is cut again after its first paint.
    g_signal_connect_swapped(window, "unmap", G_CALLBACK(+[](Follow* f) {
                                 if (f->timer) g_source_remove(f->timer);
                                 f->timer = 0;
                                 if (f->picture_timer) g_source_remove(f->picture_timer);
                                 f->picture_timer = 0;
                                 f->cut_due = false;
                                 if (f->fresh) cairo_surface_destroy(std::exchange(f->fresh, nullptr));
                                 for (auto** r : {&f->page_area, &f->shown_then, &f->shown_last}) replace(*r, nullptr);
                                 apply(*f, nullptr);
                                 // A picture of this showing is not shown at the start of the next.
                                 if (!g_object_get_data(G_OBJECT(f->window), kBackdrop) && f->page)
                                     cairo_surface_destroy(std::exchange(f->page, nullptr));
                             }),
                             f);
    // Over a backdrop the window paints it whole, and the page's picture over it; with a
    // compositor, the page's picture over nothing.
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, Follow* f) -> gboolean {
                         auto* picture = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(w), kBackdrop));
                         if (!picture && !f->composited) return FALSE;
                         cairo_save(cr);
                         if (picture) cairo_set_source_surface(cr, picture, 0, 0);
                         cairo_set_operator(cr, picture ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_CLEAR);
                         cairo_paint(cr);
                         if (f->page) {
                             cairo_set_source_surface(cr, f->page, 0, 0);
                             cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                             cairo_paint(cr);
                         }
                         cairo_restore(cr);
                         return TRUE;
                     }),
                     f);
}

void set_backdrop(GtkWidget* window, cairo_surface_t* picture) {
    if (picture)
        cairo_surface_set_device_scale(picture, gtk_widget_get_scale_factor(window),
                                       gtk_widget_get_scale_factor(window));
    g_object_set_data_full(G_OBJECT(window), kBackdrop, picture,
                           picture ? reinterpret_cast<GDestroyNotify>(cairo_surface_destroy) : nullptr);
    gtk_widget_queue_draw(window);
    auto* f = static_cast<Follow*>(g_object_get_data(G_OBJECT(window), kFollow));
    if (!f) return;
    // Nothing of the page's picture over an earlier backdrop is shown over this one.
    ++f->backdrop;
    if (f->page) cairo_surface_destroy(f->page);
    f->page = nullptr;
    if (picture) snap(*f);
    schedule(*f);
}

}  // namespace zorvik::shell::gtk
