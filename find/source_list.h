#pragma once
// The source list block handed to callers: a 32-bit count N in the 4 bytes
// before the first of N zero-filled ZAV_source records, each name and address
// its own allocation.
#include "include/zav_find.h"

namespace Zurudezave::ZAV::Find {

class mdns_listener_plugin;

// One new snapshot of the finder's sources (see ZAV_find_get_sources).
const ZAV_source* assemble_sources(mdns_listener_plugin& finder, uint32_t* count);
void free_sources(const ZAV_source* sources);

}  // namespace Zurudezave::ZAV::Find
