#pragma once
// The self-update plug-in's commands ("plugin:updater|<command>"), one function each. Every one
// answers from a thread of its own; the download's reports go to the calling window as
// "updater://progress" before its answer.
#include <memory>
#include <string>

#include "surface/call.h"
#include "update/updater.h"

namespace zorvik::shell::gtk {

class WebShell;

// The release service's offer: the update found, or null when nothing newer is offered.
void updater_check(WebShell& shell, std::shared_ptr<update::Updater> updater, std::string label, Responder respond);
// Fetches and verifies the update the last check found, and keeps it for install.
void updater_download(WebShell& shell, std::shared_ptr<update::Updater> updater, std::string label, Responder respond);
// Lays the package the last download kept over the program's folder.
void updater_install(WebShell& shell, std::shared_ptr<update::Updater> updater, std::string label, Responder respond);
// Both in one call.
void updater_download_and_install(WebShell& shell, std::shared_ptr<update::Updater> updater, std::string label,
                                  Responder respond);

}  // namespace zorvik::shell::gtk
