#pragma once
// The transform kernels on 128-bit vectors, written once and compiled in
// each instruction-set unit (fdct_kernels_sse41.cpp, _avx.cpp, _avx2.cpp),
// whose flags give the same operations their own encoding. Included only by
// those units. The vertical pass takes the eight rows as vectors, so all
// eight columns go at once; the horizontal pass forms each coefficient's two
// pairs of products with one multiply-add; the scan is done by shuffles.
#include <smmintrin.h>

#include <cstring>

#include "codec/vantrel/bitstream/block_coder.h"
#include "codec/vantrel/bitstream/zigzag.h"
#include "codec/vantrel/encoder/kernel_constants.h"
#include "codec/vantrel/fast_encoder/fdct_kernels.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel::fdct_vector {
namespace {

// Every function here has internal linkage: a shared inline function
// compiled under one unit's flags could otherwise serve the others.
int rounding(int v, int u)
{
    if ((v == 0 || v == 4) && (u == 0 || u == 4)) return 6;
    return v == 1 && u == 0 ? 10 : 8;
}

inline __m128i splat(int v) { return _mm_set1_epi16(static_cast<short>(v)); }

inline void vertical(__m128i* x)
{
    const __m128i s07 = _mm_adds_epi16(x[0], x[7]), d07 = _mm_subs_epi16(x[0], x[7]);
    const __m128i s16 = _mm_adds_epi16(x[1], x[6]), d16 = _mm_subs_epi16(x[1], x[6]);
    const __m128i s25 = _mm_adds_epi16(x[2], x[5]), d25 = _mm_subs_epi16(x[2], x[5]);
    const __m128i s34 = _mm_adds_epi16(x[3], x[4]), d34 = _mm_subs_epi16(x[3], x[4]);
    const __m128i a0 = _mm_adds_epi16(s07, s34), a1 = _mm_adds_epi16(s16, s25);
    const __m128i a2 = _mm_subs_epi16(s16, s25), a3 = _mm_subs_epi16(s07, s34);
    const __m128i one = splat(1), tan1 = splat(fdct_tan1), tan2 = splat(fdct_tan2);
    const __m128i tan3 = splat(fdct_tan3_minus_1), cos4 = splat(fdct_cos4);
    x[0] = _mm_adds_epi16(a0, a1);
    x[4] = _mm_subs_epi16(a0, a1);
    x[2] = _mm_or_si128(_mm_adds_epi16(_mm_mulhi_epi16(a2, tan2), a3), one);
    x[6] = _mm_or_si128(_mm_subs_epi16(_mm_mulhi_epi16(a3, tan2), a2), one);
    const __m128i b1 = _mm_mulhrs_epi16(_mm_adds_epi16(d25, d16), cos4);
    const __m128i b2 = _mm_mulhrs_epi16(_mm_subs_epi16(d16, d25), cos4);
    const __m128i e = _mm_adds_epi16(b2, d34), f = _mm_adds_epi16(b1, d07);
    x[1] = _mm_adds_epi16(_mm_mulhi_epi16(e, tan1), f);
    x[7] = _mm_subs_epi16(_mm_mulhi_epi16(f, tan1), e);
    const __m128i g = _mm_subs_epi16(d07, b1), h = _mm_subs_epi16(d34, b2);
    const __m128i g3 = _mm_adds_epi16(_mm_mulhi_epi16(g, tan3), g);
    const __m128i h3 = _mm_adds_epi16(_mm_mulhi_epi16(h, tan3), h);
    x[5] = _mm_adds_epi16(h, g3);
    x[3] = _mm_subs_epi16(g, h3);
}

// Multiply-add operands against [s07 s16 s25 s34 d07 d16 d25 d34], each
// giving two outputs' pairs of products, and the rounding row.
struct row_constants {
    __m128i k01, k23, k45, k67, rounding;
};

inline __m128i lanes(int a, int b, int c, int d, int e, int f, int g, int h)
{
    return _mm_setr_epi16(short(a), short(b), short(c), short(d), short(e), short(f), short(g), short(h));
}

struct all_rows {
    row_constants rows[8];
    all_rows()
    {
        for (int v = 0; v < 8; ++v) {
            const fdct_row_set& k = fdct_row_sets[fdct_set_of_row[std::size_t(v)]];
            rows[v] = {lanes(k.k4, k.k4, k.k4, k.k4, k.k1, k.k3, k.k5, k.k7),
                       lanes(k.k2, k.k6, -k.k6, -k.k2, k.k3, -k.k7, -k.k1, -k.k5),
                       lanes(k.k4, -k.k4, -k.k4, k.k4, k.k5, -k.k1, k.k7, k.k3),
                       lanes(k.k6, -k.k2, k.k2, -k.k6, k.k7, -k.k5, k.k3, -k.k1),
                       lanes(rounding(v, 0), rounding(v, 1), rounding(v, 2), rounding(v, 3), rounding(v, 4),
                             rounding(v, 5), rounding(v, 6), rounding(v, 7))};
        }
    }
};

inline __m128i horizontal(__m128i y, const row_constants& c)
{
    const __m128i reversed = _mm_shuffle_epi8(y, _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
    const __m128i sd = _mm_unpacklo_epi64(_mm_adds_epi16(y, reversed), _mm_subs_epi16(y, reversed));
    const __m128i x0123 = _mm_hadd_epi32(_mm_madd_epi16(sd, c.k01), _mm_madd_epi16(sd, c.k23));
    const __m128i x4567 = _mm_hadd_epi32(_mm_madd_epi16(sd, c.k45), _mm_madd_epi16(sd, c.k67));
    const __m128i high = _mm_packs_epi32(_mm_srai_epi32(x0123, 16), _mm_srai_epi32(x4567, 16));
    return _mm_srai_epi16(_mm_adds_epi16(high, c.rounding), 4);
}

// The quantised coefficient rows of a block in natural order.
inline void transform_quantise(const kernel_context& k, const std::int16_t* samples, __m128i* c)
{
    static const all_rows constants;
    for (int r = 0; r < 8; ++r) c[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 8 * r));
    vertical(c);
    for (int v = 0; v < 8; ++v)
        c[v] = _mm_mulhrs_epi16(horizontal(c[v], constants.rows[v]),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.quant.data() + 8 * v)));
}

// The zigzag scan as byte shuffles: scan vector J (positions 8J to 8J + 7)
// gathers from the coefficient rows that feed it, each row shuffled to its
// lanes (the others zero) and the pieces joined. Only the 36 row pieces
// that feed some lane are formed.
constexpr bool row_feeds(int j, int r)
{
    for (int i = 0; i < 8; ++i)
        if (zigzag_order[std::size_t(8 * j + i)] / 8 == r) return true;
    return false;
}

struct scan_shuffles {
    alignas(16) std::int8_t bytes[8][8][16];  // [scan vector][row]
};

constexpr scan_shuffles make_scan_shuffles()
{
    scan_shuffles s{};
    for (int j = 0; j < 8; ++j)
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 8; ++i) {
                const int natural = zigzag_order[std::size_t(8 * j + i)];
                const bool here = natural / 8 == r;
                s.bytes[j][r][2 * i] = here ? std::int8_t(2 * (natural % 8)) : std::int8_t(-128);
                s.bytes[j][r][2 * i + 1] = here ? std::int8_t(2 * (natural % 8) + 1) : std::int8_t(-128);
            }
    return s;
}

constexpr scan_shuffles shuffles = make_scan_shuffles();

template <int J, int R>
inline __m128i scan_piece(const __m128i* c, __m128i v)
{
    if constexpr (row_feeds(J, R))
        return _mm_or_si128(v, _mm_shuffle_epi8(c[R], _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.bytes[J][R]))));
    else
        return v;
}

template <int J>
inline __m128i scan_vector(const __m128i* c)
{
    __m128i v = _mm_setzero_si128();
    v = scan_piece<J, 0>(c, v);
    v = scan_piece<J, 1>(c, v);
    v = scan_piece<J, 2>(c, v);
    v = scan_piece<J, 3>(c, v);
    v = scan_piece<J, 4>(c, v);
    v = scan_piece<J, 5>(c, v);
    v = scan_piece<J, 6>(c, v);
    return scan_piece<J, 7>(c, v);
}

// Scan positions 16P to 16P + 15: stored, and their bits of the zero map
// (from the two vectors packed to bytes: a nonzero value never packs to 0).
template <int P>
inline std::uint64_t scan_pair(const __m128i* c, std::int16_t* out)
{
    const __m128i a = scan_vector<2 * P>(c), b = scan_vector<2 * P + 1>(c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * P), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * P + 8), b);
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packs_epi16(a, b), _mm_setzero_si128()));
    return std::uint64_t(std::uint32_t(mask) & 0xFFFF) << (16 * P);
}

inline std::uint64_t scan_out(const __m128i* c, std::int16_t* out)
{
    return scan_pair<0>(c, out) | scan_pair<1>(c, out) | scan_pair<2>(c, out) | scan_pair<3>(c, out);
}

inline std::int16_t* take_reference(kernel_context& k)
{
    constexpr std::uint32_t bytes = 128;
    if (k.coef_ref == nullptr || k.coef_ref_bytes < bytes) {
        k.coder_status |= e_status_reference;
        return nullptr;
    }
    auto* block = reinterpret_cast<std::int16_t*>(k.coef_ref);
    k.coef_ref += bytes;
    k.coef_ref_bytes -= bytes;
    return block;
}

inline std::uint64_t plain(kernel_context& k, const std::int16_t* rows, std::int16_t* out)
{
    __m128i c[8];
    transform_quantise(k, rows, c);
    return scan_out(c, out);
}

inline std::uint64_t keep_ref(kernel_context& k, const std::int16_t* rows, std::int16_t* out)
{
    __m128i c[8];
    transform_quantise(k, rows, c);
    if (std::int16_t* reference = take_reference(k))
        for (int v = 0; v < 8; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(reference + 8 * v), c[v]);
    return scan_out(c, out);
}

inline std::uint64_t ref_delta(kernel_context& k, const std::int16_t* rows, std::int16_t* out)
{
    __m128i c[8];
    transform_quantise(k, rows, c);
    if (std::int16_t* reference = take_reference(k))
        for (int v = 0; v < 8; ++v) {
            auto* at = reinterpret_cast<__m128i*>(reference + 8 * v);
            const __m128i previous = _mm_loadu_si128(at);
            _mm_storeu_si128(at, c[v]);
            c[v] = _mm_subs_epi16(c[v], previous);
        }
    return scan_out(c, out);
}

}  // namespace
}  // namespace vantrel::fdct_vector
