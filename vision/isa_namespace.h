#pragma once
// The readers' inline helpers are compiled once per instruction set: by the
// baseline units and by the unit built for AVX2. Each build gets a namespace
// of its own, so the linker can never hand the baseline code a copy of a
// helper that was compiled with AVX2 instructions.
#if defined(__AVX2__)
#define ZAV_OPTIC_ISA_NAMESPACE isa_avx2
#else
#define ZAV_OPTIC_ISA_NAMESPACE isa_baseline
#endif
