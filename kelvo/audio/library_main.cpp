// Load-time entry of the audio library: it keeps no per-thread state, so
// nothing runs when it loads.
#include "kelvo/audio/export.h"

namespace Kelvo::Zivid2 {

// An exported function that does nothing; linking against it pins the library.
KELVO_ZIVID2_API void _do_something() {}

}  // namespace Kelvo::Zivid2
