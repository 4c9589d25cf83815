// The inverse DCT with two lines of the block in each 256-bit register. The
// row pass works on the lines as they lie, so neither pass needs a
// transposition: each line's inputs are paired by shuffles into 16-bit
// multiply-adds (exact 32-bit sums, saturated to 16 bits by the pack). The
// lines are paired (0, 1), (2, 3), (4, 7) and (6, 5), which is how the column
// pass combines them: its eight inputs then meet in four registers, the two
// halves of each doing the same steps on different lines. Bit for bit the
// same as the plain form. Built with AVX2 and called only where the processor
// has it.
#include <immintrin.h>

#include <cstdint>

#include "codec/vantrel/decoder/idct_constants.h"
#include "codec/vantrel/decoder/inverse_dct.h"

namespace vantrel {

namespace {

using namespace idct;

enum { c4, c2, c6, c1, c3, c5, c7 };

// Multiplier pairs of the four sums of one line from one input pair:
// (m0, m1) for output i of (x0, x2), (x4, x6), (x1, x3), (x5, x7).
struct pair_form {
    int m0;
    bool neg0;
    int m1;
    bool neg1;
};

constexpr pair_form pair_forms[4][4] = {
    {{c4, false, c2, false}, {c4, false, c6, false}, {c4, false, c6, true}, {c4, false, c2, true}},   // (x0, x2)
    {{c4, false, c6, false}, {c4, true, c2, true}, {c4, true, c2, false}, {c4, false, c6, true}},     // (x4, x6)
    {{c1, false, c3, false}, {c3, false, c7, true}, {c5, false, c1, true}, {c7, false, c5, true}},    // (x1, x3)
    {{c5, false, c7, false}, {c1, true, c5, true}, {c7, false, c3, false}, {c3, false, c1, true}},    // (x5, x7)
};

// The lines of each register, low half first.
constexpr int line_pairs[4][2] = {{0, 1}, {2, 3}, {4, 7}, {6, 5}};

struct alignas(32) idct_tables {
    std::int16_t pairs[4][4][16];  // [register][input pair][lanes]
    std::int32_t rounding[4][8];
    std::int16_t column_t[2][16];  // multipliers of the two column groups
    std::int16_t column_self[2][16];  // all ones where the input is added to its product
};

constexpr idct_tables make_tables()
{
    idct_tables t{};
    for (int reg = 0; reg < 4; ++reg)
        for (int half = 0; half < 2; ++half) {
            const int r = line_pairs[reg][half];
            const auto* c = row_constants[row_group[r]];
            for (int in = 0; in < 4; ++in)
                for (int i = 0; i < 4; ++i) {
                    const pair_form& p = pair_forms[in][i];
                    t.pairs[reg][in][8 * half + 2 * i] = std::int16_t(p.neg0 ? -c[p.m0] : c[p.m0]);
                    t.pairs[reg][in][8 * half + 2 * i + 1] = std::int16_t(p.neg1 ? -c[p.m1] : c[p.m1]);
                }
            for (int i = 0; i < 4; ++i) t.rounding[reg][4 * half + i] = row_rounding[r];
        }
    // Group 0 pairs (q0 | q1) with (q4 | q7): q0 +- q4 is an add of the input
    // itself with a zero product; group 1 pairs (q2 | q3) with (q6 | q5).
    for (int i = 0; i < 8; ++i) {
        t.column_t[0][i] = 0;
        t.column_t[0][8 + i] = tan1;
        t.column_self[0][i] = -1;
        t.column_self[0][8 + i] = 0;
        t.column_t[1][i] = tan2;
        t.column_t[1][8 + i] = tan3;
        t.column_self[1][i] = 0;
        t.column_self[1][8 + i] = -1;
    }
    return t;
}

constexpr idct_tables tables = make_tables();

inline __m256i load(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }

inline __m256i load_lines(const std::int16_t* p, int low, int high)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * low));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * high));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Dequantised lines of register `reg`.
inline __m256i dequantised(const std::int16_t* block, const std::int16_t* matrix, int reg)
{
    const int lo = line_pairs[reg][0], hi = line_pairs[reg][1];
    return _mm256_srai_epi16(_mm256_mullo_epi16(load_lines(block, lo, hi), load_lines(matrix, lo, hi)), 4);
}

// The row pass of two lines: p0..p7 of each.
inline __m256i row_pass(__m256i x, int reg)
{
    // Each 32-bit lane takes one input pair of its line.
    const __m256i s02 = _mm256_setr_epi8(0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 4, 5,
                                         0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 4, 5);
    const __m256i s46 = _mm256_add_epi8(s02, _mm256_set1_epi8(8));
    const __m256i s13 = _mm256_add_epi8(s02, _mm256_set1_epi8(2));
    const __m256i s57 = _mm256_add_epi8(s02, _mm256_set1_epi8(10));
    const auto& k = tables.pairs[reg];
    const __m256i a = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(x, s02), load(k[0])),
                                                        _mm256_madd_epi16(_mm256_shuffle_epi8(x, s46), load(k[1]))),
                                       load(tables.rounding[reg]));
    const __m256i b = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(x, s13), load(k[2])),
                                       _mm256_madd_epi16(_mm256_shuffle_epi8(x, s57), load(k[3])));
    const __m256i low = _mm256_srai_epi32(_mm256_add_epi32(a, b), 11);    // p0, p1, p2, p3
    const __m256i high = _mm256_srai_epi32(_mm256_sub_epi32(a, b), 11);   // p7, p6, p5, p4
    return _mm256_packs_epi32(low, _mm256_shuffle_epi32(high, 0x1B));
}

// One column group: (a + b, a - b) with the products of the group's multipliers.
inline void column_pair(__m256i a, __m256i b, int group, __m256i& plus, __m256i& minus)
{
    const __m256i t = load(tables.column_t[group]), self = load(tables.column_self[group]);
    plus = _mm256_adds_epi16(_mm256_adds_epi16(_mm256_mulhi_epi16(b, t), _mm256_and_si256(b, self)), a);
    minus = _mm256_subs_epi16(_mm256_adds_epi16(_mm256_mulhi_epi16(a, t), _mm256_and_si256(a, self)), b);
}

// Gives the sample lines (z0 | z1), (z2 | z3), (z5 | z4), (z7 | z6).
__attribute__((always_inline)) inline void transform(const std::int16_t* block, const std::int16_t* matrix,
                                                     __m256i& z01, __m256i& z23, __m256i& z54, __m256i& z76)
{
    const __m256i q01 = row_pass(dequantised(block, matrix, 0), 0);
    const __m256i q23 = row_pass(dequantised(block, matrix, 1), 1);
    const __m256i q47 = row_pass(dequantised(block, matrix, 2), 2);
    const __m256i q65 = row_pass(dequantised(block, matrix, 3), 3);
    __m256i x, xm, y, ym;
    column_pair(q01, q47, 0, x, xm);  // (tp04 | tp17), (tm04 | tm17)
    column_pair(q23, q65, 1, y, ym);  // (tp26 | tp35), (tm26 | tm35)
    const __m256i e = _mm256_adds_epi16(x, y);    // (e0 | o0)
    const __m256i f = _mm256_subs_epi16(x, y);    // (e3 | u)
    const __m256i g = _mm256_adds_epi16(xm, ym);  // (e1 | v)
    const __m256i h = _mm256_subs_epi16(xm, ym);  // (e2 | o3)
    const __m128i u = _mm256_extracti128_si256(f, 1), v = _mm256_extracti128_si256(g, 1);
    const __m128i s = _mm_set1_epi16(cos4);
    const __m128i h1 = _mm_mulhi_epi16(_mm_adds_epi16(u, v), s), h2 = _mm_mulhi_epi16(_mm_subs_epi16(u, v), s);
    const __m128i o1 = _mm_adds_epi16(h1, h1), o2 = _mm_adds_epi16(h2, h2);
    const __m256i even01 = _mm256_permute2x128_si256(e, g, 0x20);  // (e0 | e1)
    const __m256i odd01 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_extracti128_si256(e, 1)), o1, 1);
    const __m256i even23 = _mm256_permute2x128_si256(h, f, 0x20);  // (e2 | e3)
    const __m256i odd23 = _mm256_inserti128_si256(h, o2, 0);       // (o2 | o3)
    z01 = _mm256_adds_epi16(even01, odd01);
    z76 = _mm256_subs_epi16(even01, odd01);
    z23 = _mm256_adds_epi16(even23, odd23);
    z54 = _mm256_subs_epi16(even23, odd23);
}

inline void store16(std::int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void dequant_idct_u8_avx2(std::int16_t* block, const std::int16_t* matrix)
{
    __m256i z01, z23, z54, z76;
    transform(block, matrix, z01, z23, z54, z76);
    // (z0 z2 | z1 z3) in bytes, then lines 0 to 3 in order; likewise 4 to 7.
    const __m256i top = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_srai_epi16(z01, 6), _mm256_srai_epi16(z23, 6)), 0xD8);
    const __m256i bottom = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_srai_epi16(z54, 6), _mm256_srai_epi16(z76, 6)), 0x72);
    store16(block, _mm256_castsi256_si128(top));
    store16(block + 16, _mm256_extracti128_si256(top, 1));
    store16(block + 32, _mm256_castsi256_si128(bottom));
    store16(block + 48, _mm256_extracti128_si256(bottom, 1));
}

void dequant_idct_u11_avx2(std::int16_t* block, const std::int16_t* matrix)
{
    __m256i z01, z23, z54, z76;
    transform(block, matrix, z01, z23, z54, z76);
    const __m256i top = _mm256_set1_epi16(2047), zero = _mm256_setzero_si256();
    const auto limit = [&](__m256i z) { return _mm256_max_epi16(_mm256_min_epi16(_mm256_srai_epi16(z, 3), top), zero); };
    auto* out = reinterpret_cast<__m256i*>(block);
    _mm256_storeu_si256(out, limit(z01));
    _mm256_storeu_si256(out + 1, limit(z23));
    _mm256_storeu_si256(out + 2, _mm256_permute4x64_epi64(limit(z54), 0x4E));
    _mm256_storeu_si256(out + 3, _mm256_permute4x64_epi64(limit(z76), 0x4E));
}

void dequant_idct_block_u8_avx2(row_context& row, std::int16_t* block) { dequant_idct_u8_avx2(block, row.k.quant.data()); }
void dequant_idct_block_u11_avx2(row_context& row, std::int16_t* block)
{
    dequant_idct_u11_avx2(block, row.k.quant.data());
}

}  // namespace vantrel
