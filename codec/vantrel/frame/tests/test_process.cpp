// Linked into every program that tests or measures the intra codec. From the
// start its contexts look for parallel-coding switches of the program's own,
// so that the machine's switches, made by whichever other process, change
// nothing in what its tests see; and they keep their settings in a registry
// folder of the program's own.
#include "codec/vantrel/frame/tests/named_switch.h"
#include "codec/vantrel/frame/tests/registry_sandbox.h"

namespace {

[[maybe_unused]] const bool own_switches_chosen = (vantrel::testing::own_parallel_switches(), true);
[[maybe_unused]] const bool own_registry_chosen = (vantrel::testing::registry_sandbox(), true);

}  // namespace
