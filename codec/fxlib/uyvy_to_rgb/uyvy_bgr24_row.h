#pragma once
// The UYVY to 24-bit BGR arithmetic shared by the baseline and AVX2 rows:
// the coefficient tables, the pair step in scalar integers, and the 16- and
// 8-pixel steps, written once over a 128-bit lane and both lanes of a 256-bit
// register. Internal linkage throughout, so that the AVX2 unit gets its own
// copy.
#include "codec/fxlib/frame/vector_lanes.h"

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

// The vector steps work in 16-bit lanes, exactly. A coefficient c is
// 256 * whole(c) + rest(c) with rest(c) in -128..127, and k * 255 is
// 256 * kq + kr with kr in 0..255, so that
//   (cY * Y + cU * U + cV * V + k * 255) >> 8 = I + kq + ((R + kr) >> 8)
// with I = whole(cY) * Y + whole(cU) * U + whole(cV) * V and R the same with
// the rests. I and R come from byte multiply-adds on (Y, U) and (Y, V) byte
// pairs, none of which can saturate; R + kr is moved into 0..65535 by a
// multiple of 256 (taken back from kq) so that a logical shift floors it. The
// unsigned byte pack is the clamp.
constexpr int whole(int c) { return (c + 128) >> 8; }
constexpr int rest(int c) { return c - 256 * whole(c); }

// One channel's constants as 16-bit lanes hold them.
struct channel_terms {
    int rest_yu[2], rest_yv[2];    // byte pairs against (Y, U) and (Y, V); Y's rest in the first pair used
    int whole_yu[2], whole_yv[2];  // the same for I
    int carry_bias;                // kr plus the offset, 0..65535
    int constant;                  // kq less the offset / 256

    constexpr bool uses_yu_rest() const { return rest_yu[0] != 0 || rest_yu[1] != 0; }
    constexpr bool uses_yv_rest() const { return rest_yv[0] != 0 || rest_yv[1] != 0; }
    constexpr bool uses_yu_whole() const { return whole_yu[0] != 0 || whole_yu[1] != 0; }
    constexpr bool uses_yv_whole() const { return whole_yv[0] != 0 || whole_yv[1] != 0; }
};

// The least and the most a byte multiply-add of the pair gives.
constexpr int low_end(const int (&pair)[2])
{
    return 255 * ((pair[0] < 0 ? pair[0] : 0) + (pair[1] < 0 ? pair[1] : 0));
}
constexpr int high_end(const int (&pair)[2])
{
    return 255 * ((pair[0] > 0 ? pair[0] : 0) + (pair[1] > 0 ? pair[1] : 0));
}
constexpr bool fits16(const int (&pair)[2]) { return low_end(pair) >= -32768 && high_end(pair) <= 32767; }

constexpr channel_terms terms_of(const channel& c)
{
    channel_terms t{};
    const bool y_with_u = c.u != 0;
    t.rest_yu[0] = y_with_u ? rest(c.y) : 0;
    t.rest_yu[1] = rest(c.u);
    t.rest_yv[0] = y_with_u ? 0 : rest(c.y);
    t.rest_yv[1] = rest(c.v);
    const bool whole_y_with_u = whole(c.u) != 0 || whole(c.v) == 0;
    t.whole_yu[0] = whole_y_with_u ? whole(c.y) : 0;
    t.whole_yu[1] = whole(c.u);
    t.whole_yv[0] = whole_y_with_u ? 0 : whole(c.y);
    t.whole_yv[1] = whole(c.v);
    const int k = c.k * 255;
    const int kq = k >> 8, kr = k - 256 * kq;
    const int low = low_end(t.rest_yu) + low_end(t.rest_yv) + kr;
    const int offset = low < 0 ? 256 * ((-low + 255) / 256) : 0;
    t.carry_bias = kr + offset;
    t.constant = kq - offset / 256;
    return t;
}

// Whether the channel's rests are bytes, no multiply-add saturates and R plus
// the carry bias stays within 0..65535 for every Y, U, V.
constexpr bool terms_are_exact(const channel& c)
{
    const channel_terms t = terms_of(c);
    const int high = high_end(t.rest_yu) + high_end(t.rest_yv) + t.carry_bias;
    const int low = low_end(t.rest_yu) + low_end(t.rest_yv) + t.carry_bias;
    const auto byte = [](int v) { return v >= -128 && v < 128; };
    return fits16(t.rest_yu) && fits16(t.rest_yv) && fits16(t.whole_yu) && fits16(t.whole_yv) && low >= 0 &&
           high <= 65535 && byte(rest(c.y)) && byte(rest(c.u)) && byte(rest(c.v));
}

// The steps below are written once over a 128-bit lane and both lanes of a
// 256-bit register; every operation stays within a lane.
using simd::lanes128;
#ifdef __AVX2__
using simd::lanes256;
#endif

template <class V>
struct channel_registers {
    using reg = typename V::reg;
    reg rest_yu, rest_yv, whole_yu, whole_yv, carry_bias, constant;
};

template <class V>
struct step_constants {
    using reg = typename V::reg;
    reg yu, yv;  // byte shuffles: (Y, U) and (Y, V) byte pairs per pixel
    channel_registers<V> b, g, r;
    // 16 pixels as three 16-byte blocks from the B, G bytes of pixels 0-7
    // (first) and 8-15 (second) and the R bytes of all 16.
    reg o0_bg, o0_r, o1_bg_first, o1_r, o1_bg_second, o2_bg, o2_r;
};

// The channel of the matrix that `which` names.
template <class V, const matrix& M, channel matrix::*which>
inline channel_registers<V> registers_of()
{
    static_assert(terms_are_exact(M.*which), "a coefficient that the 16-bit steps cannot take exactly");
    constexpr channel_terms t = terms_of(M.*which);
    auto pair = [](const int (&p)[2]) {
        return V::both(_mm_set1_epi16(int16_t(uint16_t(uint8_t(int8_t(p[1]))) << 8 | uint8_t(int8_t(p[0])))));
    };
    channel_registers<V> r;
    r.rest_yu = pair(t.rest_yu);
    r.rest_yv = pair(t.rest_yv);
    r.whole_yu = pair(t.whole_yu);
    r.whole_yv = pair(t.whole_yv);
    r.carry_bias = V::both(_mm_set1_epi16(int16_t(uint16_t(t.carry_bias))));
    r.constant = V::both(_mm_set1_epi16(int16_t(t.constant)));
    return r;
}

template <class V, const matrix& M>
inline step_constants<V> make_constants()
{
    step_constants<V> c;
    // Source bytes per pair k: U 4k, Y0 4k + 1, V 4k + 2, Y1 4k + 3.
    c.yu = V::both(_mm_setr_epi8(1, 0, 3, 0, 5, 4, 7, 4, 9, 8, 11, 8, 13, 12, 15, 12));
    c.yv = V::both(_mm_setr_epi8(1, 2, 3, 2, 5, 6, 7, 6, 9, 10, 11, 10, 13, 14, 15, 14));
    c.b = registers_of<V, M, &matrix::b>();
    c.g = registers_of<V, M, &matrix::g>();
    c.r = registers_of<V, M, &matrix::r>();
    // B of pixel p at byte p and G at 8 + p of its (B, G) block, R at p.
    c.o0_bg = V::both(_mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5));
    c.o0_r = V::both(_mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1));
    c.o1_bg_first = V::both(_mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    c.o1_r = V::both(_mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1));
    c.o1_bg_second = V::both(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 8, -1, 1, 9, -1, 2, 10));
    c.o2_bg = V::both(_mm_setr_epi8(-1, 3, 11, -1, 4, 12, -1, 5, 13, -1, 6, 14, -1, 7, 15, -1));
    c.o2_r = V::both(_mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15));
    return c;
}

// The byte multiply-adds of the (Y, U) and the (Y, V) pairs against a
// channel's pairs, of those the channel uses.
template <class V, bool with_yu, bool with_yv>
[[gnu::always_inline]] inline typename V::reg multiply_add(typename V::reg yu, typename V::reg yv,
                                                           typename V::reg by_yu, typename V::reg by_yv)
{
    if constexpr (with_yu && with_yv) return V::add16(V::maddubs(yu, by_yu), V::maddubs(yv, by_yv));
    else if constexpr (with_yu) return V::maddubs(yu, by_yu);
    else return V::maddubs(yv, by_yv);
}

// One channel of 8 pixels of a lane, as 16-bit values before the clamp.
template <class V, const matrix& M, channel matrix::*which>
[[gnu::always_inline]] inline typename V::reg channel8(const channel_registers<V>& k, typename V::reg yu,
                                                       typename V::reg yv)
{
    constexpr channel_terms t = terms_of(M.*which);
    const auto rest = multiply_add<V, t.uses_yu_rest(), t.uses_yv_rest()>(yu, yv, k.rest_yu, k.rest_yv);
    const auto whole = multiply_add<V, t.uses_yu_whole(), t.uses_yv_whole()>(yu, yv, k.whole_yu, k.whole_yv);
    return V::add16(V::add16(whole, V::template srli16<8>(V::add16(rest, k.carry_bias))), k.constant);
}

// 8 pixels of a lane (16 source bytes) to their B, G bytes (B in the low 8)
// and their R values as 16-bit lanes. The steps are always inlined: called,
// their registers would pass through memory.
template <class V, const matrix& M>
[[gnu::always_inline]] inline void channels8(const step_constants<V>& c, typename V::reg s, typename V::reg& bg,
                                             typename V::reg& r)
{
    using reg = typename V::reg;
    const reg yu = V::shuffle8(s, c.yu), yv = V::shuffle8(s, c.yv);
    bg = V::packus16(channel8<V, M, &matrix::b>(c.b, yu, yv), channel8<V, M, &matrix::g>(c.g, yu, yv));
    r = channel8<V, M, &matrix::r>(c.r, yu, yv);
}

// 16 pixels of a lane (the source bytes of pixels 0-7 in s0, 8-15 in s1) to
// their 48 output bytes.
template <class V, const matrix& M>
[[gnu::always_inline]] inline void step16(const step_constants<V>& c, typename V::reg s0, typename V::reg s1,
                                          typename V::reg& o0, typename V::reg& o1, typename V::reg& o2)
{
    typename V::reg bg0, r0, bg1, r1;
    channels8<V, M>(c, s0, bg0, r0);
    channels8<V, M>(c, s1, bg1, r1);
    const typename V::reg r = V::packus16(r0, r1);
    o0 = V::or_(V::shuffle8(bg0, c.o0_bg), V::shuffle8(r, c.o0_r));
    o1 = V::or_(V::or_(V::shuffle8(bg0, c.o1_bg_first), V::shuffle8(r, c.o1_r)), V::shuffle8(bg1, c.o1_bg_second));
    o2 = V::or_(V::shuffle8(bg1, c.o2_bg), V::shuffle8(r, c.o2_r));
}

// 8 pixels (16 source bytes) to 24 bytes: the first 16 in out0, the last 8
// in the low half of out1.
template <const matrix& M>
[[gnu::always_inline]] inline void step8(const step_constants<lanes128>& c, __m128i s, __m128i& out0,
                                         __m128i& out1)
{
    __m128i bg, r16;
    channels8<lanes128, M>(c, s, bg, r16);
    const __m128i r = _mm_packus_epi16(r16, r16);
    out0 = _mm_or_si128(_mm_shuffle_epi8(bg, c.o0_bg), _mm_shuffle_epi8(r, c.o0_r));
    out1 = _mm_or_si128(_mm_shuffle_epi8(bg, c.o1_bg_first), _mm_shuffle_epi8(r, c.o1_r));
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
