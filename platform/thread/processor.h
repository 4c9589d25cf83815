#pragma once
// The processor a thread runs on, and a one-off move of the calling thread
// off a processor.

namespace platform {

// The processor the calling thread runs on at this moment; -1 when the
// system cannot say.
int current_processor();

// Moves the calling thread off `processor` to another one its affinity
// allows, then allows it the same processors as before, so that the
// scheduler places it freely again from there. False when the thread may
// not run anywhere else or the system refuses; the affinity is unchanged
// either way.
bool move_off_processor(int processor);

}  // namespace platform
