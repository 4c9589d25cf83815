#pragma once
// The UYVY to 24-bit BGR arithmetic shared by the baseline and AVX2 rows:
// the coefficient tables, the pair step in scalar integers, and the 8-pixel
// step on one 128-bit lane. Internal linkage throughout, so that the AVX2
// unit gets its own copy.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace fxlib::bgr24_detail {
namespace {

struct channel {
    int y, u, v, k;
};
struct matrix {
    channel b, g, r;
};

constexpr matrix bt601{{298, 517, 0, -277}, {298, -99, -207, 136}, {298, 0, 409, -223}};
constexpr matrix bt709{{299, 541, 0, -289}, {298, -54, -136, 77}, {298, 0, 459, -248}};

inline uint8_t clamp_byte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

inline uint8_t value(const channel& c, int y, int u, int v)
{
    return clamp_byte((c.y * y + c.u * u + c.v * v + c.k * 255) >> 8);
}

// Pixel pairs from pair 0 on; an odd last pixel is left alone.
template <const matrix& M>
inline void pairs(const uint8_t* src, uint8_t* dst, ptrdiff_t pair_count)
{
    for (ptrdiff_t k = 0; k < pair_count; ++k) {
        const uint8_t* p = src + 4 * k;
        uint8_t* q = dst + 6 * k;
        const int u = p[0], v = p[2];
        for (int side = 0; side < 2; ++side) {
            const int y = p[1 + 2 * side];
            q[3 * side] = value(M.b, y, u, v);
            q[3 * side + 1] = value(M.g, y, u, v);
            q[3 * side + 2] = value(M.r, y, u, v);
        }
    }
}

// The constants of the 8-pixel step: 16-bit pairs (Y, U) and (Y, V) per
// pixel against (cY, cU) and (cY, cV) in one multiply-add each, green's
// third term from (U, V) against (0, cV) folded into its (Y, V) pair as
// (Y, V) . (cY, cV) + (Y, U) . (0, cU), and the constants k * 255 in 32 bits.
struct step_constants {
    __m128i yu_lo, yu_hi, yv_lo, yv_hi;  // byte shuffles: 16-bit (Y, U) or (Y, V) per pixel
    __m128i b_yu, g_yu, g_yv, r_yv;      // 16-bit coefficient pairs
    __m128i kb, kg, kr;                  // 32-bit constants
    __m128i out_bg0, out_r0, out_bg1, out_r1;
};

template <const matrix& M>
inline step_constants make_constants()
{
    step_constants c;
    // Source bytes per pair k: U 4k, Y0 4k + 1, V 4k + 2, Y1 4k + 3.
    c.yu_lo = _mm_setr_epi8(1, -1, 0, -1, 3, -1, 0, -1, 5, -1, 4, -1, 7, -1, 4, -1);
    c.yu_hi = _mm_setr_epi8(9, -1, 8, -1, 11, -1, 8, -1, 13, -1, 12, -1, 15, -1, 12, -1);
    c.yv_lo = _mm_setr_epi8(1, -1, 2, -1, 3, -1, 2, -1, 5, -1, 6, -1, 7, -1, 6, -1);
    c.yv_hi = _mm_setr_epi8(9, -1, 10, -1, 11, -1, 10, -1, 13, -1, 14, -1, 15, -1, 14, -1);
    auto pair = [](int a, int b) { return _mm_set1_epi32(int32_t((uint32_t(uint16_t(b)) << 16) | uint16_t(a))); };
    c.b_yu = pair(M.b.y, M.b.u);
    c.g_yu = pair(0, M.g.u);
    c.g_yv = pair(M.g.y, M.g.v);
    c.r_yv = pair(M.r.y, M.r.v);
    c.kb = _mm_set1_epi32(M.b.k * 255);
    c.kg = _mm_set1_epi32(M.g.k * 255);
    c.kr = _mm_set1_epi32(M.r.k * 255);
    // Bytes B0..B7 G0..G7 in one register and R0..R7 in the other, to
    // B, G, R per pixel: pixels 0 to 4 and B5 in the first 16 bytes, the rest
    // in the next 8.
    c.out_bg0 = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    c.out_r0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    c.out_bg1 = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    c.out_r1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    return c;
}

// 8 pixels (16 source bytes) to 24 bytes: the first 16 in out0, the last 8
// in the low half of out1.
inline void step8(const step_constants& c, __m128i s, __m128i& out0, __m128i& out1)
{
    const __m128i yu0 = _mm_shuffle_epi8(s, c.yu_lo), yu1 = _mm_shuffle_epi8(s, c.yu_hi);
    const __m128i yv0 = _mm_shuffle_epi8(s, c.yv_lo), yv1 = _mm_shuffle_epi8(s, c.yv_hi);
    const __m128i b0 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yu0, c.b_yu), c.kb), 8);
    const __m128i b1 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yu1, c.b_yu), c.kb), 8);
    const __m128i r0 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yv0, c.r_yv), c.kr), 8);
    const __m128i r1 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yv1, c.r_yv), c.kr), 8);
    const __m128i g0 = _mm_srai_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(yv0, c.g_yv), _mm_madd_epi16(yu0, c.g_yu)), c.kg), 8);
    const __m128i g1 = _mm_srai_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(yv1, c.g_yv), _mm_madd_epi16(yu1, c.g_yu)), c.kg), 8);
    // Signed saturation to 16 bits never clips (|sum| >> 8 stays below 1024);
    // unsigned saturation to bytes is the clamp.
    const __m128i bg = _mm_packus_epi16(_mm_packs_epi32(b0, b1), _mm_packs_epi32(g0, g1));
    const __m128i r = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_setzero_si128());
    out0 = _mm_or_si128(_mm_shuffle_epi8(bg, c.out_bg0), _mm_shuffle_epi8(r, c.out_r0));
    out1 = _mm_or_si128(_mm_shuffle_epi8(bg, c.out_bg1), _mm_shuffle_epi8(r, c.out_r1));
}

inline void store24(uint8_t* q, __m128i out0, __m128i out1)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), out0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 16), out1);
}

}  // namespace
}  // namespace fxlib::bgr24_detail
