// Linked into every program that tests the intra codec: from the start, its
// contexts look for parallel-coding switches of the program's own, so that
// the machine's switches, made by whichever other process, change nothing in
// what its tests see.
#include "codec/vantrel/frame/tests/named_switch.h"

namespace {

[[maybe_unused]] const bool own_switches_chosen = (vantrel::testing::own_parallel_switches(), true);

}  // namespace
