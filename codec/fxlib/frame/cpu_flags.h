#pragma once
// The kernel library's processor-feature flags and the instruction set its
// entry points run on.
#include "platform/cpu/cpu_features.h"

#include <cstdint>

namespace fxlib {

// 0 or 1 each, set once at load by init_cpu_flags. AVX and AVX2 are set only
// when the operating system saves the YMM state as well as the processor
// reporting them.
extern uint8_t cpu_ssse3;
extern uint8_t cpu_sse41;
extern uint8_t cpu_avx;
extern uint8_t cpu_avx2;

// Sets the four flags from this processor; also picks the instruction set.
void init_cpu_flags();
// The same from given features (for tests of the flag rules).
void init_cpu_flags(const platform::cpu_features& features);

// The instruction set the hot-path kernels use. Every path writes the same
// bytes; AVX2 is only faster.
enum class isa : uint8_t { sse41 = 0, avx2 = 1 };

isa active_isa();
// The best set this processor supports.
isa best_isa();
// Makes the entry points use a set the processor supports (tests and
// benchmarks run each one); a set it lacks is refused with false.
bool force_isa(isa set);

}  // namespace fxlib
