#pragma once
// The shell's own plug-in commands ("plugin:<plug-in>|<command>"), one row each: the full name,
// the set that grants it (surface/permissions.h) and its body. A row without a body is granted
// by the shell's default sets but given no behaviour here; it answers "<name> is not supported
// by this shell". The grant check runs before a row is looked up (webviews.cpp).
#include <gtk/gtk.h>

#include <span>
#include <string>
#include <string_view>

#include "surface/call.h"
#include "surface/permissions.h"
#include "zorvik/common/json_reader.h"

namespace zorvik::shell::gtk {

class WebShell;

struct PluginCall {
    WebShell& shell;
    GtkWidget* window;  // the calling window
    const std::string& label;
    const std::string& name;
    const json::Value& args;
    Responder& respond;
};
using PluginHandler = void (*)(PluginCall&);

struct PluginCommand {
    std::string_view name;
    PluginGrant grant;
    PluginHandler handler;  // nullptr: granted, no behaviour
};

// Every row, in the sets' order.
std::span<const PluginCommand> plugin_commands();
// Exact lookup; nullptr for a name without a row.
const PluginCommand* find_plugin_command(std::string_view name);

}  // namespace zorvik::shell::gtk
