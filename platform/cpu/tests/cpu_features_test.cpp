/*
 * Checks the feature decoding with made-up register values, so the results do not depend on the
 * machine running the tests. A table drives decode_cpu_features() through its conditions, and a
 * second test covers the minimum processor requirement, ending with the host itself.
 */
#include "platform/cpu/cpu_features.h"

#include <gtest/gtest.h>

using platform::cpuid_regs;
using platform::decode_cpu_features;

namespace {
// The first four are bits of leaf 1's ECX; avx2 below is a bit of leaf 7's EBX.
constexpr uint32_t ssse3 = 1u << 9, sse41 = 1u << 19, osxsave = 1u << 27, avx = 1u << 28;
constexpr uint32_t avx2 = 1u << 5;
constexpr uint64_t xmm_ymm = 0x6;
}  // namespace

TEST(cpu_features, decodes_each_flag_under_its_conditions)
{
    struct row {
        const char* what;
        uint32_t max_leaf, ecx1, ebx7;
        uint64_t xcr0;
        bool ssse3, sse41, avx, avx2;
    };
    // The row named "everything" is the full case, and the others each lack something. With
    // highest leaf 6, for example, the AVX2 bit is set in the input but must be ignored, while AVX
    // stays on.
    const row rows[] = {
        {"leaf 0 only", 0, ssse3 | sse41 | avx | osxsave, avx2, xmm_ymm, false, false, false, false},
        {"everything", 7, ssse3 | sse41 | avx | osxsave, avx2, xmm_ymm, true, true, true, true},
        {"highest leaf 6", 6, ssse3 | sse41 | avx | osxsave, avx2, xmm_ymm, true, true, true, false},
        {"AVX bit without OSXSAVE", 7, ssse3 | sse41 | avx, avx2, xmm_ymm, true, true, false, false},
        {"OS saves XMM only", 7, ssse3 | sse41 | avx | osxsave, avx2, 0x2, true, true, false, false},
        {"AVX2 bit without AVX", 7, ssse3 | sse41 | osxsave, avx2, xmm_ymm, true, true, false, false},
        {"no SSE4.1", 7, ssse3, 0, 0, true, false, false, false},
    };
    for (const row& r : rows) {
        // The registers start at zero, so just the two set below carry input.
        cpuid_regs l1, l7;
        l1.ecx = r.ecx1;
        l7.ebx = r.ebx7;
        const auto f = decode_cpu_features(r.max_leaf, l1, l7, r.xcr0);
        EXPECT_EQ(f.ssse3, r.ssse3) << r.what;
        EXPECT_EQ(f.sse41, r.sse41) << r.what;
        EXPECT_EQ(f.avx, r.avx) << r.what;
        EXPECT_EQ(f.avx2, r.avx2) << r.what;
    }
}

TEST(cpu_features, processor_test_needs_ssse3_and_sse41)
{
    platform::cpu_features f;
    f.ssse3 = true;
    EXPECT_FALSE(platform::processor_supported(f));
    f.sse41 = true;
    EXPECT_TRUE(platform::processor_supported(f));
    // SSE4.1 alone must fail as well, so neither flag can stand in for the other.
    f.ssse3 = false;
    EXPECT_FALSE(platform::processor_supported(f));
    // The build machine runs code compiled for that baseline, so it must pass.
    EXPECT_TRUE(platform::processor_supported(platform::host_cpu_features()));
}
