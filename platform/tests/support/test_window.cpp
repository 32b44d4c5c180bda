// A small GTK window for desktop tests: one focused text area. It prints "ready" once it
// has the keyboard focus and "text:<content>" after every change (backslash and line end
// escaped), and quits when its standard input closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

bool g_ready = false;

void print_text(GtkTextBuffer* buf, gpointer) {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar* raw = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    std::string out = "text:";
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

gboolean on_focus(GtkWidget*, GdkEvent*, gpointer) {
    if (!g_ready) {
        g_ready = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }
    return FALSE;
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
    char buf[256];
    if (fgets(buf, sizeof buf, stdin) == nullptr) gtk_main_quit();
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), argc > 1 ? argv[1] : "test window");
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 200);
    GtkWidget* view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(print_text), nullptr);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(on_focus), nullptr);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
    gtk_widget_show_all(win);
    gtk_widget_grab_focus(view);
    gtk_window_present(GTK_WINDOW(win));
    gtk_main();
    return 0;
}
