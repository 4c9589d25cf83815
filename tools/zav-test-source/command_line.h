#pragma once
// The program's options, read into source settings.
#include "tools/zav-test-source/source_settings.h"

#include <string>

namespace Zurudezave::ZAV::TestSource {

struct command_line {
    source_settings settings;
    bool mdns = true;        // the program announces itself by mDNS unless --no-mdns
    std::string discovery;   // --discovery HOST:PORT: the server to register with; empty: none
    bool help = false;
    // --screenshot TARGET FILE: grab TARGET (as --capture takes it) once
    // from the --display into a PPM file and end, instead of serving.
    std::string screenshot_target;
    std::string screenshot_file;
    int screenshot_wait_ms = 5000;  // --screenshot-wait: how long the target may take to appear
    std::string error;  // not empty when the options cannot be used
};

command_line read_command_line(int argc, const char* const* argv);

// The text --help prints.
std::string usage_text(const char* program);

}  // namespace Zurudezave::ZAV::TestSource
