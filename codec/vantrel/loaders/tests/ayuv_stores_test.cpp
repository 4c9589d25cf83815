/*
 * Checks the AYUV stores against the AYUV loaders and against hand-filled block areas. Loaded
 * samples are 16-bit, while the stores read a packed byte form, so pack() stands between the two
 * in the tests that need real sample values. The tests cover the round trip, the bytes outside a
 * partial store's rectangle, and independence from the scratch lines. The partial stores of all
 * six chroma and alpha combinations run through one table.
 */
#include "codec/vantrel/loaders/ayuv_stores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/macroblock_loaders.h"

namespace vantrel {
namespace {

using store_fn = void (*)(const std::int16_t*, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t);

// The function takes the blocks, the output, its stride, then width before rows.
struct store_case {
    coded_chroma chroma;
    alpha_form alpha;
    store_fn part;
};
const store_case all_stores[] = {
    {coded_chroma::c420, alpha_form::rows, store_mb_part_ayuv_420},
    {coded_chroma::c420, alpha_form::blocks, store_mb_part_ayuv_420_alphaalt},
    {coded_chroma::c422, alpha_form::rows, store_mb_part_ayuv_422},
    {coded_chroma::c422, alpha_form::blocks, store_mb_part_ayuv_422_alphaalt},
    {coded_chroma::c444, alpha_form::rows, store_mb_part_ayuv_444},
    {coded_chroma::c444, alpha_form::blocks, store_mb_part_ayuv_444_alphaalt},
};

// The packed form of a block area of samples 0 to 255, as the inverse
// transform leaves it: line 2k of a block holds rows 2k and 2k + 1, the odd
// lines hold `scratch`. Alpha rows (the first 256 bytes of blocks 12-13) stay.
void pack(std::int16_t* blocks, alpha_form alpha, std::uint8_t scratch) {
    // Packing happens in place and the byte lines overlap samples not yet read, so the source has
    // to be a copy.
    std::int16_t copy[block_area_samples];
    std::memcpy(copy, blocks, sizeof copy);
    auto* bytes = reinterpret_cast<std::uint8_t*>(blocks);
    // With alpha rows, blocks 12 and up already hold bytes and must not be packed again; with
    // alpha blocks, all 16 blocks hold samples.
    const int last = alpha == alpha_form::rows ? 12 : 16;
    for (int b = 0; b < last; ++b)
        for (int line = 0; line < 8; ++line)
            for (int i = 0; i < 16; ++i) {
                const int row = line + (i >= 8 ? 1 : 0);
                // A block is 64 samples of two bytes, hence the step of 128 bytes; a line is 16
                // bytes.
                bytes[128 * b + 16 * line + i] =
                    (line & 1) ? scratch : std::uint8_t(copy[64 * b + 8 * row + (i & 7)]);
            }
}

// AYUV loaded into a block area and stored back: every sample of the coded
// form returns to its pixel; chroma dropped by subsampling returns as the
// kept sample of its square or pair.
TEST(AyuvStores, LoadThenStoreGivesThePictureBack) {
    // The fixed seed makes every run use the same picture.
    std::mt19937 rng(5);
    std::vector<std::uint8_t> picture(64 * 16);
    for (auto& v : picture) v = std::uint8_t(rng());
    for (const store_case& c : all_stores) {
        std::int16_t blocks[block_area_samples] = {};
        // AYUV carries chroma and alpha inside its single plane, so plane2 and alpha may be null.
        // The stride of 64 is 16 pixels of 4 bytes.
        loaders_for(loader_format::ayuv, c.chroma, c.alpha).full(blocks, picture.data(), nullptr, nullptr, 64, 0, 16);
        pack(blocks, c.alpha, 0xEE);
        std::vector<std::uint8_t> out(64 * 16, 0);
        c.part(blocks, out.data(), 64, 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint8_t* got = &out[64 * y + 4 * x];
                const std::uint8_t* px = &picture[64 * y + 4 * x];
                // The 4:2:0 loader takes chroma from the even row alone, without averaging, so
                // exact equality can be expected: pixel (5, 7) returns the chroma of pixel (4, 6).
                const int cy = c.chroma == coded_chroma::c420 ? y & ~1 : y;
                const int cx = c.chroma == coded_chroma::c444 ? x : x & ~1;
                const std::uint8_t* cpx = &picture[64 * cy + 4 * cx];
                ASSERT_EQ(got[0], px[0]) << "alpha at " << y << "," << x;
                ASSERT_EQ(got[1], px[1]) << "Y at " << y << "," << x;
                ASSERT_EQ(got[2], cpx[2]) << "Cb at " << y << "," << x << " chroma " << int(c.chroma);
                ASSERT_EQ(got[3], cpx[3]) << "Cr at " << y << "," << x << " chroma " << int(c.chroma);
            }
    }
    // The full stores write what the partial ones write at 16 x 16.
    std::int16_t blocks[block_area_samples];
    // These are arbitrary 16-bit values, not packed samples; that is enough here, as just the
    // agreement of two stores on the same input is compared.
    for (auto& v : blocks) v = std::int16_t(rng());
    for (alpha_form a : {alpha_form::rows, alpha_form::blocks}) {
        std::vector<std::uint8_t> full(64 * 16), part(64 * 16);
        (a == alpha_form::rows ? store_mb_ayuv_420 : store_mb_ayuv_420_alphaalt)(blocks, full.data(), 64);
        (a == alpha_form::rows ? store_mb_part_ayuv_420 : store_mb_part_ayuv_420_alphaalt)(blocks, part.data(), 64,
                                                                                           16, 16);
        EXPECT_EQ(full, part);
    }
}

// The buffer is larger than a macroblock on two sides: 80 bytes per row leave 16 past the
// sixteenth pixel, and a seventeenth row lies below.
TEST(AyuvStores, PartialStoresWriteOnlyTheirRowsAndColumns) {
    std::int16_t blocks[block_area_samples];
    for (int i = 0; i < block_area_samples; ++i) blocks[i] = std::int16_t(i * 7);
    for (const store_case& c : all_stores) {
        // Row counts of 0 and -1 leave no byte inside, so the whole buffer must stay untouched.
        // For 5 x 3, bytes 0 to 19 of rows 0 to 2 may change.
        struct {
            int width, rows;
        } sizes[] = {{5, 3}, {1, 1}, {16, 0}, {7, -1}, {15, 16}};
        for (auto sz : sizes) {
            std::vector<std::uint8_t> out(80 * 17, 0xC3);
            c.part(blocks, out.data(), 80, sz.width, sz.rows);
            for (int y = 0; y < 17; ++y)
                for (int i = 0; i < 80; ++i) {
                    const bool inside = y < sz.rows && i < 4 * sz.width;
                    if (!inside) {
                        ASSERT_EQ(out[80 * y + i], 0xC3) << sz.width << "x" << sz.rows << " at " << y << "," << i;
                    }
                }
        }
    }
}

TEST(AyuvStores, ScratchLinesAreNeverRead) {
    std::mt19937 rng(9);
    for (const store_case& c : all_stores) {
        std::int16_t blocks[block_area_samples];
        // Masked to 0 to 255 because pack() keeps just the low byte of a sample.
        for (auto& v : blocks) v = std::int16_t(rng() & 0xFF);
        std::int16_t a[block_area_samples], b[block_area_samples];
        std::memcpy(a, blocks, sizeof a);
        std::memcpy(b, blocks, sizeof b);
        // The two areas now differ in nothing but the odd lines of the packed blocks, so any
        // difference in the output comes from reading one of those lines.
        pack(a, c.alpha, 0x11);
        pack(b, c.alpha, 0x99);
        std::vector<std::uint8_t> oa(64 * 16), ob(64 * 16);
        c.part(a, oa.data(), 64, 16, 16);
        c.part(b, ob.data(), 64, 16, 16);
        EXPECT_EQ(oa, ob) << int(c.chroma) << " " << int(c.alpha);
    }
    // Alpha rows holding 0, 1, ..., 15 give byte 0 of pixel (y, x) = x.
    std::int16_t blocks[block_area_samples] = {};
    // Each row holds its own column numbers, so an alpha byte taken from the wrong column shows up
    // as a wrong value.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) alpha_rows(blocks)[16 * y + x] = std::uint8_t(x);
    std::vector<std::uint8_t> out(64 * 16);
    store_mb_part_ayuv_444(blocks, out.data(), 64, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(out[64 * y + 4 * x], x);
}

}  // namespace
}  // namespace vantrel
