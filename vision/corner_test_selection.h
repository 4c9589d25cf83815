#pragma once
// Which segment test the corner detectors of this process run. The library
// picks the widest the processor and the operating system support when it
// loads; tests and benchmarks switch between them to hold them against each
// other. All of them give identical candidates, strengths and features.
#include "vision/export.h"

namespace Zurudezave::Optic::corner {

enum e_corner_tests : int {
    e_corner_tests_baseline = 0,  // SSE4.1, 16 pixels at a time
    e_corner_tests_avx2 = 1,      // AVX2, 32 pixels at a time
};

// The widest test this processor can run.
ZURUDEZAVE_OPTIC_API e_corner_tests best_corner_tests();

// The test in use now.
ZURUDEZAVE_OPTIC_API e_corner_tests corner_tests();

// Switches every detector of the process to `tests`; refuses (returns false,
// nothing changes) a test this processor cannot run. Meant for tests and
// benchmarks, between frames.
ZURUDEZAVE_OPTIC_API bool select_corner_tests(e_corner_tests tests);

}  // namespace Zurudezave::Optic::corner
