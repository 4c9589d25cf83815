/*
 * Checks the reference set of forward DCT kernels, and the function that picks one of them,
 * against values worked out by hand and against the portable transform. Each fixture test hands 64
 * samples to a kernel, which writes coefficients in scan order and returns a map with one bit for
 * each zero coefficient. The kernels that keep references also go through a buffer by way of a
 * cursor in the context, so the order of runs within one test matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/encoder/forward_dct.h"
#include "codec/vantrel/fast_encoder/fdct_kernels.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {
namespace {

using block = std::array<std::int16_t, 64>;

// The context lives through all the runs of one test, so quantiser, cursor, room and status carry
// over from run to run unless the test sets them again.
struct fdct_fixture : testing::Test {
    std::unique_ptr<kernel_context> k = std::make_unique<kernel_context>();
    alignas(16) std::array<block, 3> reference{};

    fdct_fixture()
    {
        // The expected values fit a quantiser scale of 32768: 1024 * 32767 / 32768 is 1023.97 and
        // rounds back to 1024, so this fill leaves the small test values unchanged.
        k->quant.fill(32767);
        k->coef_ref = reinterpret_cast<std::uint8_t*>(reference.data());
        k->coef_ref_bytes = sizeof reference;
    }

    struct result {
        block out;
        std::uint64_t zeros;
    };
    result run(fdct_kernel kernel, const block& rows)
    {
        alignas(16) block out;
        const std::uint64_t zeros = kernel(*k, rows.data(), out.data());
        return {out, zeros};
    }
};

block filled(int v)
{
    block b;
    b.fill(static_cast<std::int16_t>(v));
    return b;
}

block cosine(bool vertical)
{
    block b;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            b[static_cast<std::size_t>(8 * y + x)] =
                static_cast<std::int16_t>(std::lround(500 * std::cos((2 * (vertical ? y : x) + 1) * M_PI / 16)));
    return b;
}

// Only the given scan positions hold nonzero values, and the map says so.
void expect_only(const fdct_fixture::result& r, std::initializer_list<std::pair<int, int>> nonzero)
{
    block want{};
    std::uint64_t zeros = ~std::uint64_t{0};
    for (auto [position, value] : nonzero) {
        want[static_cast<std::size_t>(position)] = static_cast<std::int16_t>(value);
        // Bits are numbered by scan position: a lone value at position 2 clears bit 2 and leaves
        // the other 63 set.
        zeros &= ~(std::uint64_t{1} << position);
    }
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.zeros, zeros);
}

TEST_F(fdct_fixture, FlatAndSaturatedBlocks)
{
    const fdct_kernel plain = fdct_kernels_reference.plain;
    expect_only(run(plain, filled(0)), {});
    expect_only(run(plain, filled(1024)), {{0, 1024}});
    expect_only(run(plain, filled(2047)), {{0, 2047}});
    expect_only(run(plain, filled(4095)), {{0, 2047}});  // the horizontal pass saturates
    expect_only(run(plain, filled(-2048)), {{0, -2048}});
    k->quant[0] = 4096;  // DC in whole 8-bit levels
    expect_only(run(plain, filled(1024)), {{0, 128}});
}

TEST_F(fdct_fixture, OneSampleAndCosinePatterns)
{
    const fdct_kernel plain = fdct_kernels_reference.plain;
    // The DC of a lone sample is (sample + 24) >> 6: 39 gives 63 >> 6 = 0 and 40 gives 1, while
    // -25 gives -1 >> 6 = -1 because the shift rounds down.
    for (auto [sample, dc] : {std::pair{39, 0}, {40, 1}, {-24, 0}, {-25, -1}}) {
        block b{};
        b[0] = static_cast<std::int16_t>(sample);
        EXPECT_EQ(run(plain, b).out[0], dc) << sample;
    }
    // The exact value both ways is 500 / sqrt(2) = 353.55; the horizontal pattern comes out
    // rounded up and the vertical one a step lower.
    expect_only(run(plain, cosine(false)), {{1, 354}});
    expect_only(run(plain, cosine(true)), {{2, 353}});
}

TEST_F(fdct_fixture, ReferenceKeepingAndDeltas)
{
    reference[0].fill(77);  // whatever it held before
    expect_only(run(fdct_kernels_reference.keep_ref, cosine(true)), {{2, 353}});
    // The record is kept in row order and the output in scan order: row 1, column 0 is index 8
    // here but position 2 there.
    block want{};
    want[8] = 353;
    EXPECT_EQ(reference[0], want);
    EXPECT_EQ(k->coef_ref, reinterpret_cast<std::uint8_t*>(&reference[1]));

    reference[1] = {};
    reference[1][8] = 100;
    reference[1][5] = -3;
    // Index 8 gives 353 - 100 = 253 at position 2, and index 5 gives 0 - (-3) = 3 at position 15.
    expect_only(run(fdct_kernels_reference.ref_delta, cosine(true)), {{2, 253}, {15, 3}});
    EXPECT_EQ(reference[1], want);  // the coefficients, never the differences

    // Again against the refreshed block: nothing left to code.
    k->coef_ref = reinterpret_cast<std::uint8_t*>(&reference[1]);
    // Cursor and room go back together: from the second block there is room for two records, and
    // the two runs that follow use it up, hence the 0 below.
    k->coef_ref_bytes = 2 * sizeof(block);
    expect_only(run(fdct_kernels_reference.ref_delta, cosine(true)), {});

    reference[2] = {};
    reference[2][0] = -32768;
    expect_only(run(fdct_kernels_reference.ref_delta, filled(2047)), {{0, 32767}});  // saturated difference
    EXPECT_EQ(k->coef_ref_bytes, 0u);
    EXPECT_EQ(k->coder_status, 0);
}

TEST_F(fdct_fixture, AFullReferenceBufferIsNeverPassed)
{
    // At 126 bytes the room is one coefficient short of a record. Both kernels must then code the
    // block as the plain one does, report the status and leave buffer and cursor alone.
    k->coef_ref_bytes = sizeof(block) - 2;
    reference[0].fill(5);
    const block before = reference[0];
    const fdct_kernel kernels[] = {fdct_kernels_reference.keep_ref, fdct_kernels_reference.ref_delta};
    for (fdct_kernel kernel : kernels) {
        // Cleared for each kernel, so that the second cannot pass on the status the first one set.
        k->coder_status = 0;
        expect_only(run(kernel, filled(1024)), {{0, 1024}});
        EXPECT_EQ(k->coder_status, e_status_reference);
    }
    EXPECT_EQ(reference[0], before);
    EXPECT_EQ(k->coef_ref, reinterpret_cast<std::uint8_t*>(reference.data()));
}

// The kernels' transform and the portable coder's are two computations of
// the same DCT: on samples 8p and p they agree at even vertical frequencies
// and are at most one apart at odd ones; the DC is the rounded block mean.
TEST_F(fdct_fixture, AgreesWithThePortableTransformOnRandomBlocks)
{
    std::mt19937 random(28);
    int differences = 0;
    for (int n = 0; n < 2000; ++n) {
        block levels, rows;
        int sum = 0;
        const int spread = n % 3 == 0 ? 4 : 256;  // smooth blocks as well as noise
        // Keeps levels within 0 to 255: a spread of 4 allows a base up to 252, and a spread of 256
        // allows only 0.
        const int base = static_cast<int>(random() % static_cast<unsigned>(257 - spread));
        for (std::size_t i = 0; i < 64; ++i) {
            levels[i] = static_cast<std::int16_t>(base + static_cast<int>(random() % static_cast<unsigned>(spread)));
            rows[i] = static_cast<std::int16_t>(8 * levels[i]);
            sum += rows[i];
        }
        const result r = run(fdct_kernels_reference.plain, rows);
        // A mean of exactly one half goes down: a sum of 32 gives 56 >> 6 = 0, and 40 gives 1.
        ASSERT_EQ(r.out[0], (sum + 24) >> 6);
        block natural{};
        for (int i = 0; i < 64; ++i) natural[zigzag_order[static_cast<std::size_t>(i)]] = r.out[static_cast<std::size_t>(i)];
        forward_dct_reference(levels.data());
        for (int i = 0; i < 64; ++i) {
            const int d = natural[static_cast<std::size_t>(i)] - levels[static_cast<std::size_t>(i)];
            if ((i / 8) % 2 == 0) ASSERT_EQ(d, 0) << n << " at " << i;
            else ASSERT_LE(std::abs(d), 1) << n << " at " << i;
            differences += d != 0;
        }
    }
    EXPECT_GT(differences, 0);  // the two are really computed apart
}

// Each step adds one field to the same context, so the checks also show precedence: the skip
// syntax wins over both reference settings, even with a buffer present.
TEST(FdctKernelChoice, PlainUnlessReferencesAreKept)
{
    auto k = std::make_unique<kernel_context>();
    alignas(16) block reference{};
    const fdct_kernel_set& set = fdct_kernels_reference;
    EXPECT_EQ(choose_fdct_kernel(set, *k), set.plain);
    k->keep_reference = 1;
    EXPECT_EQ(choose_fdct_kernel(set, *k), set.plain);  // no buffer
    k->coef_ref = reinterpret_cast<std::uint8_t*>(reference.data());
    EXPECT_EQ(choose_fdct_kernel(set, *k), set.keep_ref);
    k->code_delta = 1;
    EXPECT_EQ(choose_fdct_kernel(set, *k), set.ref_delta);
    k->mb_skip_syntax = 1;
    EXPECT_EQ(choose_fdct_kernel(set, *k), set.plain);
}

}  // namespace
}  // namespace vantrel
