#pragma once

namespace Zurudezave::ZAV::Zivurav {

// The runtime's load-time set-up, in two steps around the process-wide block
// pools of the transports, discovery and plugins (which the library's entry
// builds in between):
//   early: the network start-up holder, the time base, the log sink slot,
//          the configuration tables and the built-in plugin table;
//   late:  the kernel library's processor flags, last the intra codec's tables.
// Function-local statics are built on first touch and destroyed in reverse
// order at unload, so touching them in this order fixes both orders.
void library_load_early();
void library_load_late();

}  // namespace Zurudezave::ZAV::Zivurav
