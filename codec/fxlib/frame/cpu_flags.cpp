/*
 * Keeps two separate records: the four feature flags and the instruction set the entries run on.
 * Loading given features changes the flags alone, while the argument-free init_cpu_flags sets
 * both.
 */
#include "codec/fxlib/frame/cpu_flags.h"

#include <atomic>

namespace fxlib {

uint8_t cpu_ssse3 = 0;
uint8_t cpu_sse41 = 0;
uint8_t cpu_avx = 0;
uint8_t cpu_avx2 = 0;

namespace {

std::atomic<isa>& current()
{
    // Initialised on first use, so active_isa answers with a supported set even before
    // init_cpu_flags has run.
    static std::atomic<isa> set{platform::host_cpu_features().avx2 ? isa::avx2 : isa::sse41};
    return set;
}

}  // namespace

void init_cpu_flags(const platform::cpu_features& features)
{
    cpu_ssse3 = features.ssse3;
    cpu_sse41 = features.sse41;
    cpu_avx = features.avx;
    cpu_avx2 = features.avx2;
}

void init_cpu_flags()
{
    init_cpu_flags(platform::host_cpu_features());
    current().store(best_isa(), std::memory_order_relaxed);
}

isa best_isa() { return platform::host_cpu_features().avx2 ? isa::avx2 : isa::sse41; }

isa active_isa() { return current().load(std::memory_order_relaxed); }

bool force_isa(isa set)
{
    // A refusal leaves the current set as it was.
    if (set == isa::avx2 && !platform::host_cpu_features().avx2) return false;
    current().store(set, std::memory_order_relaxed);
    return true;
}

}  // namespace fxlib
