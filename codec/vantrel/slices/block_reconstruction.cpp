/*
 * Turns a block of quantized coefficients into 8-bit samples, in place. The three entry points
 * differ in whether they keep the coefficients in a reference record or add to one, and all end by
 * packing samples over the block. In between, coefficients are scaled and go through a fixed-point
 * inverse DCT, rows first, then columns. Its constants, shifts and saturating steps depend on each
 * other, so a change to one alters the output.
 */
#include "codec/vantrel/slices/block_reconstruction.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

std::int16_t saturate(std::int32_t v)
{
    return std::int16_t(std::clamp<std::int32_t>(v, -32768, 32767));
}
std::int16_t sat_add(std::int16_t a, std::int16_t b) { return saturate(std::int32_t(a) + b); }
std::int16_t sat_sub(std::int16_t a, std::int16_t b) { return saturate(std::int32_t(a) - b); }
// Gives a * k / 65536 rounded down: 1000 with 27146 gives 414.
std::int16_t mulhi(std::int16_t a, std::int32_t k) { return std::int16_t((std::int32_t(a) * k) >> 16); }

// The row constant sets: k4, k1, k2, k3, k5, k6, k7 for rows 0 ... 7.
struct row_constants {
    std::int32_t k4, k1, k2, k3, k5, k6, k7;
};
constexpr row_constants set04{16384, 22725, 21407, 19266, 12873, 8867, 4520};
constexpr row_constants set17{22725, 31521, 29692, 26722, 17855, 12299, 6270};
constexpr row_constants set26{21407, 29692, 27969, 25172, 16819, 11585, 5906};
constexpr row_constants set35{19266, 26722, 25172, 22654, 15137, 10426, 5315};
// Rows 1 and 7, 2 and 6, 3 and 5 share a set. The sets differ in scale, and the column pass relies
// on that scaling, so the passes can't be swapped.
constexpr const row_constants* row_sets[8] = {&set04, &set17, &set26, &set35, &set04, &set35, &set26, &set17};
// Row 0's 65536 becomes 32 after the shift by 11, half of the 64 that the column pass divides by,
// so it rounds the final samples.
constexpr std::int32_t row_rounding[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

// Even and odd inputs are summed apart, then added for output n and subtracted for 7 - n. Inputs
// of -2048 to 2047, as transform_and_pack supplies, keep the sums within 32 bits.
void horizontal(std::int16_t* x, int row)
{
    const row_constants& k = *row_sets[row];
    const std::int32_t r = row_rounding[row];
    const std::int32_t e0 = k.k4 * x[0] + k.k2 * x[2] + k.k4 * x[4] + k.k6 * x[6] + r;
    const std::int32_t e1 = k.k4 * x[0] + k.k6 * x[2] - k.k4 * x[4] - k.k2 * x[6] + r;
    const std::int32_t e2 = k.k4 * x[0] - k.k6 * x[2] - k.k4 * x[4] + k.k2 * x[6] + r;
    const std::int32_t e3 = k.k4 * x[0] - k.k2 * x[2] + k.k4 * x[4] - k.k6 * x[6] + r;
    const std::int32_t o0 = k.k1 * x[1] + k.k3 * x[3] + k.k5 * x[5] + k.k7 * x[7];
    const std::int32_t o1 = k.k3 * x[1] - k.k7 * x[3] - k.k1 * x[5] - k.k5 * x[7];
    const std::int32_t o2 = k.k5 * x[1] - k.k1 * x[3] + k.k7 * x[5] + k.k3 * x[7];
    const std::int32_t o3 = k.k7 * x[1] - k.k5 * x[3] + k.k3 * x[5] - k.k1 * x[7];
    const std::int32_t e[4] = {e0, e1, e2, e3};
    const std::int32_t o[4] = {o0, o1, o2, o3};
    for (int n = 0; n < 4; ++n) {
        x[n] = saturate((e[n] + o[n]) >> 11);
        x[7 - n] = saturate((e[n] - o[n]) >> 11);
    }
}

void vertical(std::int16_t* c)
{
    auto r = [&](int i) { return c[8 * i]; };
    const std::int16_t tp04 = sat_add(r(0), r(4)), tm04 = sat_sub(r(0), r(4));
    const std::int16_t tp26 = sat_add(r(2), mulhi(r(6), 27146)), tm26 = sat_sub(mulhi(r(2), 27146), r(6));
    const std::int16_t a0 = sat_add(tp04, tp26), a3 = sat_sub(tp04, tp26);
    const std::int16_t a1 = sat_add(tm04, tm26), a2 = sat_sub(tm04, tm26);
    const std::int16_t tp17 = sat_add(r(1), mulhi(r(7), 13036)), tm17 = sat_sub(mulhi(r(1), 13036), r(7));
    // The factor is negative, so adding the input back gives about 0.668 times it: 1000 becomes
    // -332 + 1000 = 668.
    const std::int16_t u3 = sat_add(mulhi(r(3), -21746), r(3)), u5 = sat_add(mulhi(r(5), -21746), r(5));
    const std::int16_t tm35 = sat_sub(u3, r(5)), tp35 = sat_add(u5, r(3));
    const std::int16_t b0 = sat_add(tp17, tp35), b3 = sat_sub(tm17, tm35);
    const std::int16_t t2 = sat_add(tm17, tm35), t3 = sat_sub(tp17, tp35);
    const std::int16_t m = mulhi(sat_add(t3, t2), 23170), m2 = mulhi(sat_sub(t3, t2), 23170);
    // Doubling after the multiply gives a factor of about 0.707; the halved product loses its low
    // bit first, so the results are even.
    const std::int16_t b1 = sat_add(m, m), b2 = sat_add(m2, m2);
    c[0] = std::int16_t(sat_add(a0, b0) >> 6);
    c[56] = std::int16_t(sat_sub(a0, b0) >> 6);
    c[8] = std::int16_t(sat_add(a1, b1) >> 6);
    c[48] = std::int16_t(sat_sub(a1, b1) >> 6);
    c[16] = std::int16_t(sat_add(a2, b2) >> 6);
    c[40] = std::int16_t(sat_sub(a2, b2) >> 6);
    c[24] = std::int16_t(sat_add(a3, b3) >> 6);
    c[32] = std::int16_t(sat_sub(a3, b3) >> 6);
}

std::uint8_t to_sample(std::int32_t v) { return std::uint8_t(std::clamp<std::int32_t>(v, 0, 255)); }

// Natural-order samples into the packed layout of the same 128 bytes.
void pack(std::int16_t* block, const std::int16_t* samples)
{
    std::uint8_t bytes[128] = {};
    // Rows go in pairs, each pair 32 bytes after the last: row 1 starts at byte 8, row 2 at 32,
    // row 7 at 104. The other 16 bytes of each 32 are zero.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) bytes[32 * (y / 2) + 8 * (y % 2) + x] = to_sample(samples[8 * y + x]);
    std::memcpy(block, bytes, sizeof bytes);
}

void transform_and_pack(std::int16_t* block, const std::int16_t* dequant)
{
    std::int16_t c[64];
    // The product wraps to 16 bits before the shift: 10 * 32 gives 20, but 300 * 128 wraps to
    // -27136 and gives -1696.
    for (int i = 0; i < 64; ++i) c[i] = std::int16_t(std::int16_t(std::uint16_t(block[i] * dequant[i])) >> 4);
    // Adds 1024 and wraps to 12 signed bits: 0 becomes 1024, a mid level of 128 after the
    // transform, while 1024 wraps to -2048.
    c[0] = std::int16_t(((c[0] - 1024) & 4095) - 2048);
    inverse_dct(c);
    pack(block, c);
}

}  // namespace

void inverse_dct(std::int16_t* block)
{
    for (int y = 0; y < 8; ++y) horizontal(block + 8 * y, y);
    for (int x = 0; x < 8; ++x) vertical(block + x);
}

void reconstruct_block(std::int16_t* block, const std::int16_t* dequant)
{
    if (block[1] == dc_only_marker) {
        // A flat block needs no transform or dequantization: a DC of 100 fills it with 1124 >> 3 =
        // 140.
        const std::int16_t v = std::int16_t(std::int16_t(std::uint16_t(block[0] + 1024)) >> 3);
        std::int16_t fill[64];
        std::fill(fill, fill + 64, v);
        pack(block, fill);
        return;
    }
    transform_and_pack(block, dequant);
}

void reconstruct_block_store(std::int16_t* block, const std::int16_t* dequant, std::int16_t*& reference)
{
    // The record must hold a real coefficient, since a later delta is added to it. The copy
    // precedes the transform, which overwrites the block.
    if (block[1] == dc_only_marker) block[1] = 0;
    std::memcpy(reference, block, 64 * sizeof(std::int16_t));
    reference += 64;
    transform_and_pack(block, dequant);
}

void reconstruct_block_delta(std::int16_t* block, const std::int16_t* dequant, std::int16_t*& reference)
{
    if (block[1] == dc_only_marker) block[1] = 0;
    for (int i = 0; i < 64; ++i) {
        // The sum wraps at 16 bits and replaces the record, so the next delta builds on this
        // picture's coefficients.
        block[i] = std::int16_t(std::uint16_t(block[i] + reference[i]));
        reference[i] = block[i];
    }
    reference += 64;
    transform_and_pack(block, dequant);
}

}  // namespace vantrel
