// A small GTK window for desktop tests: one focused text area. It prints "ready" once it
// has the keyboard focus and "text:<content>" after every change (backslash and line end
// escaped), and quits when its standard input closes.
// With "form" after the title it holds a text entry named "Message" with "hello there", a
// password entry named "Password" and a button instead; the text entry starts focused. It
// prints "button:<x> <y> <w> <h>" and "entry:<x> <y> <w> <h>" (screen pixels) once they are
// placed and again on the input line "place", "clicked" when the button is clicked, "text:"
// and "password:" after changes, and moves the focus on the input lines "focus entry",
// "focus password" and "focus button", answering "focused:<which>".
// In the plain variant, "select <n> <text>" fills the area with <text> repeated n times and
// selects all of it (answering "selected"), and "selection" prints "selection:<selected text>",
// escaped as the text is.
// In either variant, "cover" shows a second window of the same program over the first (a
// panel named "Cover" filling it; answering "covered"), "uncover" hides it again and
// "iconify" minimises it (answering "uncovered" and "iconified"); "copy <form>=<file> …" puts the files' bytes on the clipboard, each
// offered as its form (e.g. image/png=/tmp/a.png), and answers "copied"; the window serves
// them until another program takes the clipboard.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool g_ready = false;
GtkWidget* g_entry = nullptr;
GtkWidget* g_password = nullptr;
GtkWidget* g_button = nullptr;
GtkTextBuffer* g_buffer = nullptr;
GtkWidget* g_main = nullptr;

void print_entry(GtkEditable* e, gpointer tag) {
    std::printf("%s:%s\n", static_cast<const char*>(tag), gtk_entry_get_text(GTK_ENTRY(e)));
    std::fflush(stdout);
}

void print_clicked(GtkButton*, gpointer) {
    std::printf("clicked\n");
    std::fflush(stdout);
}

// Where the button and the entry are now; false while they are not shown yet.
bool print_places() {
    GdkWindow* w = gtk_widget_get_window(g_button);
    if (w == nullptr || !gtk_widget_get_mapped(g_button)) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(g_button, &a);
    if (a.width <= 1) return false;
    gint ox = 0, oy = 0;
    gdk_window_get_origin(w, &ox, &oy);
    // The button draws into its parent's window, at its allocation.
    std::printf("button:%d %d %d %d\n", ox + a.x, oy + a.y, a.width, a.height);
    // The entry has a window of its own inside the same parent; its allocation is in the parent's terms.
    GtkAllocation e;
    gtk_widget_get_allocation(g_entry, &e);
    std::printf("entry:%d %d %d %d\n", ox + e.x, oy + e.y, e.width, e.height);
    std::fflush(stdout);
    return true;
}

// Polled: the window manager places the window a little after it is mapped.
gboolean print_button_place(gpointer) {
    static int mapped_polls = 0;
    if (g_button == nullptr || !gtk_widget_get_mapped(g_button) || ++mapped_polls < 3) return TRUE;
    return print_places() ? FALSE : TRUE;
}

void print_range(const char* tag, GtkTextBuffer* buf, GtkTextIter* a, GtkTextIter* b) {
    gchar* raw = gtk_text_buffer_get_text(buf, a, b, FALSE);
    std::string out = tag;
    for (const char* p = raw; *p; ++p) {
        if (*p == '\\')
            out += "\\\\";
        else if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
    g_free(raw);
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
}

void print_text(GtkTextBuffer* buf, gpointer) {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    print_range("text:", buf, &a, &b);
}

gboolean on_focus(GtkWidget*, GdkEvent*, gpointer) {
    if (!g_ready) {
        g_ready = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }
    return FALSE;
}

struct CopiedForm {
    std::string name;
    std::string bytes;
};
std::vector<CopiedForm> g_copied;

void give_form(GtkClipboard*, GtkSelectionData* sel, guint index, gpointer) {
    if (index >= g_copied.size()) return;
    const auto& f = g_copied[index];
    gtk_selection_data_set(sel, gdk_atom_intern(f.name.c_str(), FALSE), 8,
                           reinterpret_cast<const guchar*>(f.bytes.data()), static_cast<gint>(f.bytes.size()));
}

void copy_forms(const std::string& args) {
    g_copied.clear();
    std::istringstream in(args);
    for (std::string item; in >> item;) {
        const auto eq = item.find('=');
        if (eq == std::string::npos) continue;
        gchar* data = nullptr;
        gsize len = 0;
        if (!g_file_get_contents(item.substr(eq + 1).c_str(), &data, &len, nullptr)) continue;
        g_copied.push_back({item.substr(0, eq), std::string(data, len)});
        g_free(data);
    }
    std::vector<GtkTargetEntry> targets;
    for (std::size_t i = 0; i < g_copied.size(); ++i)
        targets.push_back({const_cast<gchar*>(g_copied[i].name.c_str()), 0, static_cast<guint>(i)});
    gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets.data(),
                                static_cast<guint>(targets.size()), give_form, nullptr, nullptr);
    std::printf("copied\n");
    std::fflush(stdout);
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
    char buf[4096];
    if (fgets(buf, sizeof buf, stdin) == nullptr) {
        gtk_main_quit();
        return FALSE;
    }
    const std::string line(buf);
    if (line.rfind("copy ", 0) == 0) copy_forms(line.substr(5));
    if (line == "place\n" && g_button != nullptr) (void)print_places();
    if (line == "cover\n" || line == "uncover\n" || line == "iconify\n") {
        static GtkWidget* cover = nullptr;
        if (cover == nullptr) {
            cover = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_title(GTK_WINDOW(cover), "Cover");
            GtkWidget* pane = gtk_event_box_new();
            atk_object_set_name(gtk_widget_get_accessible(pane), "Cover");
            atk_object_set_role(gtk_widget_get_accessible(pane), ATK_ROLE_PANEL);
            gtk_container_add(GTK_CONTAINER(cover), pane);
        }
        if (line == "cover\n") {
            int x = 0, y = 0, w = 0, h = 0;
            gtk_window_get_position(GTK_WINDOW(g_main), &x, &y);
            gtk_window_get_size(GTK_WINDOW(g_main), &w, &h);
            gtk_window_move(GTK_WINDOW(cover), x, y);
            gtk_window_set_default_size(GTK_WINDOW(cover), w + 40, h + 40);
            gtk_widget_show_all(cover);
            gtk_window_present(GTK_WINDOW(cover));
        } else if (line == "uncover\n") {
            gtk_widget_hide(cover);
        } else {
            gtk_window_iconify(GTK_WINDOW(cover));
        }
        std::printf("%s\n", line == "cover\n" ? "covered" : line == "uncover\n" ? "uncovered" : "iconified");
        std::fflush(stdout);
    }
    if (g_buffer != nullptr && line.rfind("select ", 0) == 0) {
        const std::size_t space = line.find(' ', 7);
        const long n = std::strtol(line.c_str() + 7, nullptr, 10);
        std::string piece = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (!piece.empty() && piece.back() == '\n') piece.pop_back();
        std::string all;
        for (long i = 0; i < n; ++i) all += piece;
        gtk_text_buffer_set_text(g_buffer, all.c_str(), static_cast<gint>(all.size()));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(g_buffer, &a, &b);
        gtk_text_buffer_select_range(g_buffer, &a, &b);
        std::printf("selected\n");
        std::fflush(stdout);
    } else if (g_buffer != nullptr && line == "selection\n") {
        GtkTextIter a, b;
        if (!gtk_text_buffer_get_selection_bounds(g_buffer, &a, &b)) {
            gtk_text_buffer_get_end_iter(g_buffer, &a);
            b = a;
        }
        print_range("selection:", g_buffer, &a, &b);
    }
    for (auto [name, widget] : {std::pair{"entry", g_entry}, {"password", g_password}, {"button", g_button}}) {
        if (widget != nullptr && line == std::string("focus ") + name + "\n") {
            gtk_widget_grab_focus(widget);
            std::printf("focused:%s\n", name);
            std::fflush(stdout);
        }
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_main = win;
    gtk_window_set_title(GTK_WINDOW(win), argc > 1 ? argv[1] : "test window");
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 200);
    GtkWidget* view = nullptr;
    if (argc > 2 && std::string(argv[2]) == "form") {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        g_entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(g_entry), "hello there");
        g_password = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(g_password), FALSE);
        g_button = gtk_button_new_with_label("Press me");
        atk_object_set_name(gtk_widget_get_accessible(g_entry), "Message");
        atk_object_set_name(gtk_widget_get_accessible(g_password), "Password");
        gtk_box_pack_start(GTK_BOX(box), g_entry, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), g_password, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), g_button, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(win), box);
        g_signal_connect(g_entry, "changed", G_CALLBACK(print_entry), const_cast<char*>("text"));
        g_signal_connect(g_password, "changed", G_CALLBACK(print_entry), const_cast<char*>("password"));
        g_signal_connect(g_button, "clicked", G_CALLBACK(print_clicked), nullptr);
        g_timeout_add(100, print_button_place, nullptr);
        view = g_entry;
    } else {
        view = gtk_text_view_new();
        gtk_container_add(GTK_CONTAINER(win), view);
        g_buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        g_signal_connect(g_buffer, "changed", G_CALLBACK(print_text), nullptr);
    }
    g_signal_connect(view, "focus-in-event", G_CALLBACK(on_focus), nullptr);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
    g_io_channel_unref(in);  // the watch holds its own reference
    gtk_widget_show_all(win);
    gtk_widget_grab_focus(view);
    gtk_window_present(GTK_WINDOW(win));
    gtk_main();
    return 0;
}
