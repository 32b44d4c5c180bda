#include "gtk/webview/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace zorvik::shell::gtk {
namespace {
std::atomic<std::thread::id> main_id;

gboolean run_once(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    return G_SOURCE_REMOVE;
}
void drop(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void mark_main_thread() { main_id = std::this_thread::get_id(); }
bool on_main_thread() { return main_id.load() == std::this_thread::get_id(); }

bool post_main(std::function<void()> fn) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), drop);
    return true;
}

}  // namespace zorvik::shell::gtk
