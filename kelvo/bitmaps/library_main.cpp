// Load-time entry of the bitmap library. Its lookup tables are built by
// static initialisers of their own translation units; nothing else runs here.
#include "kelvo/bitmaps/library_entry.h"

namespace Kelvo::Bitmaps {

void _do_something() {}

}  // namespace Kelvo::Bitmaps
