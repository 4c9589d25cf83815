#pragma once
// Which block readers the trackers of this process use. The library picks the
// widest set the processor and the operating system support when it loads;
// tests and benchmarks switch sets to hold them against each other. All sets
// give identical grids and identical preview pixels.
#include "vision/export.h"

namespace Zurudezave::Optic {

enum e_block_readers : int {
    e_block_readers_baseline = 0,  // SSE4.1, 128-bit lanes
    e_block_readers_avx2 = 1,      // 256-bit lanes, one pass down each block column
};

// The widest set this processor can run.
ZURUDEZAVE_OPTIC_API e_block_readers best_block_readers();

// The set in use now.
ZURUDEZAVE_OPTIC_API e_block_readers block_readers();

// Switches every tracker of the process to `readers`; refuses (returns false,
// nothing changes) a set this processor cannot run. Meant for tests and
// benchmarks, between frames.
ZURUDEZAVE_OPTIC_API bool select_block_readers(e_block_readers readers);

}  // namespace Zurudezave::Optic
