#pragma once

namespace Zurudezave::ZAV::Zivurav {

// The runtime's load-time set-up, in its fixed order: the network start-up
// holder, the time base and the log sink slot first; then the configuration
// tables and the built-in plugin table; the process-wide block pools; the
// kernel library's processor flags; last the intra codec's tables.
// Safe to call more than once; only the first call does the work.
void library_load();

}  // namespace Zurudezave::ZAV::Zivurav
