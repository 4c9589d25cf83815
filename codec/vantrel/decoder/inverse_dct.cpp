/*
 * Turns a coefficient block into samples in place, in scalar code, and fills blocks from their DC
 * alone. Both reference functions run transform into a local array of samples scaled by 64, then
 * shift and clamp it into their own block form. The row_context members only pass row.k.quant on
 * to dequant_idct_u8 and dequant_idct_u11, not to the reference functions. The DC fills compute
 * one value from coefficient 0 and spread it over the block.
 */
#include "codec/vantrel/decoder/inverse_dct.h"

#include "codec/vantrel/decoder/idct_constants.h"

#include <algorithm>
#include <cstring>

#include "platform/cpu/cpu_features.h"

namespace vantrel {

namespace {

using namespace idct;

inline std::int16_t sat16(std::int32_t v) { return std::int16_t(std::clamp(v, -32768, 32767)); }
inline std::int16_t adds(std::int16_t a, std::int16_t b) { return sat16(std::int32_t(a) + b); }
inline std::int16_t subs(std::int16_t a, std::int16_t b) { return sat16(std::int32_t(a) - b); }
// The shift rounds towards minus infinity: with k = 13036, 100 gives 19 but -100 gives -20.
inline std::int16_t mulhi(std::int16_t a, std::int32_t k) { return std::int16_t((std::int32_t(a) * k) >> 16); }

// Dequantisation, row pass and column pass; z[y][x] the column pass results.
void transform(const std::int16_t* block, const std::int16_t* matrix, std::int16_t z[8][8])
{
    std::int16_t p[8][8];
    for (int r = 0; r < 8; ++r) {
        std::int32_t x[8];
        for (int i = 0; i < 8; ++i) {
            // Keeps the low 16 bits of the product, as the vector multiply does: 300 * 200 = 60000
            // becomes -5536, then -346 after the shift. The unsigned 32-bit step avoids signed
            // overflow.
            const auto product = std::int16_t(std::uint16_t(std::uint32_t(std::uint16_t(block[8 * r + i])) *
                                                            std::uint16_t(matrix[8 * r + i])));
            x[i] = product >> 4;
        }
        const std::int16_t* c = row_constants[row_group[r]];
        const std::int32_t c4 = c[0], c2 = c[1], c6 = c[2], c1 = c[3], c3 = c[4], c5 = c[5], c7 = c[6];
        // Each x is within -2048..2047 after the shift, so these sums cannot overflow 32 bits.
        const std::int32_t a[4] = {c4 * x[0] + c2 * x[2] + c4 * x[4] + c6 * x[6],
                                   c4 * x[0] + c6 * x[2] - c4 * x[4] - c2 * x[6],
                                   c4 * x[0] - c6 * x[2] - c4 * x[4] + c2 * x[6],
                                   c4 * x[0] - c2 * x[2] + c4 * x[4] - c6 * x[6]};
        const std::int32_t b[4] = {c1 * x[1] + c3 * x[3] + c5 * x[5] + c7 * x[7],
                                   c3 * x[1] - c7 * x[3] - c1 * x[5] - c5 * x[7],
                                   c5 * x[1] - c1 * x[3] + c7 * x[5] + c3 * x[7],
                                   c7 * x[1] - c5 * x[3] + c3 * x[5] - c1 * x[7]};
        // A row of zeros can still give a non-zero result, as 3597 >> 11 = 1 in row 1, so skipping
        // it would change the output.
        const std::int32_t round = row_rounding[r];
        for (int i = 0; i < 4; ++i) {
            // Outputs i and 7 - i share the even sum a and differ in the sign of the odd sum b. In
            // row 0, x[0] = 64 alone gives (1048576 + 65536) >> 11 = 544.
            p[r][i] = sat16((a[i] + round + b[i]) >> 11);
            p[r][7 - i] = sat16((a[i] + round - b[i]) >> 11);
        }
    }
    for (int j = 0; j < 8; ++j) {
        const std::int16_t q0 = p[0][j], q1 = p[1][j], q2 = p[2][j], q3 = p[3][j], q4 = p[4][j], q5 = p[5][j],
                           q6 = p[6][j], q7 = p[7][j];
        // Every add and subtract from here on saturates, so regrouping them could break equality
        // with the vector forms.
        const std::int16_t tp04 = adds(q0, q4), tm04 = subs(q0, q4);
        const std::int16_t tp26 = adds(mulhi(q6, tan2), q2), tm26 = subs(mulhi(q2, tan2), q6);
        const std::int16_t e0 = adds(tp04, tp26), e3 = subs(tp04, tp26), e1 = adds(tm04, tm26),
                           e2 = subs(tm04, tm26);
        const std::int16_t tp17 = adds(mulhi(q7, tan1), q1), tm17 = subs(mulhi(q1, tan1), q7);
        // Adding q5 back makes up for the 65536 taken from tan3: 1000 gives -332 + 1000 = 668.
        const std::int16_t tp35 = adds(adds(mulhi(q5, tan3), q5), q3);
        const std::int16_t tm35 = subs(adds(mulhi(q3, tan3), q3), q5);
        const std::int16_t o0 = adds(tp17, tp35), o3 = subs(tm17, tm35);
        const std::int16_t u = subs(tp17, tp35), v = adds(tm17, tm35);
        const std::int16_t h1 = mulhi(adds(u, v), cos4), h2 = mulhi(subs(u, v), cos4);
        // Doubling after the high-half product drops the lowest bit: a sum of 100 gives 35, then
        // 70.
        const std::int16_t o1 = adds(h1, h1), o2 = adds(h2, h2);
        z[0][j] = adds(e0, o0);
        z[7][j] = subs(e0, o0);
        z[1][j] = adds(e1, o1);
        z[6][j] = subs(e1, o1);
        z[2][j] = adds(e2, o2);
        z[5][j] = subs(e2, o2);
        z[3][j] = adds(e3, o3);
        z[4][j] = subs(e3, o3);
    }
}

void fill_u8(std::int16_t* block, std::uint8_t v)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(block);
    for (int q = 0; q < 4; ++q) std::memset(bytes + 32 * q, v, 16);
}

void fill_u11(std::int16_t* block, std::int16_t v) { std::fill(block, block + 64, v); }

}  // namespace

void dequant_idct_reference_u8(std::int16_t* block, const std::int16_t* matrix)
{
    std::int16_t z[8][8];
    // z must be complete before the first store, since the samples overwrite the coefficients.
    transform(block, matrix, z);
    auto* bytes = reinterpret_cast<std::uint8_t*>(block);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x) bytes[u8_form_offset(y, x)] = std::uint8_t(std::clamp(z[y][x] >> 6, 0, 255));
}

void dequant_idct_reference_u11(std::int16_t* block, const std::int16_t* matrix)
{
    std::int16_t z[8][8];
    transform(block, matrix, z);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) block[8 * y + x] = std::int16_t(std::clamp(z[y][x] >> 3, 0, 2047));
}

bool has_avx2_transforms()
{
    static const bool avx2 = platform::host_cpu_features().avx2;
    return avx2;
}

void dequant_idct_block_u8(row_context& row, std::int16_t* block) { dequant_idct_u8(block, row.k.quant.data()); }
void dequant_idct_block_u11(row_context& row, std::int16_t* block) { dequant_idct_u11(block, row.k.quant.data()); }

// Truncates without rounding: 100 gives 12, and 2048 or more gives 255.
std::uint8_t dc_fill_value_u8_dc11(std::int16_t dc) { return dc < 0 ? 0 : std::uint8_t(std::min(dc >> 3, 255)); }
std::uint8_t dc_fill_value_u8_dc8(std::int16_t dc) { return std::uint8_t(std::clamp<int>(dc, 0, 255)); }
std::int16_t dc_fill_value_u11_dc11(std::int16_t dc) { return dc; }
std::int16_t dc_fill_value_u11_dc8(std::int16_t dc)
{
    // The wrap comes before the limit: 300 gives 2400, limited to 2047, but 5000 gives 40000,
    // which wraps to -25536 and ends as 0.
    return std::int16_t(std::clamp<int>(std::int16_t(std::uint16_t(dc) * 8u), 0, 2047));
}

// The fill value is computed from block[0] before the fill overwrites it.
void dc_fill_block_u8_dc11(row_context&, std::int16_t* block) { fill_u8(block, dc_fill_value_u8_dc11(block[0])); }
void dc_fill_block_u8_dc8(row_context&, std::int16_t* block) { fill_u8(block, dc_fill_value_u8_dc8(block[0])); }
void dc_fill_block_u11_dc11(row_context&, std::int16_t* block) { fill_u11(block, dc_fill_value_u11_dc11(block[0])); }
void dc_fill_block_u11_dc8(row_context&, std::int16_t* block) { fill_u11(block, dc_fill_value_u11_dc8(block[0])); }

}  // namespace vantrel
