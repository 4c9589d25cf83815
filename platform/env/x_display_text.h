#pragma once
// How a program that could not open its X display says which one it tried,
// so that every program words it the same way.
#include "platform/env/env_lookup.h"

#include <string>

namespace platform {

// "cannot open the X display NAME" for a display the program was given;
// without one, the value of DISPLAY (which Xlib and GTK read when given
// none) marked "(from DISPLAY)", or that DISPLAY is not set.
inline std::string x_display_not_opened_text(const std::string& given, const env_lookup& getenv)
{
    if (!given.empty()) return "cannot open the X display " + given;
    const std::optional<std::string> environment = getenv_non_empty(getenv, "DISPLAY");
    if (!environment) return "cannot open an X display: DISPLAY is not set";
    return "cannot open the X display " + *environment + " (from DISPLAY)";
}

}  // namespace platform
