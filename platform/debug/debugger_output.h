#pragma once
// Text for an attached debugger, and nobody else.
#include <string_view>

namespace platform {

// True while a tracer (a debugger) is attached to this process.
bool debugger_attached();

// The tracer named by a /proc/<pid>/status text: true when its TracerPid is not 0.
bool status_names_tracer(std::string_view status);

// Writes the UTF-8 text to standard error when a debugger is attached;
// otherwise does nothing.
void debugger_output(const char* text);

}  // namespace platform
