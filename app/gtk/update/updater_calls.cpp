#include "gtk/update/updater_calls.h"

#include <utility>

#include "gtk/webview/webviews.h"
#include "zorvik/common/thread.h"

namespace zorvik::shell::gtk {

namespace {

// Runs `work` on a thread of its own with the updater; without one (the build carries no
// release address or key) every call says so at once.
template <typename Work>
void on_thread(std::shared_ptr<update::Updater> updater, const Responder& respond, Work work) {
    if (!updater)
        return respond(
            Reply::error("this build carries no release address or signing key, so it cannot update itself"));
    if (auto s = spawn_detached(
            [updater = std::move(updater), respond, work = std::move(work)] { respond(work(*updater)); });
        !s)
        respond(Reply::error(s.error().message()));
}

Reply from(const Status& s) { return s ? Reply::null() : Reply::error(s.error().display()); }

// The download's reports to the window that asked for it.
auto progress_to(WebShell& shell, std::string label) {
    return [&shell, label = std::move(label)](const update::DownloadEvent& e) {
        shell.emit_to(label, page_event::updater_progress, update::download_event_json(e));
    };
}

}  // namespace

void updater_check(WebShell&, std::shared_ptr<update::Updater> updater, std::string, Responder respond) {
    on_thread(std::move(updater), respond, [](update::Updater& u) {
        auto r = u.check();
        if (!r) return Reply::error(r.error().display());
        return *r ? Reply::json(update::update_json(**r)) : Reply::null();
    });
}

void updater_download(WebShell& shell, std::shared_ptr<update::Updater> updater, std::string label, Responder respond) {
    on_thread(std::move(updater), respond,
              [report = progress_to(shell, std::move(label))](update::Updater& u) { return from(u.download(report)); });
}

void updater_install(WebShell&, std::shared_ptr<update::Updater> updater, std::string, Responder respond) {
    on_thread(std::move(updater), respond, [](update::Updater& u) { return from(u.install()); });
}

void updater_download_and_install(WebShell& shell, std::shared_ptr<update::Updater> updater, std::string label,
                                  Responder respond) {
    on_thread(std::move(updater), respond, [report = progress_to(shell, std::move(label))](update::Updater& u) {
        return from(u.download_and_install(report));
    });
}

}  // namespace zorvik::shell::gtk
