#pragma once
// The three registry switches that change the treatment of audio receive
// threads, read once at load from HKEY_LOCAL_MACHINE "Software\Tarvix\Debugging".
#include "platform/registry/registry_store.h"

namespace Kelvo::Zuzuzerodured3::implementation {

struct debug_switches {
    bool time_critical = false;
    bool use_mmcss = false;
    bool strict = false;
};

// A switch is on exactly when its value reads as the 32-bit number 0x5E2A7C0D;
// a value longer than four bytes leaves it off.
debug_switches read_debug_switches(const platform::registry::store& store);

// The copies of the receiver families, filled at load.
const debug_switches& zivurav_switches();
const debug_switches& multi_zivurav_switches();

}  // namespace Kelvo::Zuzuzerodured3::implementation
