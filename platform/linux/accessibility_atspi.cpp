// Other programs' controls through AT-SPI, the desktop's accessibility bus. libatspi keeps
// process-wide state and is not thread-safe, so one worker thread owns it and every read is
// a job with a deadline: the caller stops waiting when the budget is spent, and the worker
// checks the deadline before each round trip, so a program that does not answer costs one
// call timeout at most.
#include <atspi/atspi.h>
#include <gio/gio.h>

#include "x11_util.h"  // after GLib: it undefines Xlib's Status macro

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "zorvik/common/text.h"
#include "zorvik/common/thread.h"
#include "zorvik/platform/accessibility.h"
#include "zorvik/platform/thread_name.h"
#include "zorvik/platform/unavailable.h"

namespace zorvik::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kFacility = "the accessibility bus";
// One D-Bus call to another program; a stopped program costs this much per call.
constexpr int kCallTimeoutMs = 200;
constexpr std::size_t kMaxChildren = 256;  // looked at per element
// How far each edge of a window's own extents may lie from the window shown for it (a
// toolkit's drawn shadow or border).
constexpr std::int32_t kFrameSlack = 8;
constexpr std::size_t kFocusSearchNodes = 3000;
constexpr std::size_t kFocusSearchDepth = 64;
constexpr std::size_t kMaxKnownRefs = 1024;

// Engine control types by AT-SPI role.
std::int32_t control_type_of(AtspiRole role) {
    switch (role) {
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
        case ATSPI_ROLE_PUSH_BUTTON_MENU: return 50000;
        case ATSPI_ROLE_CALENDAR: return 50001;
        case ATSPI_ROLE_CHECK_BOX: return 50002;
        case ATSPI_ROLE_COMBO_BOX: return 50003;
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_TERMINAL:
        case ATSPI_ROLE_EDITBAR: return 50004;
        case ATSPI_ROLE_LINK: return 50005;
        case ATSPI_ROLE_IMAGE:
        case ATSPI_ROLE_ICON:
        case ATSPI_ROLE_DESKTOP_ICON: return 50006;
        case ATSPI_ROLE_LIST_ITEM: return 50007;
        case ATSPI_ROLE_LIST:
        case ATSPI_ROLE_LIST_BOX: return 50008;
        case ATSPI_ROLE_MENU:
        case ATSPI_ROLE_POPUP_MENU: return 50009;
        case ATSPI_ROLE_MENU_BAR: return 50010;
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
        case ATSPI_ROLE_TEAROFF_MENU_ITEM: return 50011;
        case ATSPI_ROLE_PROGRESS_BAR:
        case ATSPI_ROLE_LEVEL_BAR: return 50012;
        case ATSPI_ROLE_RADIO_BUTTON: return 50013;
        case ATSPI_ROLE_SCROLL_BAR: return 50014;
        case ATSPI_ROLE_SLIDER: return 50015;
        case ATSPI_ROLE_SPIN_BUTTON: return 50016;
        case ATSPI_ROLE_STATUS_BAR: return 50017;
        case ATSPI_ROLE_PAGE_TAB_LIST: return 50018;
        case ATSPI_ROLE_PAGE_TAB: return 50019;
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
        case ATSPI_ROLE_CAPTION:
        case ATSPI_ROLE_HEADING:
        case ATSPI_ROLE_PARAGRAPH: return 50020;
        case ATSPI_ROLE_TOOL_BAR: return 50021;
        case ATSPI_ROLE_TOOL_TIP: return 50022;
        case ATSPI_ROLE_TREE: return 50023;
        case ATSPI_ROLE_TREE_ITEM: return 50024;
        case ATSPI_ROLE_GROUPING:
        case ATSPI_ROLE_FORM:
        case ATSPI_ROLE_SECTION: return 50026;
        case ATSPI_ROLE_TABLE_CELL: return 50029;
        case ATSPI_ROLE_DOCUMENT_FRAME:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_EMAIL:
        case ATSPI_ROLE_DOCUMENT_PRESENTATION:
        case ATSPI_ROLE_DOCUMENT_SPREADSHEET: return 50030;
        case ATSPI_ROLE_SPLIT_PANE: return 50031;
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_WINDOW:
        case ATSPI_ROLE_DIALOG:
        case ATSPI_ROLE_ALERT:
        case ATSPI_ROLE_FILE_CHOOSER:
        case ATSPI_ROLE_COLOR_CHOOSER:
        case ATSPI_ROLE_FONT_CHOOSER: return 50032;
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_SCROLL_PANE:
        case ATSPI_ROLE_VIEWPORT:
        case ATSPI_ROLE_LAYERED_PANE:
        case ATSPI_ROLE_ROOT_PANE:
        case ATSPI_ROLE_INTERNAL_FRAME:
        case ATSPI_ROLE_OPTION_PANE:
        case ATSPI_ROLE_DIRECTORY_PANE: return 50033;
        case ATSPI_ROLE_HEADER:
        case ATSPI_ROLE_TABLE_COLUMN_HEADER:
        case ATSPI_ROLE_COLUMN_HEADER: return 50034;
        case ATSPI_ROLE_TABLE_ROW_HEADER:
        case ATSPI_ROLE_ROW_HEADER: return 50035;
        case ATSPI_ROLE_TABLE:
        case ATSPI_ROLE_TREE_TABLE: return 50036;
        case ATSPI_ROLE_TITLE_BAR: return 50037;
        case ATSPI_ROLE_SEPARATOR: return 50038;
        default: return 50025;
    }
}

template <typename T>
struct GUnref {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <typename T>
using GRef = std::unique_ptr<T, GUnref<T>>;
using Acc = GRef<AtspiAccessible>;

struct GFreeChars {
    void operator()(gchar* p) const { g_free(p); }
};
using GChars = std::unique_ptr<gchar, GFreeChars>;

// Runs `call` with a GError slot; true when it reported no error.
class GErr {
public:
    ~GErr() { g_clear_error(&e_); }
    GError** out() {
        g_clear_error(&e_);
        return &e_;
    }
    bool failed() const { return e_ != nullptr; }
    std::string text() const { return e_ ? std::string(e_->message) : std::string(); }

private:
    GError* e_ = nullptr;
};

class Deadline {
public:
    explicit Deadline(Clock::time_point at) : at_(at) {}
    bool out() const { return Clock::now() >= at_; }

private:
    Clock::time_point at_;
};

std::string str_or_empty(const gchar* s) { return s ? to_valid_utf8(s) : std::string(); }

bool has_state(AtspiAccessible* a, AtspiStateType s, bool* ok = nullptr) {
    GRef<AtspiStateSet> set(atspi_accessible_get_state_set(a));
    if (ok) *ok = set != nullptr;
    return set && atspi_state_set_contains(set.get(), s);
}

// Whether a window's extents are those of the place `shown`, each edge within the slack.
bool same_place(const ElementBounds& got, const ElementBounds& shown) {
    auto near = [](std::int64_t a, std::int64_t b) { return a - b <= kFrameSlack && b - a <= kFrameSlack; };
    return near(got.x, shown.x) && near(got.y, shown.y) &&
           near(std::int64_t{got.x} + got.w, std::int64_t{shown.x} + shown.w) &&
           near(std::int64_t{got.y} + got.h, std::int64_t{shown.y} + shown.h);
}

// Bus address of the accessibility bus, found the way the toolkits find it; an error when
// there is none. Never starts a bus.
Result<std::string> find_bus_address() {
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) return std::string(env);
    if (const char* dpy = std::getenv("DISPLAY"); dpy && *dpy) {
        if (auto opened = x11::open_display(kFacility); opened) {
            Display* d = *opened;
            const Atom prop = XInternAtom(d, "AT_SPI_BUS", True);
            std::optional<std::vector<unsigned char>> bytes;
            if (prop != None) bytes = x11::property_bytes(d, DefaultRootWindow(d), prop, XA_STRING);
            x11::close_display(d);
            if (bytes && !bytes->empty()) return std::string(bytes->begin(), bytes->end());
        }
    }
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session || !*session)
        return std::unexpected(unavailable(kFacility, "no session bus (DBUS_SESSION_BUS_ADDRESS is unset)"));
    GErr err;
    GRef<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
        session,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, err.out()));
    if (!bus) return std::unexpected(unavailable(kFacility, "could not reach the session bus: " + err.text()));
    GVariant* reply =
        g_dbus_connection_call_sync(bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, err.out());
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    if (!reply)
        return std::unexpected(unavailable(kFacility, "the session bus has no accessibility bus (" + err.text() + ")"));
    const gchar* addr = nullptr;
    g_variant_get(reply, "(&s)", &addr);
    std::string out = addr ? addr : "";
    g_variant_unref(reply);
    if (out.empty()) return std::unexpected(unavailable(kFacility, "the session bus gave an empty address"));
    return out;
}

Status check_bus(const std::string& address) {
    GErr err;
    GRef<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, err.out()));
    if (!bus) return std::unexpected(unavailable(kFacility, "could not connect to it: " + err.text()));
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return {};
}

class AtspiWorker;

class AtspiReader {
public:
    explicit AtspiReader(Display* d) : d_(d) {}
    ~AtspiReader() {
        for (auto& [k, a] : known_) g_object_unref(a);
    }

    Result<std::optional<AccessibleElement>> focused(const ReadLimits& lim, const Deadline& dl);
    Result<std::optional<PointedAccessible>> at_point(std::int32_t x, std::int32_t y, const ReadLimits& lim,
                                                      std::size_t max_ancestors, const Deadline& dl);
    Result<std::vector<WalkedElement>> walk(const ElementRef& ref, const WalkLimits& lim, const Deadline& dl);

private:
    std::vector<Acc> children(AtspiAccessible* a, const Deadline& dl) {
        std::vector<Acc> out;
        if (a == nullptr) return out;
        GErr err;
        const gint n = atspi_accessible_get_child_count(a, err.out());
        if (err.failed()) failed_call_ = err.text();
        if (err.failed() || n <= 0) return out;
        for (gint i = 0; i < n && static_cast<std::size_t>(i) < kMaxChildren && !dl.out(); ++i) {
            Acc c(atspi_accessible_get_child_at_index(a, i, err.out()));
            if (c) out.push_back(std::move(c));
        }
        return out;
    }

    // The applications to look in: those of `pid` when it is known, else all.
    std::vector<Acc> applications(std::uint32_t pid, const Deadline& dl) {
        Acc desktop(atspi_get_desktop(0));
        // libatspi can hand back no desktop: that is no answer, not an empty desktop.
        if (!desktop) {
            failed_call_ = "the accessibility registry gave no desktop";
            return {};
        }
        std::vector<Acc> apps = children(desktop.get(), dl);
        // Cached values go stale without events reaching us: each read starts afresh.
        for (auto& a : apps) atspi_accessible_clear_cache(a.get());
        if (pid == 0) return apps;
        std::vector<Acc> mine;
        for (auto& a : apps)
            if (atspi_accessible_get_process_id(a.get(), nullptr) == pid) mine.push_back(std::move(a));
        return mine;
    }

    ElementRef ref_of(AtspiAccessible* a) {
        auto* o = ATSPI_OBJECT(a);
        ElementRef r;
        if (o->app && o->app->bus_name) r.bus = o->app->bus_name;
        if (o->path) r.path = o->path;
        return r;
    }

    void remember(AtspiAccessible* a, const ElementRef& r) {
        const std::string key = r.bus + '\n' + r.path;
        if (known_.contains(key)) return;
        if (known_.size() >= kMaxKnownRefs) {
            for (auto& [k, v] : known_) g_object_unref(v);
            known_.clear();
        }
        known_.emplace(key, static_cast<AtspiAccessible*>(g_object_ref(a)));
    }

    AccessibleElement describe(AtspiAccessible* a, bool details, std::size_t max_chars, const Deadline& dl) {
        AccessibleElement e;
        e.ref = ref_of(a);
        remember(a, e.ref);
        GErr err;
        GChars name(atspi_accessible_get_name(a, err.out()));
        e.name = str_or_empty(name.get());
        if (dl.out()) return e;
        const AtspiRole role = atspi_accessible_get_role(a, err.out());
        if (!err.failed()) {
            e.control_type = control_type_of(role);
            GChars rn(atspi_accessible_get_role_name(a, nullptr));
            e.role = str_or_empty(rn.get());
            e.secret = role == ATSPI_ROLE_PASSWORD_TEXT;
        }
        e.pid = atspi_accessible_get_process_id(a, nullptr);
        if (dl.out()) return e;
        e.focused = has_state(a, ATSPI_STATE_FOCUSED);
        if (dl.out()) return e;
        if (GRef<AtspiComponent> comp(atspi_accessible_get_component_iface(a)); comp) {
            if (AtspiRect* r = atspi_component_get_extents(comp.get(), ATSPI_COORD_TYPE_SCREEN, err.out())) {
                e.bounds = ElementBounds{r->x, r->y, r->width, r->height};
                g_free(r);
            }
        }
        if (!details || e.secret || dl.out()) return e;
        read_text(a, e, max_chars, dl);
        return e;
    }

    void read_text(AtspiAccessible* a, AccessibleElement& e, std::size_t max_chars, const Deadline& dl) {
        const gint cap = static_cast<gint>(std::min<std::size_t>(max_chars, 1u << 30));
        GErr err;
        if (GRef<AtspiText> text(atspi_accessible_get_text_iface(a)); text) {
            const gint count = atspi_text_get_character_count(text.get(), err.out());
            if (!err.failed() && count >= 0 && !dl.out()) {
                GChars t(atspi_text_get_text(text.get(), 0, std::min(count, cap), err.out()));
                if (!err.failed()) e.text = take_chars(str_or_empty(t.get()), max_chars);
            }
            if (dl.out()) return;
            const gint caret = atspi_text_get_caret_offset(text.get(), err.out());
            if (!err.failed() && caret >= 0) e.caret = caret;
            const gint n = atspi_text_get_n_selections(text.get(), err.out());
            if (err.failed() || n < 0) return;
            std::vector<std::string> ranges;
            // Where the selection starts; a range that could not be read leaves it unknown.
            std::optional<gint> selection_start;
            bool selection_read = true;
            for (gint i = 0; i < n; ++i) {
                if (dl.out()) {
                    selection_read = false;
                    break;
                }
                AtspiRange* r = atspi_text_get_selection(text.get(), i, err.out());
                if (!r) {
                    selection_read = false;
                    continue;
                }
                const gint start = r->start_offset, end = std::min(r->end_offset, r->start_offset + cap);
                if (r->end_offset > start) selection_start = std::min(selection_start.value_or(start), start);
                g_free(r);
                if (end <= start) continue;
                GChars s(atspi_text_get_text(text.get(), start, end, err.out()));
                if (!err.failed()) ranges.push_back(take_chars(str_or_empty(s.get()), max_chars));
            }
            e.selection = std::move(ranges);
            // A paste replaces the selection, so what it follows is the character before the
            // selection's start; without a selection, the one before the caret.
            if (!selection_read) return;
            const std::optional<gint> anchor = selection_start ? selection_start : e.caret;
            if (!anchor) return;
            if (*anchor == 0) {
                e.before_caret = std::string();
            } else if (!dl.out()) {
                GChars c(atspi_text_get_text(text.get(), *anchor - 1, *anchor, err.out()));
                if (!err.failed()) e.before_caret = str_or_empty(c.get());
            }
            return;
        }
        if (GRef<AtspiValue> value(atspi_accessible_get_value_iface(a)); value) {
            const double v = atspi_value_get_current_value(value.get(), err.out());
            if (!err.failed()) e.text = fmt::format("{}", v);
        }
    }

    // The focused element at or below `root`, breadth first, preferring the deepest one
    // along a focused chain.
    AtspiAccessible* find_focused(AtspiAccessible* root, std::size_t& budget_nodes, const Deadline& dl,
                                  std::vector<Acc>& keep) {
        std::deque<std::pair<AtspiAccessible*, std::size_t>> queue{{root, 0}};
        while (!queue.empty() && budget_nodes > 0 && !dl.out()) {
            auto [a, depth] = queue.front();
            queue.pop_front();
            --budget_nodes;
            GRef<AtspiStateSet> set(atspi_accessible_get_state_set(a));
            if (!set) continue;
            if (a != root && atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED)) return a;
            if (a != root && !atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING)) continue;
            if (atspi_state_set_contains(set.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
            if (depth >= kFocusSearchDepth) continue;
            for (auto& c : children(a, dl)) {
                queue.emplace_back(c.get(), depth + 1);
                keep.push_back(std::move(c));
            }
        }
        return nullptr;
    }

    // The focused element below `root` in one round trip, when its program can search for it;
    // `searched` says whether it could.
    Acc find_focused_by_search(AtspiAccessible* root, bool& searched) {
        searched = false;
        GRef<AtspiCollection> col(atspi_accessible_get_collection_iface(root));
        if (!col) return nullptr;
        GRef<AtspiStateSet> states(atspi_state_set_new(nullptr));
        atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
        GRef<AtspiMatchRule> rule(
            atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE,
                                 nullptr, ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
        GErr err;
        GArray* found = atspi_collection_get_matches(col.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 0,
                                                     TRUE, err.out());
        if (err.failed() || found == nullptr) {
            if (err.failed()) failed_call_ = err.text();
            if (found) g_array_free(found, TRUE);
            return nullptr;
        }
        searched = true;
        // In tree order the last match is the innermost focused element.
        Acc out;
        for (guint i = 0; i < found->len; ++i) {
            Acc a(g_array_index(found, AtspiAccessible*, i));
            if (a) out = std::move(a);
        }
        g_array_free(found, TRUE);
        return out;
    }

    std::uint32_t active_window_pid() {
        if (!d_) return 0;
        x11::ErrorTrap trap(d_);
        const Atom active = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
        auto v = x11::property_cardinal(d_, DefaultRootWindow(d_), active, XA_WINDOW);
        if (!v || *v == 0) return 0;
        const std::uint32_t pid = x11::window_pid(d_, static_cast<Window>(*v));
        return trap.failed() ? 0 : pid;
    }

    // The window the X server shows at a point, the topmost viewable one there: its program
    // (0: unknown), its title, and the places a toolkit may give as its extents (the window
    // manager's frame, the client window, the client without the shadow its toolkit draws).
    struct Shown {
        std::uint32_t pid = 0;
        std::string title;
        std::vector<ElementBounds> places;
    };
    // Nothing when no window is shown there (or it went away while being read). Without a
    // display the caller cannot tell, and `known` is false.
    std::optional<Shown> shown_at(std::int32_t x, std::int32_t y, bool& known) {
        known = d_ != nullptr;
        if (!d_) return std::nullopt;
        x11::ErrorTrap trap(d_);
        const Window child = x11::root_child_at(d_, x, y);
        if (child == 0) return std::nullopt;
        const Window client = x11::client_window(d_, child);
        const Window target = client != 0 ? client : child;
        Shown out;
        out.pid = x11::window_pid(d_, target);
        out.title = x11::window_title(d_, target);
        XWindowAttributes at{};
        if (XGetWindowAttributes(d_, child, &at))
            out.places.push_back(
                ElementBounds{at.x, at.y, at.width + 2 * at.border_width, at.height + 2 * at.border_width});
        Window ignored = 0;
        int cx = 0, cy = 0;
        if (target != child && XGetWindowAttributes(d_, target, &at) &&
            XTranslateCoordinates(d_, target, DefaultRootWindow(d_), 0, 0, &cx, &cy, &ignored)) {
            const ElementBounds c{cx, cy, at.width, at.height};
            out.places.push_back(c);
            const Atom gtk_frame = XInternAtom(d_, "_GTK_FRAME_EXTENTS", False);
            int format = 0;
            if (auto b = x11::property_bytes(d_, target, gtk_frame, XA_CARDINAL, &format);
                b && format == 32 && b->size() == 4 * sizeof(long)) {
                long e[4] = {};  // left, right, top, bottom, as Xlib hands 32-bit items: longs
                std::memcpy(e, b->data(), sizeof e);
                out.places.push_back(ElementBounds{
                    c.x + static_cast<std::int32_t>(e[0]), c.y + static_cast<std::int32_t>(e[2]),
                    c.w - static_cast<std::int32_t>(e[0] + e[1]), c.h - static_cast<std::int32_t>(e[2] + e[3])});
            }
        }
        if (trap.failed() || out.places.empty()) return std::nullopt;
        return out;
    }

    Display* d_;
    std::unordered_map<std::string, AtspiAccessible*> known_;
    std::string failed_call_;  // the last call that got no answer in this read

    friend class AtspiWorker;
};

Result<std::optional<AccessibleElement>> AtspiReader::focused(const ReadLimits& lim, const Deadline& dl) {
    const std::uint32_t pid = active_window_pid();
    failed_call_.clear();
    std::vector<Acc> apps = applications(pid, dl);
    std::size_t nodes = kFocusSearchNodes;
    for (auto& app : apps) {
        std::vector<Acc> windows = children(app.get(), dl);
        // The active window first; without a foreground program only active windows count.
        std::stable_partition(windows.begin(), windows.end(),
                              [&](const Acc& w) { return !dl.out() && has_state(w.get(), ATSPI_STATE_ACTIVE); });
        for (auto& w : windows) {
            if (dl.out()) break;
            if (pid == 0 && !has_state(w.get(), ATSPI_STATE_ACTIVE)) continue;
            std::vector<Acc> keep;
            bool searched = false;
            Acc by_search = find_focused_by_search(w.get(), searched);
            if (searched && !by_search) continue;
            AtspiAccessible* f = by_search ? by_search.get() : find_focused(w.get(), nodes, dl, keep);
            if (!f) continue;
            // A focused container may hold the focused control itself.
            for (std::size_t depth = 0; depth < kFocusSearchDepth && !dl.out(); ++depth) {
                AtspiAccessible* inner = nullptr;
                for (auto& c : children(f, dl)) {
                    if (has_state(c.get(), ATSPI_STATE_FOCUSED)) {
                        inner = c.get();
                        keep.push_back(std::move(c));
                        break;
                    }
                    if (dl.out()) break;
                }
                if (!inner) break;
                f = inner;
            }
            if (dl.out()) break;
            return std::optional<AccessibleElement>(describe(f, lim.details, lim.max_chars, dl));
        }
    }
    if (dl.out()) return failf("the focused program did not answer within {} ms", lim.budget.count());
    // Found nothing because it would not say: that is no answer, not an empty focus.
    if (!failed_call_.empty())
        return failf("the focused program did not answer within {} ms ({})", lim.budget.count(), failed_call_);
    return std::optional<AccessibleElement>();
}

Result<std::optional<PointedAccessible>> AtspiReader::at_point(std::int32_t x, std::int32_t y, const ReadLimits& lim,
                                                               std::size_t max_ancestors, const Deadline& dl) {
    bool known = false;
    const std::optional<Shown> shown = shown_at(x, y, known);
    // Only what is shown counts: over the bare desktop nothing is under the point, whatever
    // windows a toolkit still calls showing there.
    if (known && !shown) return std::optional<PointedAccessible>();
    failed_call_.clear();
    std::vector<Acc> apps = applications(shown ? shown->pid : 0, dl);
    // A toolkit keeps calling a window showing when it is minimised or unmapped behind its back,
    // with the extents it last had: only a window in its program's view of the screen, at the
    // place of the window shown at the point, is the one there.
    auto on_screen = [](AtspiStateSet* set) {
        return atspi_state_set_contains(set, ATSPI_STATE_SHOWING) &&
               atspi_state_set_contains(set, ATSPI_STATE_VISIBLE) &&
               !atspi_state_set_contains(set, ATSPI_STATE_ICONIFIED);
    };
    auto at_shown_place = [&](AtspiAccessible* a) {
        GRef<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
        if (!comp) return false;
        if (atspi_component_contains(comp.get(), x, y, ATSPI_COORD_TYPE_SCREEN, nullptr) == FALSE) return false;
        if (!shown) return true;
        AtspiRect* r = atspi_component_get_extents(comp.get(), ATSPI_COORD_TYPE_SCREEN, nullptr);
        if (!r) return false;
        const ElementBounds got{r->x, r->y, r->width, r->height};
        g_free(r);
        return std::any_of(shown->places.begin(), shown->places.end(),
                           [&](const ElementBounds& p) { return same_place(got, p); });
    };
    // Of the windows there, the one titled as the shown window, then the active one.
    Acc top;
    int best = -1;
    for (auto& app : apps) {
        for (auto& w : children(app.get(), dl)) {
            if (dl.out()) break;
            GRef<AtspiStateSet> states(atspi_accessible_get_state_set(w.get()));
            if (!states || !on_screen(states.get()) || !at_shown_place(w.get())) continue;
            int score = atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE) ? 1 : 0;
            if (shown) {
                GChars name(atspi_accessible_get_name(w.get(), nullptr));
                if (str_or_empty(name.get()) == shown->title) score += 2;
            }
            if (score > best) {
                best = score;
                top = std::move(w);
            }
            if (best == 3) break;
        }
        if (best == 3 || dl.out()) break;
    }
    if (dl.out()) return failf("the program under the pointer did not answer within {} ms", lim.budget.count());
    if (!top && !failed_call_.empty())
        return failf("the program under the pointer did not answer within {} ms ({})", lim.budget.count(),
                     failed_call_);
    if (!top) return std::optional<PointedAccessible>();
    std::vector<Acc> chain;
    chain.push_back(std::move(top));
    for (std::size_t depth = 0; depth < kFocusSearchDepth && !dl.out(); ++depth) {
        GRef<AtspiComponent> comp(atspi_accessible_get_component_iface(chain.back().get()));
        if (!comp) break;
        Acc child(atspi_component_get_accessible_at_point(comp.get(), x, y, ATSPI_COORD_TYPE_SCREEN, nullptr));
        if (!child || ref_of(child.get()) == ref_of(chain.back().get())) break;
        // A control its toolkit hides keeps its place; what is shown there is its parent.
        if (!has_state(child.get(), ATSPI_STATE_SHOWING)) break;
        chain.push_back(std::move(child));
    }
    if (dl.out()) return failf("the program under the pointer did not answer within {} ms", lim.budget.count());
    PointedAccessible p;
    p.element = describe(chain.back().get(), lim.details, lim.max_chars, dl);
    for (std::size_t i = chain.size() - 1; i-- > 0 && p.ancestors.size() < max_ancestors && !dl.out();)
        p.ancestors.push_back(describe(chain[i].get(), false, lim.max_chars, dl));
    return std::optional<PointedAccessible>(std::move(p));
}

Result<std::vector<WalkedElement>> AtspiReader::walk(const ElementRef& ref, const WalkLimits& lim, const Deadline& dl) {
    const auto it = known_.find(ref.bus + '\n' + ref.path);
    if (it == known_.end()) return fail("that element is no longer known; read it again");
    Acc root(static_cast<AtspiAccessible*>(g_object_ref(it->second)));
    std::vector<WalkedElement> out;
    std::deque<std::pair<Acc, std::size_t>> queue;
    queue.emplace_back(std::move(root), 0);
    while (!queue.empty() && out.size() < lim.max_elements && !dl.out()) {
        auto [a, depth] = std::move(queue.front());
        queue.pop_front();
        out.push_back({describe(a.get(), lim.details, lim.max_chars, dl), depth});
        if (depth >= lim.max_depth) continue;
        for (auto& c : children(a.get(), dl)) queue.emplace_back(std::move(c), depth + 1);
    }
    return out;
}

// Owns libatspi: one thread, jobs one at a time.
class AtspiWorker {
public:
    struct Job {
        std::function<void(AtspiReader&)> run;
        Clock::time_point deadline;
        bool done = false;
    };

    // libatspi can be set up once per process, so the first answer stands.
    static Result<std::shared_ptr<AtspiWorker>> instance() {
        static std::mutex mu;
        static std::optional<Result<std::shared_ptr<AtspiWorker>>> made;
        std::lock_guard lk(mu);
        if (made) return *made;
        auto w = std::shared_ptr<AtspiWorker>(new AtspiWorker());
        w->self_ = w;
        if (auto started = w->start(); !started)
            made = std::unexpected(started.error());
        else
            made = w;
        return *made;
    }

    // Runs `fn` on the worker; false when the deadline passed first.
    bool run(Clock::time_point deadline, std::function<void(AtspiReader&)> fn) {
        auto job = std::make_shared<Job>();
        job->run = std::move(fn);
        job->deadline = deadline;
        std::unique_lock lk(mu_);
        jobs_.push_back(job);
        cv_.notify_all();
        // A little past the deadline: the worker stops at it on its own.
        return done_cv_.wait_until(lk, deadline + 50ms, [&] { return job->done; });
    }

private:
    AtspiWorker() = default;

    Status start() {
        auto opened = std::make_shared<std::pair<bool, std::optional<Error>>>();
        if (Status s = spawn_detached([self = shared_from_this_(), opened] { self->main(opened); }); !s)
            return std::unexpected(unavailable(kFacility, s.error().message()));
        std::unique_lock lk(mu_);
        // Finding the bus asks the session bus, which may not answer.
        if (!done_cv_.wait_for(lk, 3s, [&] { return opened->first; }))
            return std::unexpected(unavailable(kFacility, "the session bus did not answer"));
        if (opened->second) return std::unexpected(*opened->second);
        ready_ = true;
        return {};
    }

    std::shared_ptr<AtspiWorker> shared_from_this_() { return self_.lock(); }

    void main(std::shared_ptr<std::pair<bool, std::optional<Error>>> opened) {
        set_current_thread_name("zorvik-atspi");
        std::optional<Error> failure;
        GMainContext* ctx = nullptr;
        Display* d = nullptr;
        if (auto addr = find_bus_address(); !addr) {
            failure = addr.error();
        } else if (auto ok = check_bus(*addr); !ok) {
            failure = ok.error();
        } else if (const int rc = atspi_init(); rc != 0 && rc != 1) {
            failure = unavailable(kFacility, fmt::format("it could not be set up (code {})", rc));
        } else {
            ctx = g_main_context_new();
            atspi_set_main_context(ctx);
            atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
            if (auto opened_display = x11::open_display("the accessibility bus"); opened_display) d = *opened_display;
        }
        {
            std::lock_guard lk(mu_);
            opened->first = true;
            opened->second = failure;
        }
        done_cv_.notify_all();
        if (failure) return;
        AtspiReader reader(d);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lk(mu_);
                cv_.wait_for(lk, 100ms, [&] { return !jobs_.empty(); });
                if (!jobs_.empty()) {
                    job = jobs_.front();
                    jobs_.pop_front();
                }
            }
            // Signals the bus sends us wait in the connection until dispatched.
            while (g_main_context_iteration(ctx, FALSE)) {}
            if (!job) continue;
            if (Clock::now() < job->deadline) job->run(reader);
            {
                std::lock_guard lk(mu_);
                job->done = true;
            }
            done_cv_.notify_all();
        }
    }

    std::weak_ptr<AtspiWorker> self_;
    std::mutex mu_;
    std::condition_variable cv_, done_cv_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool ready_ = false;
};

class AtspiAccessibility final : public Accessibility {
public:
    explicit AtspiAccessibility(std::shared_ptr<AtspiWorker> w) : w_(std::move(w)) {}

    Result<std::optional<AccessibleElement>> focused(const ReadLimits& limits) override {
        return call<std::optional<AccessibleElement>>(
            limits.budget, "the focused program",
            [limits](AtspiReader& r, const Deadline& dl) { return r.focused(limits, dl); });
    }

    Result<std::optional<PointedAccessible>> at_point(std::int32_t x, std::int32_t y, const ReadLimits& limits,
                                                      std::size_t max_ancestors) override {
        return call<std::optional<PointedAccessible>>(
            limits.budget, "the program under the pointer",
            [=](AtspiReader& r, const Deadline& dl) { return r.at_point(x, y, limits, max_ancestors, dl); });
    }

    Result<std::vector<WalkedElement>> walk(const ElementRef& ref, const WalkLimits& limits) override {
        return call<std::vector<WalkedElement>>(
            limits.budget, "the program",
            [ref, limits](AtspiReader& r, const Deadline& dl) { return r.walk(ref, limits, dl); });
    }

private:
    template <typename T, typename F>
    Result<T> call(std::chrono::milliseconds budget, std::string_view who, F fn) {
        const auto deadline = Clock::now() + budget;
        auto out = std::make_shared<std::optional<Result<T>>>();
        const bool finished =
            w_->run(deadline, [out, fn, deadline](AtspiReader& r) { *out = fn(r, Deadline(deadline)); });
        if (!finished || !out->has_value()) return failf("{} did not answer within {} ms", who, budget.count());
        return std::move(**out);
    }

    std::shared_ptr<AtspiWorker> w_;
};

}  // namespace

Result<std::shared_ptr<Accessibility>> open_accessibility() {
    auto w = AtspiWorker::instance();
    if (!w) return std::unexpected(w.error());
    return std::make_shared<AtspiAccessibility>(std::move(*w));
}

}  // namespace zorvik::platform
