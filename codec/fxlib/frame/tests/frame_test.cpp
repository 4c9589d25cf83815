/*
 * Checks the alignment tests with made-up addresses, then the processor flags and the choice of
 * instruction set, which are process-wide state that the second test has to put back.
 */
#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/cpu_flags.h"

#include <gtest/gtest.h>

TEST(fxlib_frame, alignment_tests_look_at_pointer_and_stride)
{
    // The address is only examined as a number, never dereferenced.
    const auto* p = reinterpret_cast<const void*>(uintptr_t(0x1000));
    EXPECT_TRUE(fxlib::is_aligned16(p, 1920));
    // 1922 is 120 x 16 + 2, so the stride alone fails the test.
    EXPECT_FALSE(fxlib::is_aligned16(p, 1922));
    EXPECT_TRUE(fxlib::is_aligned16(p, -16));
    EXPECT_FALSE(fxlib::is_aligned16(reinterpret_cast<const void*>(uintptr_t(0x1008)), 1920));
    EXPECT_FALSE(fxlib::is_aligned16_2planes(p, 16, p, 8));
    EXPECT_TRUE(fxlib::is_aligned16_3planes(p, 16, p, 32, p, -48));
    EXPECT_EQ(fxlib::pick_variant(true, true), fxlib::variant::aa);
    EXPECT_EQ(fxlib::pick_variant(true, false), fxlib::variant::au);
    EXPECT_EQ(fxlib::pick_variant(false, true), fxlib::variant::ua);
    EXPECT_EQ(fxlib::pick_variant(false, false), fxlib::variant::uu);
}

TEST(fxlib_frame, flags_follow_the_features)
{
    platform::cpu_features f;
    fxlib::init_cpu_flags(f);
    EXPECT_EQ(fxlib::cpu_ssse3 | fxlib::cpu_sse41 | fxlib::cpu_avx | fxlib::cpu_avx2, 0);
    f.ssse3 = f.sse41 = f.avx = true;
    fxlib::init_cpu_flags(f);
    EXPECT_EQ(fxlib::cpu_avx, 1);
    EXPECT_EQ(fxlib::cpu_avx2, 0);
    // Replaces the invented flags with the real ones and selects the best set again.
    fxlib::init_cpu_flags();
    EXPECT_EQ(fxlib::active_isa(), fxlib::best_isa());
    EXPECT_TRUE(fxlib::force_isa(fxlib::isa::sse41));
    EXPECT_EQ(fxlib::active_isa(), fxlib::isa::sse41);
    // Without AVX2 both sides are false.
    EXPECT_EQ(fxlib::force_isa(fxlib::isa::avx2), platform::host_cpu_features().avx2);
    fxlib::force_isa(fxlib::best_isa());
}
