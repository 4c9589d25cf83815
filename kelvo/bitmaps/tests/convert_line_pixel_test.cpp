/*
 * Pins the numeric rules of convert_line for single samples and whole pixels: scaling, rounding,
 * saturation, what happens to alpha, and channel order. Inputs are small literal arrays, and the
 * expected values are chosen to tell one rule from a near neighbour. Float to integer conversion
 * works in blocks of sixteen with a remainder that rounds differently, so counts around sixteen
 * reach both paths. Marker values catch writes past the count.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "kelvo/bitmaps/convert_line.h"

namespace Kelvo::Bitmaps {
namespace {

TEST(ConvertLinePixel, FloatToIntegerSamplesBlockAndRemainderRules)
{
    // Halfway values: whole blocks of sixteen round to even, the rest halves up.
    for (int count : {15, 16, 17, 33}) {
        // Scaled by 32768 the input is exactly 2.5, which rounds to 2 in a block and to 3 in the
        // remainder. With 33 elements, indices 0 to 31 give 2 and index 32 gives 3.
        std::vector<float> in(count, 2.5f / 32768.0f);
        std::vector<short> out(count + 1, -1);
        convert_line(in.data(), out.data(), count);
        const int blocked = count >= 16 ? count / 16 * 16 : 0;
        for (int i = 0; i < count; ++i) EXPECT_EQ(out[i], i < blocked ? 2 : 3) << count << " at " << i;
        EXPECT_EQ(out[count], -1);
    }

    struct row {
        float in;
        int as_int;
        int as_short;
        int as_u8;
        int as_u16;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Full scale saturates: 1.0 as a short would be 32768 and becomes 32767. NaN gives 0 for all
    // four types. The float -0.1f lies slightly below -0.1, so times 2^31 it is -214748368.
    for (const row& r : {row{1.0f, INT32_MAX, 32767, 255, 65535}, row{2.0f, INT32_MAX, 32767, 255, 65535},
                         row{-1.0f, INT32_MIN, -32768, 0, 0}, row{0.5f, 1073741824, 16384, 128, 32768},
                         row{-0.1f, -214748368, -3277, 0, 0}, row{1.5f, INT32_MAX, 32767, 255, 65535},
                         row{inf, INT32_MAX, 32767, 255, 65535}, row{-inf, INT32_MIN, -32768, 0, 0},
                         row{nan, 0, 0, 0, 0}}) {
        // 17 elements: one block of sixteen and a remainder of one; both must agree here.
        std::vector<float> in(17, r.in);
        std::vector<int> i32(17);
        std::vector<short> i16(17);
        std::vector<unsigned char> u8(17);
        std::vector<unsigned short> u16(17);
        convert_line(in.data(), i32.data(), 17);
        convert_line(in.data(), i16.data(), 17);
        convert_line(in.data(), u8.data(), 17);
        convert_line(in.data(), u16.data(), 17);
        for (int i : {0, 16}) {
            EXPECT_EQ(i32[i], r.as_int) << r.in;
            EXPECT_EQ(i16[i], r.as_short) << r.in;
            EXPECT_EQ(u8[i], r.as_u8) << r.in;
            EXPECT_EQ(u16[i], r.as_u16) << r.in;
        }
    }

    const int ints[2] = {INT32_MIN, 1 << 30};
    float f[2];
    convert_line(ints, f, 2);
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[1], 0.5f);
    // Shorts are read on a scale of 32767: dividing by 32768 would give about 0.99997, outside the
    // tolerance of EXPECT_FLOAT_EQ.
    const short shorts[2] = {32767, -32767};
    convert_line(shorts, f, 2);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[1], -1.0f);
}

TEST(ConvertLinePixel, AlphaAndDepthRules)
{
    struct row {
        pixel_bgra_u8 in;
        int b, g, r;
    };
    // Dropping alpha darkens the colours by v * (a + 1) >> 8. Alpha 255 leaves them as they are, 0
    // gives black, and 128 turns 10, 200, 255 into 5, 100, 128.
    for (const row& x : {row{{10, 200, 255, 255}, 10, 200, 255}, row{{10, 200, 255, 0}, 0, 0, 0},
                         row{{10, 200, 255, 128}, (10 * 129) >> 8, (200 * 129) >> 8, 128}}) {
        pixel_bgr_u8 out{};
        convert_line(&x.in, &out, 1);
        EXPECT_EQ(out.b, x.b);
        EXPECT_EQ(out.g, x.g);
        EXPECT_EQ(out.r, x.r);
    }
    const pixel_bgra_u16 deep{0x1234, 0xabcd, 0xffff, 65535};
    pixel_bgr_u8 high{};
    convert_line(&deep, &high, 1);
    EXPECT_EQ(high.b, 0x12);
    EXPECT_EQ(high.g, 0xab);
    EXPECT_EQ(high.r, 0xff);

    // Widening shifts by eight bits, so 255 becomes 65280 and not 65535.
    const pixel_bgra_u8 full{255, 0, 1, 255};
    pixel_bgra_u16 widened{};
    convert_line(&full, &widened, 1);
    EXPECT_EQ(widened.b, 65280);
    EXPECT_EQ(widened.r, 256);
    // Narrowing keeps the high byte and does not round, since 0xbeef would round to 0xbf.
    const unsigned short sample = 0xbeef;
    unsigned char byte = 0;
    convert_line(&sample, &byte, 1);
    EXPECT_EQ(byte, 0xbe);
}

TEST(ConvertLinePixel, FloatToEightBitAndLuma)
{
    const pixel_bgr_f32 outside{-0.5f, 1.5f, 0.5f};
    pixel_bgra_u8 clamped{};
    convert_line(&outside, &clamped, 1);
    EXPECT_EQ(clamped.b, 0);
    EXPECT_EQ(clamped.g, 255);
    EXPECT_EQ(clamped.r, 128);
    EXPECT_EQ(clamped.a, 255);

    // White from float is 219, the luma span from 16 to 235 without the offset of 16. The value 2
    // passes 255 and is clamped, and NaN gives 0.
    const pixel_bgra_f32 grey[3] = {{1, 1, 1, 1}, {2, 2, 2, 1}, {std::nanf(""), 0, 0, 1}};
    pixel_y_u8 luma[3];
    convert_line(grey, luma, 3);
    EXPECT_EQ(luma[0].y, 219);
    EXPECT_EQ(luma[1].y, 255);
    EXPECT_EQ(luma[2].y, 0);

    const pixel_bgr_u16 white16{65535, 65535, 65535};
    pixel_y_u8 luma16{};
    convert_line(&white16, &luma16, 1);
    EXPECT_EQ(luma16.y, 219);

    const pixel_bgr_u8 black{0, 0, 0};
    pixel_y_f32 studio{};
    convert_line(&black, &studio, 1);
    EXPECT_FLOAT_EQ(studio.y, 16.0f / 255.0f);
}

TEST(ConvertLinePixel, YcbcrBytes444)
{
    const pixel_bgr_u8 colours[2] = {{0, 0, 255}, {255, 255, 255}};
    pixel_crcby_u8 ycc[2];
    convert_line(colours, ycc, 2);
    EXPECT_EQ((std::array<int, 3>{ycc[0].cr, ycc[0].cb, ycc[0].y}), (std::array<int, 3>{240, 90, 82}));
    EXPECT_EQ((std::array<int, 3>{ycc[1].cr, ycc[1].cb, ycc[1].y}), (std::array<int, 3>{128, 128, 235}));

    // Alpha is carried over and does not scale the colours: white with alpha 17 stays 255.
    const pixel_crcbya_u8 back_in[2] = {{128, 128, 235, 17}, {128, 128, 16, 99}};
    pixel_bgra_u8 back[2];
    convert_line(back_in, back, 2);
    EXPECT_EQ((std::array<int, 4>{back[0].b, back[0].g, back[0].r, back[0].a}), (std::array<int, 4>{255, 255, 255, 17}));
    EXPECT_EQ((std::array<int, 4>{back[1].b, back[1].g, back[1].r, back[1].a}), (std::array<int, 4>{0, 0, 0, 99}));

    const pixel_bgra_u8 red_alpha{0, 0, 255, 40};
    pixel_ycbcra_u8 yca{};
    convert_line(&red_alpha, &yca, 1);
    EXPECT_EQ((std::array<int, 4>{yca.y, yca.cb, yca.cr, yca.a}), (std::array<int, 4>{82, 90, 240, 40}));
}

TEST(ConvertLinePixel, CountOfZeroOrLessWritesNothing)
{
    const pixel_bgr_u8 in[1] = {{1, 2, 3}};
    pixel_bgra_u8 out[1] = {{9, 9, 9, 9}};
    convert_line(in, out, 0);
    convert_line(in, out, -5);
    EXPECT_EQ(out[0].b, 9);
    const float f[1] = {0.5f};
    short s[1] = {-7};
    convert_line(f, s, -1);
    EXPECT_EQ(s[0], -7);
}

}  // namespace
}  // namespace Kelvo::Bitmaps
