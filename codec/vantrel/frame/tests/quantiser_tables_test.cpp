/*
 * Pins down the quantiser tables built for a quality, the rounding of qualities to usable steps,
 * and what a codec_context does when its quality changes. Throughout, the quantiser step is 100
 * minus the quality, so a higher quality means finer steps. The table tests need no context; the
 * context tests call registry_sandbox before they make one.
 */
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/quantiser_tables.h"
#include "codec/vantrel/frame/tests/registry_sandbox.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(QuantiserTables, DefaultIntraMatrixIsTheStandardOne)
{
    // The MPEG-2 default intra matrix as the standard prints it, row by row.
    const int standard[8][8] = {
        {8, 16, 19, 22, 26, 27, 29, 34},  {16, 16, 22, 24, 27, 29, 34, 37}, {19, 22, 26, 27, 29, 34, 34, 38},
        {22, 22, 26, 27, 29, 34, 37, 40}, {22, 26, 27, 29, 32, 35, 40, 48}, {26, 27, 29, 32, 35, 40, 48, 58},
        {26, 27, 29, 34, 38, 46, 56, 69}, {27, 29, 35, 38, 46, 56, 69, 83}};
    for (int i = 0; i < 64; ++i) EXPECT_EQ(default_intra_matrix[i], standard[i / 8][i % 8]) << i;
}

TEST(QuantiserTables, WorkedValues)
{
    // Quality 96 is step 4, and a decode entry is the matrix entry times the step: 16 * 4 = 64, 19
    // * 4 = 76, 83 * 4 = 332. Entry 0 stays 16 whatever the step. Encode entries lie within one of
    // 524288 / decode, so 64 gives 8192, and 16 would give 32768, which is held to 32767.
    quantiser_tables t;
    build_quantiser_tables(96, t);
    EXPECT_EQ(t.decode_quant[0], 16);
    EXPECT_EQ(t.decode_quant[1], 64);
    EXPECT_EQ(t.decode_quant[2], 76);
    EXPECT_EQ(t.decode_quant[3], 88);
    EXPECT_EQ(t.decode_quant[63], 332);
    EXPECT_EQ(t.encode_quant[0], 32767);
    EXPECT_EQ(t.encode_quant[1], 8192);
    EXPECT_EQ(t.encode_quant[2], 6898);
    EXPECT_EQ(t.encode_quant[3], 5958);
    EXPECT_EQ(t.encode_quant[63], 1579);
    EXPECT_FLOAT_EQ(t.recip_quant[0], 1.0f);
    EXPECT_FLOAT_EQ(t.recip_quant[1], 0.25f);

    build_quantiser_tables(52, t);
    EXPECT_EQ(t.decode_quant[1], 768);
    EXPECT_EQ(t.decode_quant[63], 3984);
    EXPECT_EQ(t.encode_quant[1], 682);
    EXPECT_EQ(t.encode_quant[63], 131);

    build_quantiser_tables(99, t);
    EXPECT_EQ(t.encode_quant[1], 32767);  // limited
    EXPECT_EQ(t.decode_quant[1], 16);
}

TEST(QuantiserTables, EveryStepIsExpressibleByTheMpeg2Quantiser)
{
    // A scale is usable when it is even up to 62 or an entry of the non-linear table.
    auto expressible = [](int s) {
        if (s % 2 == 0 && s <= 62) return true;
        for (int e : nonlinear_quantiser_scale)
            if (e == s) return true;
        return false;
    };
    for (int q = -5; q <= 120; ++q) {
        const int r = representable_quality(q);
        EXPECT_GE(r, 52) << q;
        EXPECT_LE(r, 99) << q;
        EXPECT_TRUE(expressible(100 - r)) << q;
        // Outside this range the result is clamped to 52 or 99 and may be far from q, so closeness
        // is checked only inside it.
        if (q >= 52 && q <= 99) {
            EXPECT_LE(r, q) << q;  // never a finer step than asked for
            EXPECT_GE(r, q - 1) << q;
        }
    }
    // Asking for 91 means step 9, which cannot be expressed, so it drops to 90 with step 10; 93
    // means step 7, which is in the non-linear table, and stays.
    const std::pair<int, int> cases[] = {{91, 90}, {93, 93}, {61, 60}, {53, 52}, {51, 52}, {55, 54},
                                         {92, 92}, {99, 99}, {100, 99}, {89, 88}};
    for (auto [q, r] : cases) EXPECT_EQ(representable_quality(q), r) << q;
}

TEST(QuantiserTables, ContextQualityChanges)
{
    testing::registry_sandbox();
    codec_context c;
    EXPECT_EQ(c.quality, 96);
    EXPECT_EQ(c.quant.decode_quant[1], 64);

    // A quality outside the range is ignored here, not clamped as representable_quality does: 50
    // and 100 both leave 96 in force.
    c.set_quality(50);
    EXPECT_EQ(c.quality, 96);
    c.set_quality(100);
    EXPECT_EQ(c.quality, 96);

    // Setting the quality in force keeps the reference state.
    c.fields_coded = 3;
    c.code_delta = true;
    c.rate.peak = 1234;
    c.set_quality(96);
    EXPECT_EQ(c.fields_coded, 3u);
    EXPECT_TRUE(c.code_delta);
    EXPECT_EQ(c.rate.peak, 1234);

    // A change resets it, so the next picture of reference mode is coded whole.
    c.set_quality(91);
    EXPECT_EQ(c.quality, 90);
    EXPECT_EQ(c.quant.decode_quant[1], 160);
    EXPECT_EQ(c.fields_coded, 0u);
    EXPECT_FALSE(c.code_delta);
    EXPECT_EQ(c.rate.peak, 0);
}

TEST(QuantiserTables, DcPrecisionFollowsTheAskedQuality)
{
    testing::registry_sandbox();
    codec_context c;
    c.dc_switching = true;
    c.set_quality(95);
    EXPECT_FALSE(c.short_dc);
    c.set_quality(90);
    // The switch has hysteresis: 90 keeps the long DC when coming from 95, and 91 keeps the short
    // one when coming from 88. Only 92 brings the long DC back, so the order of these calls
    // matters.
    EXPECT_FALSE(c.short_dc);
    c.set_quality(88);
    EXPECT_TRUE(c.short_dc);
    c.set_quality(91);
    EXPECT_TRUE(c.short_dc);
    c.set_quality(92);
    EXPECT_FALSE(c.short_dc);
    c.set_quality(40);  // no table, but the switch still sees it
    EXPECT_TRUE(c.short_dc);

    codec_context fixed;
    fixed.set_quality(60);
    EXPECT_FALSE(fixed.short_dc);
}

}  // namespace
}  // namespace vantrel
