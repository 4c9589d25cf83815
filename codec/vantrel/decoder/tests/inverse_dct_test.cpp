// The inverse DCT's worked values in both block forms, its closeness to a
// plain floating-point transform, and the DC-only fills.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "codec/vantrel/decoder/inverse_dct.h"

namespace vantrel {
namespace {

using block64 = std::array<std::int16_t, 64>;

// Entry 0 scales the DC and the other 63 share one multiplier, so a test can change the DC
// precision apart from the AC scale.
std::array<std::int16_t, 64> matrix_of(std::int16_t dc, std::int16_t ac)
{
    std::array<std::int16_t, 64> m;
    m.fill(ac);
    m[0] = dc;
    return m;
}

// The 8-bit form packs its samples as bytes inside the block's own 16-bit storage, so they are
// read through a byte pointer at the offset u8_form_offset gives.
std::uint8_t u8_at(const block64& b, unsigned y, unsigned x)
{
    return reinterpret_cast<const std::uint8_t*>(b.data())[u8_form_offset(y, x)];
}

// A case has at most one AC coefficient, so its samples change along one axis and eight numbers
// describe the whole block. For "horizontal", the AC 10 scales to 10 * 32 / 16 = 20 and adds about
// 3.5 in the first column to the DC's 1024 / 8 = 128, giving 131.
struct worked_case {
    const char* name;
    std::int16_t dc;
    int ac_index;  // -1: none
    std::int16_t ac;
    // 16 keeps an 11-bit DC as it is, and 128 brings an 8-bit DC to the same scale: 100 * 128 / 16
    // = 800, and 800 / 8 = 100. The wrapping cases reach a product of 32768, one more than 16 bits
    // hold, and come out as 0.
    std::int16_t dc_multiplier;
    bool varies_by_column;  // else by line
    std::array<int, 8> u8;
    std::array<int, 8> u11;
};

// Matrix entry 0 as given, 32 elsewhere.
const worked_case worked_cases[] = {
    {"dc1024", 1024, -1, 0, 16, false, {128, 128, 128, 128, 128, 128, 128, 128},
     {1028, 1028, 1028, 1027, 1027, 1028, 1028, 1028}},
    {"zero", 0, -1, 0, 16, false, {0, 0, 0, 0, 0, 0, 0, 0}, {4, 4, 4, 3, 3, 4, 4, 4}},
    {"horizontal", 1024, 1, 10, 16, true, {131, 131, 130, 129, 127, 126, 125, 125},
     {1055, 1051, 1043, 1033, 1022, 1012, 1004, 1000}},
    {"vertical", 1024, 8, 10, 16, false, {132, 131, 130, 129, 127, 126, 125, 125},
     {1056, 1051, 1043, 1033, 1022, 1012, 1004, 1000}},
    {"saturating", 2047, 1, -200, 16, true, {187, 197, 217, 242, 255, 255, 255, 255},
     {1496, 1580, 1736, 1940, 2047, 2047, 2047, 2047}},
    {"dc1020", 1020, -1, 0, 16, false, {128, 128, 128, 127, 127, 128, 128, 128},
     {1024, 1024, 1024, 1023, 1023, 1024, 1024, 1024}},
    {"dc1028", 1028, -1, 0, 16, false, {129, 129, 129, 128, 128, 129, 129, 129},
     {1032, 1032, 1032, 1031, 1031, 1032, 1032, 1032}},
    {"dc4", 4, -1, 0, 16, false, {1, 1, 1, 0, 0, 1, 1, 1}, {8, 8, 8, 7, 7, 8, 8, 8}},
    {"whole100", 100, -1, 0, 128, false, {100, 100, 100, 100, 100, 100, 100, 100},
     {804, 804, 804, 803, 803, 804, 804, 804}},
    {"whole255", 255, -1, 0, 128, false, {255, 255, 255, 255, 255, 255, 255, 255},
     {2044, 2044, 2044, 2043, 2043, 2044, 2044, 2044}},
    {"whole256_wraps", 256, -1, 0, 128, false, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"negative_dc", -8, -1, 0, 16, false, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"dc2048_wraps", 2048, -1, 0, 16, false, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
};

class worked : public ::testing::TestWithParam<worked_case> {};

// Runs the reference and the dispatched-by-name vector forms on equal input; once they agree,
// checking the reference's samples covers both.
TEST_P(worked, both_forms_give_the_worked_samples)
{
    const worked_case& c = GetParam();
    block64 in{};
    in[0] = c.dc;
    if (c.ac_index >= 0) in[c.ac_index] = c.ac;
    const auto m = matrix_of(c.dc_multiplier, 32);
    // The transforms work in place, so each needs its own copy of the input.
    block64 u8 = in, u11 = in;
    dequant_idct_reference_u8(u8.data(), m.data());
    dequant_idct_reference_u11(u11.data(), m.data());
    block64 v8 = in, v11 = in;
    dequant_idct_u8(v8.data(), m.data());
    dequant_idct_u11(v11.data(), m.data());
    EXPECT_EQ(u8, v8);
    EXPECT_EQ(u11, v11);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x) {
            const unsigned i = c.varies_by_column ? x : y;
            EXPECT_EQ(u8_at(u8, y, x), c.u8[i]) << y << "," << x;
            EXPECT_EQ(u11[8 * y + x], c.u11[i]) << y << "," << x;
        }
}

// The case names become test names, so they must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(idct, worked, ::testing::ValuesIn(worked_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A quarter is 32 bytes, the room of two lines of 16-bit coefficients. The 8-bit result fills its
// first 16 bytes with two lines of samples, and the other 16 must keep the input coefficients, for
// the transform and for the DC fill alike.
TEST(inverse_dct, eight_bit_form_leaves_the_second_half_of_each_quarter)
{
    block64 b{};
    for (int i = 0; i < 64; ++i) b[i] = std::int16_t((i * 37) % 23 - 11);
    b[0] = 900;
    const block64 before = b;
    const auto m = matrix_of(16, 16);
    dequant_idct_u8(b.data(), m.data());
    const auto* after = reinterpret_cast<const std::uint8_t*>(b.data());
    const auto* orig = reinterpret_cast<const std::uint8_t*>(before.data());
    for (int q = 0; q < 4; ++q) EXPECT_EQ(0, std::memcmp(after + 32 * q + 16, orig + 32 * q + 16, 16)) << q;

    // Starts from the untouched input again; the fill value is 900 / 8 = 112.5, cut down to 112.
    block64 f = before;
    kernel_context k{};
    row_context row(k);
    dc_fill_block_u8_dc11(row, f.data());
    const auto* filled = reinterpret_cast<const std::uint8_t*>(f.data());
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(0, std::memcmp(filled + 32 * q + 16, orig + 32 * q + 16, 16)) << q;
        for (int x = 0; x < 16; ++x) EXPECT_EQ(filled[32 * q + x], 112);
    }
}

// The textbook transform of the dequantised coefficients: x / 8 per sample.
double reference_sample(const block64& x, int y, int col)
{
    // With a DC alone the sum is x[0] * sqrt(0.5) * sqrt(0.5), so dividing by 4 gives x[0] / 8:
    // 1024 becomes 128.
    double sum = 0;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
            sum += cu * cv * x[8 * v + u] * std::cos((2 * col + 1) * u * M_PI / 16) *
                   std::cos((2 * y + 1) * v * M_PI / 16);
        }
    return sum / 4;
}

TEST(inverse_dct, agrees_with_the_floating_point_transform)
{
    std::mt19937 rng(7);
    const auto m = matrix_of(16, 16);  // dequantisation then leaves the coefficients as they are
    int worst_u8 = 0, worst_u11 = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        block64 in{};
        // Keeps the block's mean between 25 and 225, so many samples stay off the clamps, where
        // errors would be hidden.
        in[0] = std::int16_t(std::uniform_int_distribution<int>(200, 1800)(rng));
        const int count = std::uniform_int_distribution<int>(0, 20)(rng);
        for (int i = 0; i < count; ++i)
            in[std::uniform_int_distribution<int>(1, 63)(rng)] = std::int16_t(std::uniform_int_distribution<int>(-60, 60)(rng));
        block64 u8 = in, u11 = in;
        dequant_idct_u8(u8.data(), m.data());
        dequant_idct_u11(u11.data(), m.data());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const double f = reference_sample(in, y, x);
                const int want8 = std::clamp(int(std::lround(f)), 0, 255);
                // The 11-bit form holds eight times the 8-bit sample, so the scaling comes before
                // the rounding and the clamp is at 2047.
                const int want11 = std::clamp(int(std::lround(8 * f)), 0, 2047);
                worst_u8 = std::max(worst_u8, std::abs(u8_at(u8, y, x) - want8));
                worst_u11 = std::max(worst_u11, std::abs(u11[8 * y + x] - want11));
            }
    }
    // One step of the 8-bit form; the 11-bit form keeps three more bits, and
    // the rounding terms of rows 1 and 2 move it by up to a few eighths.
    EXPECT_LE(worst_u8, 1);
    EXPECT_LE(worst_u11, 4);
}

// A pair of transforms for one instruction set, held to the reference forms exactly and not within
// a tolerance.
struct vector_form {
    const char* name;
    void (*u8)(std::int16_t*, const std::int16_t*);
    void (*u11)(std::int16_t*, const std::int16_t*);
    bool needs_avx2;
};

const vector_form vector_forms[] = {
    {"sse", dequant_idct_u8, dequant_idct_u11, false},
    {"avx2", dequant_idct_u8_avx2, dequant_idct_u11_avx2, true},
};

class vector_forms_test : public ::testing::TestWithParam<vector_form> {};

TEST_P(vector_forms_test, equal_the_plain_form_bit_for_bit)
{
    const vector_form& f = GetParam();
    // The check must come before the first call, because AVX2 instructions fault on a processor
    // without them.
    if (f.needs_avx2 && !has_avx2_transforms()) GTEST_SKIP() << "no AVX2 on this processor";
    // Ordinary blocks, blocks that wrap in the dequantisation and saturate in
    // both passes, and blocks of the extremes alone.
    const std::int16_t extremes[] = {-32768, -32767, -2048, -1, 0, 1, 2047, 32767};
    std::mt19937 rng(99);
    for (int trial = 0; trial < 30000; ++trial) {
        block64 in;
        std::array<std::int16_t, 64> m;
        const int kind = trial % 3;
        for (int i = 0; i < 64; ++i) {
            if (kind == 0) {
                // The second factor is 0 or 1 and leaves about a quarter of the coefficients, as
                // in a sparse block.
                in[i] = std::int16_t(std::uniform_int_distribution<int>(-300, 300)(rng) * (rng() % 4 == 0));
                m[i] = std::int16_t(8 + rng() % 120);
            } else if (kind == 1) {
                // Keeps the low 16 bits of the draw, so coefficients and multipliers span the full
                // signed range and their products often overflow.
                in[i] = std::int16_t(rng());
                m[i] = std::int16_t(rng());
            } else {
                in[i] = extremes[rng() % 8];
                m[i] = extremes[rng() % 8];
            }
        }
        // Gives the ordinary blocks a DC in the 11-bit range 0 to 2047.
        if (kind == 0) in[0] = std::int16_t(rng() % 2048);
        // The 8-bit form must leave the second half of each quarter alone.
        block64 a = in, b = in, c = in, d = in;
        f.u8(a.data(), m.data());
        dequant_idct_reference_u8(b.data(), m.data());
        // Compares the full storage, including the bytes the 8-bit form does not write, so a stray
        // store there fails too.
        ASSERT_EQ(a, b) << f.name << " trial " << trial;
        f.u11(c.data(), m.data());
        dequant_idct_reference_u11(d.data(), m.data());
        ASSERT_EQ(c, d) << f.name << " trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(idct, vector_forms_test, ::testing::ValuesIn(vector_forms),
                         [](const auto& info) { return std::string(info.param.name); });

// Expected result of one DC fill; u11 tells the test whether to read the block as 16-bit samples
// or as packed bytes.
struct fill_case {
    const char* kernel;
    block_kernel fill;
    bool u11;
    std::int16_t dc;
    int value;
};

// The dc11 fill to 8 bits divides by 8 and clamps: 1023 gives 127 and 2048 gives 255. The dc8 fill
// to 11 bits multiplies by 8: 256 would give 2048 and is held at 2047, while 4096 gives 32768,
// which wraps negative and ends as 0. The dc11 fill to 11 bits stores its value unclamped, so -1
// stays -1.
const fill_case fill_cases[] = {
    {"u8_dc11", dc_fill_block_u8_dc11, false, 7, 0},       {"u8_dc11", dc_fill_block_u8_dc11, false, 8, 1},
    {"u8_dc11", dc_fill_block_u8_dc11, false, 1023, 127},  {"u8_dc11", dc_fill_block_u8_dc11, false, 1024, 128},
    {"u8_dc11", dc_fill_block_u8_dc11, false, 2047, 255},  {"u8_dc11", dc_fill_block_u8_dc11, false, 2048, 255},
    {"u8_dc11", dc_fill_block_u8_dc11, false, -8, 0},      {"u8_dc8", dc_fill_block_u8_dc8, false, 200, 200},
    {"u8_dc8", dc_fill_block_u8_dc8, false, 300, 255},     {"u8_dc8", dc_fill_block_u8_dc8, false, -5, 0},
    {"u11_dc8", dc_fill_block_u11_dc8, true, 1, 8},        {"u11_dc8", dc_fill_block_u11_dc8, true, 255, 2040},
    {"u11_dc8", dc_fill_block_u11_dc8, true, 256, 2047},   {"u11_dc8", dc_fill_block_u11_dc8, true, -1, 0},
    {"u11_dc8", dc_fill_block_u11_dc8, true, 4096, 0},     {"u11_dc11", dc_fill_block_u11_dc11, true, 1024, 1024},
    {"u11_dc11", dc_fill_block_u11_dc11, true, 2049, 2049}, {"u11_dc11", dc_fill_block_u11_dc11, true, -1, -1},
};

TEST(dc_fill, every_sample_takes_the_value_of_the_dc)
{
    kernel_context k{};
    row_context row(k);
    for (const fill_case& c : fill_cases) {
        block64 b;
        // The filler byte 0x5A is 90, which no case expects, so a sample the fill skips is
        // noticed.
        b.fill(0x5A5A);
        b[0] = c.dc;
        c.fill(row, b.data());
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 8; ++x) {
                const int got = c.u11 ? b[8 * y + x] : u8_at(b, y, x);
                ASSERT_EQ(got, c.value) << c.kernel << " dc " << c.dc;
            }
    }
}

}  // namespace
}  // namespace vantrel
