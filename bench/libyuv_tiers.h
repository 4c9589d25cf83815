#pragma once
// The instruction-set tiers the kernel benchmarks time ours and libyuv at,
// with libyuv's processor flags held to the same tier, so that a ratio
// compares like with like.
#include "codec/fxlib/frame/cpu_flags.h"

#include <libyuv.h>

#include <vector>

namespace bench_tiers {

enum class tier { sse41, avx2 };

inline const char* name_of(tier t) { return t == tier::avx2 ? "avx2" : "sse4.1"; }
inline fxlib::isa isa_of(tier t) { return t == tier::avx2 ? fxlib::isa::avx2 : fxlib::isa::sse41; }

// SSE4.1 always; AVX2 where this processor has it.
inline std::vector<tier> tiers()
{
    std::vector<tier> t{tier::sse41};
    if (fxlib::best_isa() == fxlib::isa::avx2) t.push_back(tier::avx2);
    return t;
}

// Nothing past SSE4.1 for the baseline, nothing past AVX2 for the other.
inline void hold_library_to(tier t)
{
    using namespace libyuv;
    const int wider_than_avx2 = kCpuHasAVX512BW | kCpuHasAVX512VL | kCpuHasAVX512VNNI | kCpuHasAVX512VBMI |
                                kCpuHasAVX512VBMI2 | kCpuHasAVX512VBITALG | kCpuHasAVX512VPOPCNTDQ | kCpuHasGFNI;
    int off = wider_than_avx2;
    if (t == tier::sse41) off |= kCpuHasAVX | kCpuHasAVX2 | kCpuHasFMA3 | kCpuHasF16C | kCpuHasSSE42;
    MaskCpuFlags(-1);
    MaskCpuFlags(~off);
}

}  // namespace bench_tiers
