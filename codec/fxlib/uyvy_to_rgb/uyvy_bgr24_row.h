#pragma once
// The UYVY to 24-bit BGR arithmetic shared by the baseline and AVX2 rows:
// the coefficient tables, the pair step in scalar integers, and the 16- and
// 8-pixel steps, written once over a 128-bit lane and both lanes of a 256-bit
// register. Internal linkage throughout, so that the AVX2 unit gets its own
// copy.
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

// One 128-bit lane, or both lanes of a 256-bit register: the step below is
// written once over either. Every operation stays within a lane.
struct lanes128 {
    using reg = __m128i;
    static reg both(__m128i v) { return v; }
    static reg shuffle8(reg a, reg m) { return _mm_shuffle_epi8(a, m); }
    static reg madd(reg a, reg b) { return _mm_madd_epi16(a, b); }
    static reg add32(reg a, reg b) { return _mm_add_epi32(a, b); }
    static reg packus32(reg a, reg b) { return _mm_packus_epi32(a, b); }
    static reg srli16_8(reg a) { return _mm_srli_epi16(a, 8); }
    static reg and_(reg a, reg b) { return _mm_and_si128(a, b); }
    static reg or_(reg a, reg b) { return _mm_or_si128(a, b); }
};

#ifdef __AVX2__
struct lanes256 {
    using reg = __m256i;
    static reg both(__m128i v) { return _mm256_broadcastsi128_si256(v); }
    static reg shuffle8(reg a, reg m) { return _mm256_shuffle_epi8(a, m); }
    static reg madd(reg a, reg b) { return _mm256_madd_epi16(a, b); }
    static reg add32(reg a, reg b) { return _mm256_add_epi32(a, b); }
    static reg packus32(reg a, reg b) { return _mm256_packus_epi32(a, b); }
    static reg srli16_8(reg a) { return _mm256_srli_epi16(a, 8); }
    static reg and_(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg or_(reg a, reg b) { return _mm256_or_si256(a, b); }
};
#endif

// The constants of the steps: 16-bit pairs (Y, U) and (Y, V) per pixel
// against (cY, cU) and (cY, cV) in one multiply-add each, green's third term
// from (Y, U) against (0, cU), and the constants k * 255 in 32 bits. A sum
// clamped to 0..65535 (the unsigned 16-bit pack of SSE4.1) has the channel's
// byte clamp((sum) >> 8) as its high byte; the output shuffles take those
// bytes, blue's moved beside green's first.
template <class V>
struct step_constants {
    using reg = typename V::reg;
    reg yu_lo, yu_hi, yv_lo, yv_hi;  // byte shuffles: 16-bit (Y, U) or (Y, V) per pixel
    reg b_yu, g_yu, g_yv, r_yv;      // 16-bit coefficient pairs
    reg kb, kg, kr;                  // 32-bit constants
    reg high_bytes;
    // 16 pixels as three 16-byte blocks from the (B, G) words and the R
    // words of pixels 0-7 (first) and 8-15 (second).
    reg o0_bg, o0_r, o1_bg_first, o1_r_first, o1_bg_second, o1_r_second, o2_bg, o2_r;
};

template <class V, const matrix& M>
inline step_constants<V> make_constants()
{
    step_constants<V> c;
    // Source bytes per pair k: U 4k, Y0 4k + 1, V 4k + 2, Y1 4k + 3.
    c.yu_lo = V::both(_mm_setr_epi8(1, -1, 0, -1, 3, -1, 0, -1, 5, -1, 4, -1, 7, -1, 4, -1));
    c.yu_hi = V::both(_mm_setr_epi8(9, -1, 8, -1, 11, -1, 8, -1, 13, -1, 12, -1, 15, -1, 12, -1));
    c.yv_lo = V::both(_mm_setr_epi8(1, -1, 2, -1, 3, -1, 2, -1, 5, -1, 6, -1, 7, -1, 6, -1));
    c.yv_hi = V::both(_mm_setr_epi8(9, -1, 10, -1, 11, -1, 10, -1, 13, -1, 14, -1, 15, -1, 14, -1));
    auto pair = [](int a, int b) {
        return V::both(_mm_set1_epi32(int32_t((uint32_t(uint16_t(b)) << 16) | uint16_t(a))));
    };
    c.b_yu = pair(M.b.y, M.b.u);
    c.g_yu = pair(0, M.g.u);
    c.g_yv = pair(M.g.y, M.g.v);
    c.r_yv = pair(M.r.y, M.r.v);
    c.kb = V::both(_mm_set1_epi32(M.b.k * 255));
    c.kg = V::both(_mm_set1_epi32(M.g.k * 255));
    c.kr = V::both(_mm_set1_epi32(M.r.k * 255));
    c.high_bytes = V::both(_mm_set1_epi16(int16_t(0xFF00)));
    // Pixel p's B at byte 2p and G at 2p + 1 of its (B, G) words, R at 2p + 1
    // of its R words.
    c.o0_bg = V::both(_mm_setr_epi8(0, 1, -1, 2, 3, -1, 4, 5, -1, 6, 7, -1, 8, 9, -1, 10));
    c.o0_r = V::both(_mm_setr_epi8(-1, -1, 1, -1, -1, 3, -1, -1, 5, -1, -1, 7, -1, -1, 9, -1));
    c.o1_bg_first = V::both(_mm_setr_epi8(11, -1, 12, 13, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    c.o1_r_first = V::both(_mm_setr_epi8(-1, 11, -1, -1, 13, -1, -1, 15, -1, -1, -1, -1, -1, -1, -1, -1));
    c.o1_bg_second = V::both(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, -1, 2, 3, -1, 4, 5));
    c.o1_r_second = V::both(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, 3, -1, -1));
    c.o2_bg = V::both(_mm_setr_epi8(-1, 6, 7, -1, 8, 9, -1, 10, 11, -1, 12, 13, -1, 14, 15, -1));
    c.o2_r = V::both(_mm_setr_epi8(5, -1, -1, 7, -1, -1, 9, -1, -1, 11, -1, -1, 13, -1, -1, 15));
    return c;
}

// 8 pixels of a lane (16 source bytes) to their (B, G) words and R words.
// The steps are always inlined: called, their registers would pass through
// memory.
template <class V>
[[gnu::always_inline]] inline void channels8(const step_constants<V>& c, typename V::reg s, typename V::reg& bg, typename V::reg& r)
{
    using reg = typename V::reg;
    const reg yu0 = V::shuffle8(s, c.yu_lo), yu1 = V::shuffle8(s, c.yu_hi);
    const reg yv0 = V::shuffle8(s, c.yv_lo), yv1 = V::shuffle8(s, c.yv_hi);
    const reg b0 = V::add32(V::madd(yu0, c.b_yu), c.kb), b1 = V::add32(V::madd(yu1, c.b_yu), c.kb);
    const reg r0 = V::add32(V::madd(yv0, c.r_yv), c.kr), r1 = V::add32(V::madd(yv1, c.r_yv), c.kr);
    const reg g0 = V::add32(V::add32(V::madd(yv0, c.g_yv), V::madd(yu0, c.g_yu)), c.kg);
    const reg g1 = V::add32(V::add32(V::madd(yv1, c.g_yv), V::madd(yu1, c.g_yu)), c.kg);
    bg = V::or_(V::srli16_8(V::packus32(b0, b1)), V::and_(V::packus32(g0, g1), c.high_bytes));
    r = V::packus32(r0, r1);
}

// 16 pixels of a lane (the source bytes of pixels 0-7 in s0, 8-15 in s1) to
// their 48 output bytes.
template <class V>
[[gnu::always_inline]] inline void step16(const step_constants<V>& c, typename V::reg s0, typename V::reg s1, typename V::reg& o0,
                   typename V::reg& o1, typename V::reg& o2)
{
    typename V::reg bg0, r0, bg1, r1;
    channels8(c, s0, bg0, r0);
    channels8(c, s1, bg1, r1);
    o0 = V::or_(V::shuffle8(bg0, c.o0_bg), V::shuffle8(r0, c.o0_r));
    o1 = V::or_(V::or_(V::shuffle8(bg0, c.o1_bg_first), V::shuffle8(r0, c.o1_r_first)),
                V::or_(V::shuffle8(bg1, c.o1_bg_second), V::shuffle8(r1, c.o1_r_second)));
    o2 = V::or_(V::shuffle8(bg1, c.o2_bg), V::shuffle8(r1, c.o2_r));
}

// 8 pixels (16 source bytes) to 24 bytes: the first 16 in out0, the last 8
// in the low half of out1.
[[gnu::always_inline]] inline void step8(const step_constants<lanes128>& c, __m128i s, __m128i& out0, __m128i& out1)
{
    __m128i bg, r;
    channels8(c, s, bg, r);
    out0 = _mm_or_si128(_mm_shuffle_epi8(bg, c.o0_bg), _mm_shuffle_epi8(r, c.o0_r));
    out1 = _mm_or_si128(_mm_shuffle_epi8(bg, c.o1_bg_first), _mm_shuffle_epi8(r, c.o1_r_first));
}

inline void store24(uint8_t* q, __m128i out0, __m128i out1)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), out0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 16), out1);
}

inline void store48(uint8_t* q, __m128i o0, __m128i o1, __m128i o2)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 32), o2);
}

}  // namespace
}  // namespace fxlib::bgr24_detail
