// The inverse DCT on eight rows at once: the row pass with the rows in the
// lanes (pairs of 16-bit multiply-adds into exact 32-bit sums, saturated to
// 16 bits by the pack), the column pass with the columns in the lanes in
// saturating 16-bit arithmetic. Bit for bit the same as the plain form.
#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "codec/vantrel/decoder/idct_constants.h"
#include "codec/vantrel/decoder/inverse_dct.h"

namespace vantrel {

namespace {

using namespace idct;

enum { c4, c2, c6, c1, c3, c5, c7 };

// One multiply-add operand: (m0, m1) of every row as pairs, for rows 0-3 or 4-7;
// a negative index negates the constant.
struct pair_spec {
    int m0;
    bool neg0;
    int m1;
    bool neg1;
};

// a0..a3 from (x0, x2) and (x4, x6); b0..b3 from (x1, x3) and (x5, x7).
constexpr pair_spec pair_specs[16] = {
    {c4, false, c2, false}, {c4, false, c6, false},   // a0
    {c4, false, c6, false}, {c4, true, c2, true},     // a1
    {c4, false, c6, true},  {c4, true, c2, false},    // a2
    {c4, false, c2, true},  {c4, false, c6, true},    // a3
    {c1, false, c3, false}, {c5, false, c7, false},   // b0
    {c3, false, c7, true},  {c1, true, c5, true},     // b1
    {c5, false, c1, true},  {c7, false, c3, false},   // b2
    {c7, false, c5, true},  {c3, false, c1, true},    // b3
};

struct alignas(16) idct_tables {
    std::int16_t pairs[2][16][8];  // [rows 0-3 / 4-7][operand][lanes]
    std::int32_t rounding[2][4];
};

constexpr idct_tables make_tables()
{
    idct_tables t{};
    for (int half = 0; half < 2; ++half) {
        for (int s = 0; s < 16; ++s)
            for (int lane = 0; lane < 4; ++lane) {
                const int r = 4 * half + lane;
                const auto* c = row_constants[row_group[r]];
                const pair_spec& p = pair_specs[s];
                t.pairs[half][s][2 * lane] = std::int16_t(p.neg0 ? -c[p.m0] : c[p.m0]);
                t.pairs[half][s][2 * lane + 1] = std::int16_t(p.neg1 ? -c[p.m1] : c[p.m1]);
            }
        for (int lane = 0; lane < 4; ++lane) t.rounding[half][lane] = row_rounding[4 * half + lane];
    }
    return t;
}

constexpr idct_tables tables = make_tables();

inline __m128i load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

inline void transpose8(__m128i r[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// x: x_k of the rows in the lanes. Gives p_i of the rows in the lanes.
inline void row_pass(__m128i x[8])
{
    __m128i out[2][8];
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        const auto unpack = [half](__m128i a, __m128i b) {
            return half ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
        };
        const __m128i x02 = unpack(x[0], x[2]), x46 = unpack(x[4], x[6]);
        const __m128i x13 = unpack(x[1], x[3]), x57 = unpack(x[5], x[7]);
        const auto& k = tables.pairs[half];
        const __m128i round = load(tables.rounding[half]);
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const __m128i a = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(x02, load(k[2 * i])),
                                                          _mm_madd_epi16(x46, load(k[2 * i + 1]))),
                                            round);
            const __m128i b = _mm_add_epi32(_mm_madd_epi16(x13, load(k[8 + 2 * i])),
                                            _mm_madd_epi16(x57, load(k[8 + 2 * i + 1])));
            out[half][i] = _mm_srai_epi32(_mm_add_epi32(a, b), 11);
            out[half][7 - i] = _mm_srai_epi32(_mm_sub_epi32(a, b), 11);
        }
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] = _mm_packs_epi32(out[0][i], out[1][i]);
}

// q: rows of the row pass's result, columns in the lanes. Gives z_y, lines y.
inline void column_pass(__m128i q[8])
{
    const __m128i t1 = _mm_set1_epi16(tan1), t2 = _mm_set1_epi16(tan2), t3 = _mm_set1_epi16(tan3),
                  s = _mm_set1_epi16(cos4);
    const __m128i tp04 = _mm_adds_epi16(q[0], q[4]), tm04 = _mm_subs_epi16(q[0], q[4]);
    const __m128i tp26 = _mm_adds_epi16(_mm_mulhi_epi16(q[6], t2), q[2]);
    const __m128i tm26 = _mm_subs_epi16(_mm_mulhi_epi16(q[2], t2), q[6]);
    const __m128i e0 = _mm_adds_epi16(tp04, tp26), e3 = _mm_subs_epi16(tp04, tp26);
    const __m128i e1 = _mm_adds_epi16(tm04, tm26), e2 = _mm_subs_epi16(tm04, tm26);
    const __m128i tp17 = _mm_adds_epi16(_mm_mulhi_epi16(q[7], t1), q[1]);
    const __m128i tm17 = _mm_subs_epi16(_mm_mulhi_epi16(q[1], t1), q[7]);
    const __m128i tp35 = _mm_adds_epi16(_mm_adds_epi16(_mm_mulhi_epi16(q[5], t3), q[5]), q[3]);
    const __m128i tm35 = _mm_subs_epi16(_mm_adds_epi16(_mm_mulhi_epi16(q[3], t3), q[3]), q[5]);
    const __m128i o0 = _mm_adds_epi16(tp17, tp35), o3 = _mm_subs_epi16(tm17, tm35);
    const __m128i u = _mm_subs_epi16(tp17, tp35), v = _mm_adds_epi16(tm17, tm35);
    const __m128i h1 = _mm_mulhi_epi16(_mm_adds_epi16(u, v), s), h2 = _mm_mulhi_epi16(_mm_subs_epi16(u, v), s);
    const __m128i o1 = _mm_adds_epi16(h1, h1), o2 = _mm_adds_epi16(h2, h2);
    q[0] = _mm_adds_epi16(e0, o0);
    q[7] = _mm_subs_epi16(e0, o0);
    q[1] = _mm_adds_epi16(e1, o1);
    q[6] = _mm_subs_epi16(e1, o1);
    q[2] = _mm_adds_epi16(e2, o2);
    q[5] = _mm_subs_epi16(e2, o2);
    q[3] = _mm_adds_epi16(e3, o3);
    q[4] = _mm_subs_epi16(e3, o3);
}

// Dequantises the block and runs both passes.
__attribute__((always_inline)) inline void transform(const std::int16_t* block, const std::int16_t* matrix, __m128i z[8])
{
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(matrix + 8 * r));
        z[r] = _mm_srai_epi16(_mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r)), m), 4);
    }
    transpose8(z);
    row_pass(z);
    transpose8(z);
    column_pass(z);
}

}  // namespace

void dequant_idct_u8(std::int16_t* block, const std::int16_t* matrix)
{
    __m128i z[8];
    transform(block, matrix, z);
    auto* out = reinterpret_cast<__m128i*>(block);
    for (int q = 0; q < 4; ++q)
        _mm_storeu_si128(out + 2 * q, _mm_packus_epi16(_mm_srai_epi16(z[2 * q], 6), _mm_srai_epi16(z[2 * q + 1], 6)));
}

void dequant_idct_u11(std::int16_t* block, const std::int16_t* matrix)
{
    __m128i z[8];
    transform(block, matrix, z);
    const __m128i top = _mm_set1_epi16(2047), zero = _mm_setzero_si128();
    auto* out = reinterpret_cast<__m128i*>(block);
    for (int y = 0; y < 8; ++y) _mm_storeu_si128(out + y, _mm_max_epi16(_mm_min_epi16(_mm_srai_epi16(z[y], 3), top), zero));
}

}  // namespace vantrel
