#pragma once
// Tagged diagnostic lines: "[tag] message\n", handed to the process-wide sink
// when one is installed, and dropped without formatting otherwise.
#include <functional>

namespace Zurudezave::ZAV::Zivurav {

using log_sink = std::function<void(const char* line)>;

void log_printf(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A line saying that something was refused or ignored for safety (a file that
// others may change, say). The sink gets it like any other line; with no sink
// it goes to standard error, so that the user still learns why a setting has
// no effect.
void log_security_printf(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Places (or, with an empty callable, removes) the process-wide sink. The sink
// may be called from many threads at once.
void set_log_sink(log_sink sink);

// Builds the sink slot; the library's load-time set-up calls it early so that
// the slot outlives everything that logs.
void init_log_sink_slot();

}  // namespace Zurudezave::ZAV::Zivurav
