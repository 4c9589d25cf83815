/*
 * Reads the processor's identification registers and turns them into feature flags.
 * host_cpu_features() gathers the raw values once and hands them to decode_cpu_features(), which
 * works on its arguments alone.
 */
#include "platform/cpu/cpu_features.h"

#include <cpuid.h>

namespace platform {

cpuid_regs cpuid(uint32_t leaf, uint32_t subleaf)
{
    cpuid_regs r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

uint64_t read_xcr0()
{
    const cpuid_regs leaf0 = cpuid(0);
    if (leaf0.eax < 1) return 0;
    const cpuid_regs leaf1 = cpuid(1);
    // Without this bit XGETBV raises an invalid-opcode fault, so the test has to come first.
    if (!(leaf1.ecx & (1u << 27))) return 0;  // OSXSAVE: XGETBV is usable
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

cpu_features decode_cpu_features(uint32_t max_leaf, const cpuid_regs& leaf1, const cpuid_regs& leaf7,
                                 uint64_t xcr0)
{
    cpu_features f;
    f.max_leaf = max_leaf;
    if (max_leaf < 1) return f;
    f.ssse3 = (leaf1.ecx >> 9) & 1;
    f.sse41 = (leaf1.ecx >> 19) & 1;
    // Both bits of the mask must be set: an xcr0 of 0x2 gives 0x2, not 0x6, and AVX stays off.
    const bool os_saves_ymm = (leaf1.ecx & (1u << 27)) && (xcr0 & 0x6) == 0x6;
    f.avx = ((leaf1.ecx >> 28) & 1) && os_saves_ymm;
    // Builds on f.avx, so it has to follow the line above.
    if (max_leaf >= 7) f.avx2 = f.avx && ((leaf7.ebx >> 5) & 1);
    return f;
}

const cpu_features& host_cpu_features()
{
    // A static local is initialised once, even when several threads arrive together.
    static const cpu_features features = [] {
        const uint32_t max_leaf = cpuid(0).eax;
        // Leaves above the highest one are not queried, as their output would not describe them;
        // zeroed registers stand in.
        const cpuid_regs leaf1 = max_leaf >= 1 ? cpuid(1) : cpuid_regs{};
        const cpuid_regs leaf7 = max_leaf >= 7 ? cpuid(7, 0) : cpuid_regs{};
        return decode_cpu_features(max_leaf, leaf1, leaf7, read_xcr0());
    }();
    return features;
}

bool processor_supported(const cpu_features& f) { return f.ssse3 && f.sse41; }

}  // namespace platform
