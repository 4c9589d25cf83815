#pragma once
// P216 to RGBA (BT.2020) written once over a register width: the step on one
// 128-bit lane (8 pixels), the same step on both lanes of a 256-bit register
// (16 pixels), the pair step, and the picture walk that runs the widest step
// first, then the 8-pixel step, then pairs. Every step writes the same bytes.
// Internal linkage throughout, so that the AVX2 unit gets its own copy.
#include "codec/fxlib/frame/vector_lanes.h"

#include <immintrin.h>

#include <cstdint>

namespace fxlib::p216_rgba_detail {
namespace {

inline uint8_t clamp6(int v)
{
    v >>= 6;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Pixels i and i + 1 of a row, from the high bytes of their samples.
inline void pair(const uint8_t* py, const uint8_t* pc, uint8_t* o, int32_t i)
{
    const int u = pc[2 * i + 1] - 128, v = pc[2 * i + 3] - 128;
    for (int k = 0; k < 2; ++k) {
        const int lt = 74 * py[2 * (i + k) + 1] - 1192;
        uint8_t* q = o + 4 * (i + k);
        q[0] = clamp6(lt + 107 * v);
        q[1] = clamp6(lt - (12 * u + 42 * v));
        q[2] = clamp6(lt + 137 * u);
        q[3] = 255;
    }
}

using simd::lanes128;
#ifdef __AVX2__
using simd::lanes256;
#endif

// The pixels a step takes: a register of 16-bit luma samples.
template <class V>
constexpr int pixels_of = V::bytes / 2;

// The loads in the order the step wants: within a lane of 256 bits the steps
// cannot cross, so pixels 0-3 and 8-11 go to lane 0 and 4-7 and 12-15 to lane
// 1; the low and high halves of the result are then pixels 0-7 and 8-15.
inline __m128i in_order(__m128i v) { return v; }
#ifdef __AVX2__
inline __m256i in_order(__m256i v) { return _mm256_permute4x64_epi64(v, 0xD8); }
#endif

template <class V>
struct step_constants {
    using reg = typename V::reg;
    // The high bytes of the Cb,Cr words, each pair's twice (one per pixel).
    reg spread = V::both(_mm_setr_epi8(1, 3, 1, 3, 5, 7, 5, 7, 9, 11, 9, 11, 13, 15, 13, 15));
    reg neutral = V::both(_mm_set1_epi8(char(0x80)));
    // 74 times the high byte of each luma word in one multiply-add.
    reg luma = V::set16(74 << 8);
    reg bias = V::set16(1192);
    // (u factor, v factor) byte pairs against the signed (u, v).
    reg red = V::set16(107 << 8), green = V::set16(42 << 8 | 12), blue = V::set16(137);
    reg opaque = V::both(_mm_set1_epi8(-1));
    // Eight R bytes then eight G bytes to R, G pairs.
    reg red_green = V::both(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
};

// pixels_of<V> pixels from pixel i of the row.
template <class V, bool sa, bool da>
inline void step(const step_constants<V>& k, const uint8_t* py, const uint8_t* pc, uint8_t* o, int32_t i)
{
    using reg = typename V::reg;
    const reg lt = V::sub16(V::maddubs(in_order(V::template load<sa>(py + 2 * i)), k.luma), k.bias);
    const reg uv = V::sub8(V::shuffle8(in_order(V::template load<sa>(pc + 2 * i)), k.spread), k.neutral);
    // Saturating sums: only blue can leave 16 bits, and then only above
    // 32767, which clamps to 255 either way.
    const reg rr = V::template srai16<6>(V::adds16(lt, V::maddubs(k.red, uv)));
    const reg gg = V::template srai16<6>(V::subs16(lt, V::maddubs(k.green, uv)));
    const reg bb = V::template srai16<6>(V::adds16(lt, V::maddubs(k.blue, uv)));
    const reg rg = V::shuffle8(V::packus16(rr, gg), k.red_green);
    const reg ba = V::unpacklo8(V::packus16(bb, bb), k.opaque);
    V::template store<da>(o + 4 * i, V::unpacklo16(rg, ba));
    V::template store<da>(o + 4 * i + V::bytes, V::unpackhi16(rg, ba));
}

// Rows of the picture with steps of Wide, then of 8 pixels, then pairs.
template <class Wide, bool sa, bool da>
void convert_rows(const uint8_t* l, int32_t ls, const uint8_t* c, int32_t cs, uint8_t* d, int32_t ds, int32_t width,
                  int32_t height)
{
    const step_constants<Wide> wide{};
    const step_constants<lanes128> narrow{};
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* py = simd::row(l, ls, r);
        const uint8_t* pc = simd::row(c, cs, r);
        uint8_t* o = simd::row(d, ds, r);
        int32_t i = 0;
        if constexpr (pixels_of<Wide> > pixels_of<lanes128>)
            for (; width - i >= pixels_of<Wide>; i += pixels_of<Wide>) step<Wide, sa, da>(wide, py, pc, o, i);
        for (; width - i >= pixels_of<lanes128>; i += pixels_of<lanes128>) step<lanes128, sa, da>(narrow, py, pc, o, i);
        for (; width - i >= 2; i += 2) pair(py, pc, o, i);
    }
}

}  // namespace
}  // namespace fxlib::p216_rgba_detail
