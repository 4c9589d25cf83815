#pragma once
// Whether a file may hold entries that make the process launch or load
// programs: only its owner may change it, and its owner is root or the user
// running the process.
#include <sys/stat.h>

namespace Zurudezave::ZAV::Config {

// Why the file of this status may not hold such entries, or null when it may.
const char* untrusted_reason(const struct stat& st);

}  // namespace Zurudezave::ZAV::Config
