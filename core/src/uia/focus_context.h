#pragma once
// The application the user dictates into, as read when the dictation chord is released.
#include <optional>
#include <string>

namespace zorvik::uia {

struct FocusContext {
    std::string process;       // executable file name; empty when unknown
    std::string window_title;  // foreground window title
    std::string role;          // control type name of the focused element
    std::string name;          // name of the focused element
    // What a paste there follows: the character before the caret in the focused element, or
    // before its selection's start ("" at the start of its text); nothing when it cannot be read.
    std::optional<std::string> before_caret;
    friend bool operator==(const FocusContext&, const FocusContext&) = default;
};

}  // namespace zorvik::uia
