#pragma once
// The behaviour of the shell's plug-in commands ("plugin:<plug-in>|<command>"): their names,
// grants and bodies are one table (surface/permissions.h); here each body gets its handler. A
// row whose body is `Unsupported` answers "<name> is not supported by this shell". The grant
// check runs before a row is looked up (webviews.cpp).
#include <gtk/gtk.h>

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

// The handler of a body; nullptr for `Unsupported` only.
PluginHandler plugin_handler(PluginBody body);

}  // namespace zorvik::shell::gtk
