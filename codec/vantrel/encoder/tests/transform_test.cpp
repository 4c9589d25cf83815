/*
 * Tests the forward transform and the quantising step that follows it, first chained and then
 * apart. The chained tests use hand-sized blocks with known answers, and the apart tests compare
 * against a floating-point sum, a reference transform or the one-value quantiser. The DC offset of
 * 1024 belongs to the quantising step, so it shows in chained results and not in bare transform
 * output. Random inputs come from fixed seeds, so a failing trial number can be reproduced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "codec/vantrel/encoder/forward_dct.h"
#include "codec/vantrel/encoder/quantiser.h"

namespace vantrel {
namespace {

using block = std::array<std::int16_t, 64>;

// A multiplier m scales by m / 32768 with rounding, so 32767 is the nearest to one that fits. It
// returns 2040 unchanged, but at the far end -32768 becomes -32767.
block pass_through() {
    block m;
    m.fill(32767);
    return m;
}

// Takes the block by value because both steps work in place, so the caller's input survives.
block transformed(block b, const block& matrix = pass_through()) {
    forward_dct(b.data());
    quantise_coefficients(b.data(), matrix.data());
    return b;
}

TEST(ForwardDct, FlatBlocksGiveOnlyTheDc) {
    // 128 is the level that lands on zero (8 x 128 - 1024); 0 and 255 give the ends, -1024 and
    // 1016.
    for (int s : {0, 1, 127, 128, 200, 255}) {
        block b;
        b.fill(static_cast<std::int16_t>(s));
        const block q = transformed(b);
        EXPECT_EQ(q[0], 8 * s - 1024) << s;
        for (int i = 1; i < 64; ++i) EXPECT_EQ(q[i], 0) << s << " at " << i;
    }
}

TEST(ForwardDct, EdgeBlockAndItsTransposeGiveTheWorkedRow) {
    // The mean is 127.5, so DC is 8 x 127.5 - 1024 = -4. The edge is antisymmetric about that
    // mean, which leaves the other even entries at zero.
    const std::array<int, 8> row0 = {-4, -924, 0, 325, 0, -217, 0, 184};
    block vertical_edge, horizontal_edge;
    for (int i = 0; i < 64; ++i) {
        vertical_edge[i] = (i % 8) >= 4 ? 255 : 0;
        horizontal_edge[i] = (i / 8) >= 4 ? 255 : 0;
    }
    const block a = transformed(vertical_edge), b = transformed(horizontal_edge);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            EXPECT_EQ(a[8 * v + u], v == 0 ? row0[u] : 0) << v << "," << u;
            EXPECT_EQ(b[8 * v + u], u == 0 ? row0[v] : 0) << v << "," << u;
        }
}

TEST(ForwardDct, ImpulseGivesTheWorkedTable) {
    // DC is 255 / 8 = 31.875, rounded to 32, less 1024. The entries beside and below it are 44 and
    // 45 though both are 44.2 exactly: the table pins the integer passes' own rounding, so a
    // mathematically equal rewrite can fail here.
    const int expected[8][8] = {
        {-992, 44, 42, 37, 32, 25, 17, 9}, {45, 61, 58, 52, 44, 35, 24, 12}, {42, 58, 54, 49, 42, 33, 23, 11},
        {37, 52, 49, 44, 37, 29, 20, 10},  {32, 44, 42, 37, 32, 25, 17, 9},  {25, 35, 33, 29, 25, 20, 14, 7},
        {17, 24, 23, 20, 17, 14, 9, 5},    {9, 12, 11, 10, 9, 7, 5, 2}};
    block b{};
    b[0] = 255;
    const block q = transformed(b);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) EXPECT_EQ(q[8 * v + u], expected[v][u]) << v << "," << u;
}

TEST(ForwardDct, StaysWithinTwoOfTheExactTransform) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        block b;
        // Noise, and smooth ramps where rounding of every pass adds up.
        for (int i = 0; i < 64; ++i)
            b[i] = static_cast<std::int16_t>(trial % 2 ? rng() % 256 : std::min(255, (i % 8) * 30 + (i / 8) * 5));
        block f = b;
        // Called without the quantising step, so no 1024 is taken from DC and the plain sum below
        // applies.
        forward_dct(f.data());
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += b[8 * y + x] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
                // With this scale a flat block of s has DC 0.25 x 0.5 x 64 x s = 8s.
                const double exact = 0.25 * (u == 0 ? M_SQRT1_2 : 1) * (v == 0 ? M_SQRT1_2 : 1) * sum;
                ASSERT_NEAR(f[8 * v + u], exact, 2.0) << trial << ": " << v << "," << u;
            }
    }
}

TEST(ForwardDct, RowFormEqualsTheReferenceForEveryInput) {
    // Full 16-bit inputs reach the saturating and wrapping corners that
    // samples never reach; both forms must still agree to the bit.
    std::mt19937 rng(43);
    for (int trial = 0; trial < 20000; ++trial) {
        block b;
        // The kinds are 8-bit samples, the full 16-bit range, only the two extremes, and a signed
        // 12-bit range.
        const int kind = trial % 4;
        for (auto& v : b)
            v = static_cast<std::int16_t>(kind == 0   ? rng() % 256
                                          : kind == 1 ? static_cast<int>(rng() % 65536) - 32768
                                          : kind == 2 ? (rng() % 2 ? 32767 : -32768)
                                                      : static_cast<int>(rng() % 4096) - 2048);
        block fast = b, reference = b;
        forward_dct(fast.data());
        forward_dct_reference(reference.data());
        ASSERT_EQ(fast, reference) << "trial " << trial;
    }
}

TEST(Quantiser, RoundsHalvesUpAndNeverEnlarges) {
    // Halves go towards plus infinity: 101 x 16384 / 32768 is 50.5 and gives 51, while -50.5 gives
    // -50.
    const struct {
        int x, m, q;
    } cases[] = {{101, 16384, 51},  {-101, 16384, -50}, {100, 0, 0},       {-2048, 0, 0},   {16383, 32767, 16383},
                 {-16383, 32767, -16383}, {2040, 32767, 2040}, {7, 4096, 1}, {-32768, 32767, -32767}, {3, 8192, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(quantise_value(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.m)), c.q)
            << c.x << " x " << c.m;

    // The fused step takes the offset after quantising: a DC entry of 16384
    // halves the transform's DC first.
    block matrix = pass_through();
    matrix[0] = 16384;
    block b{};
    // 2041 halves to 1020.5, rounds to 1021 and ends at -3; subtracting 1024 first would give 509.
    b[0] = 2041;
    quantise_coefficients(b.data(), matrix.data());
    EXPECT_EQ(b[0], 1021 - 1024);
    b = {};
    // Quantises to -32767, and the offset would then pass the 16-bit minimum.
    b[0] = -32768;
    quantise_coefficients(b.data(), pass_through().data());
    EXPECT_EQ(b[0], -32768);  // saturates

    // Every value of the row form equals the formula.
    std::mt19937 rng(47);
    for (int trial = 0; trial < 2000; ++trial) {
        block x, m;
        for (auto& v : x) v = static_cast<std::int16_t>(static_cast<int>(rng() % 65536) - 32768);
        // Multipliers stay within 0 to 32767, never negative.
        for (auto& v : m) v = static_cast<std::int16_t>(rng() % 32768);
        block q = x;
        quantise_coefficients(q.data(), m.data());
        for (int i = 1; i < 64; ++i) ASSERT_EQ(q[i], quantise_value(x[i], m[i]));
        // DC is checked apart because it alone carries the offset; subtracting can only overrun
        // the lower limit.
        ASSERT_EQ(q[0], std::max(-32768, quantise_value(x[0], m[0]) - 1024));
    }
}

TEST(Quantiser, VariantsCodeStoreAndDifferenceTheReference) {
    const block matrix = pass_through();
    // Room for three records of 64, filled with 77 so that a stray write shows.
    std::vector<std::int16_t> area(3 * 64, 77);
    block input{};
    input[0] = 1024 + 40;
    input[9] = -30;

    block plain = input;
    std::int16_t* cursor = area.data();
    // The cursor is passed by reference and moves on one record even though this variant stores
    // nothing.
    quantise_block(plain.data(), matrix.data(), cursor);
    EXPECT_EQ(cursor, area.data() + 64);
    EXPECT_EQ(plain[0], 40);
    EXPECT_EQ(plain[9], -30);
    EXPECT_EQ(area[0], 77);  // untouched

    block stored = input;
    // Writes the quantised block, offset included, into the second record and moves the cursor to
    // the third.
    quantise_block_store(stored.data(), matrix.data(), cursor);
    EXPECT_EQ(stored, plain);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), area.begin() + 64));

    // The same block against the record just stored differs in nothing.
    cursor -= 64;
    block delta = input;
    // Subtracts the record at the cursor from the quantised block. Both sides hold DC after the
    // offset, so it cancels too.
    quantise_block_delta(delta.data(), matrix.data(), cursor);
    EXPECT_EQ(cursor, area.data() + 128);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(delta[i], 0) << i;

    block flat{};
    // 1024 is the DC of a flat block of 128, which the offset brings to zero.
    flat[0] = 1024;
    quantise_block(flat.data(), matrix.data(), cursor);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(flat[i], 0);
}

}  // namespace
}  // namespace vantrel
