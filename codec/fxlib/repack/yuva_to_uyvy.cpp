/*
 * Packs 4:4:4 pixels with alpha into UYVY, either moving the samples with byte shuffles or
 * blending them over video black. The structs repack and over_black share one shape, a vector
 * step8 for 8 pixels and a scalar pair for two, so pair_walk (a picture) and pair_run (one row)
 * can drive either. The byte order is a template argument, which makes the shuffle masks
 * constants. For the uyva forms the steps AND the alphas together, and to_uyva turns the result of
 * pair_walk into the opaque flag.
 */
#include "codec/fxlib/repack/yuva_to_uyvy.h"

#include "codec/fxlib/repack/pair_walk.h"

namespace fxlib {

namespace {

// Byte positions of Y, Cb, Cr and A in a source pixel.
struct order {
    int y, cb, cr, a;
};
// Template reference arguments need objects with static storage, as these have. ayuv differs from
// yuva only in Y and Cr trading places.
constexpr order yuva{0, 1, 2, 3};
constexpr order ayuv{2, 1, 0, 3};

template <const order& O>
struct repack {
    template <bool sa, bool da>
    static void step8(const uint8_t* src, uint8_t* dst, uint8_t* alpha, __m128i& all)
    {
        // Two pairs of each load to UYVY in its low 8 bytes; the four alphas
        // in bytes 8 to 11.
        const __m128i gather =
            _mm_setr_epi8(char(O.cb), char(O.y), char(O.cr), char(4 + O.y), char(8 + O.cb), char(8 + O.y),
                          char(8 + O.cr), char(12 + O.y), char(O.a), char(4 + O.a), char(8 + O.a), char(12 + O.a), -1,
                          -1, -1, -1);
        // For yuva the mask starts 1, 0, 2, 4, so the pixels 10 20 30 40 and 50 60 70 80 give 20,
        // 10, 30, 50. The -1 entries write zeros.
        const __m128i a = _mm_shuffle_epi8(simd::load<sa>(src), gather);
        const __m128i b = _mm_shuffle_epi8(simd::load<sa>(src + 16), gather);
        simd::store<da>(dst, _mm_unpacklo_epi64(a, b));
        if (alpha) {
            // The alphas of both loads side by side in the low 8 bytes.
            const __m128i al = _mm_unpacklo_epi32(_mm_srli_si128(a, 8), _mm_srli_si128(b, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(alpha), al);
            // The upper half of al is zero, so it is set to ones here; otherwise the AND would
            // clear the upper half of all.
            all = _mm_and_si128(all, _mm_or_si128(al, _mm_setr_epi32(0, 0, -1, -1)));
        }
    }
    static void pair(const uint8_t* src, uint8_t* dst, uint8_t* alpha, uint8_t& all)
    {
        dst[0] = src[O.cb];
        dst[1] = src[O.y];
        dst[2] = src[O.cr];
        dst[3] = src[4 + O.y];
        if (alpha) {
            alpha[0] = src[O.a];
            alpha[1] = src[4 + O.a];
            // Once an alpha other than 255 clears a bit, no later AND can set it again.
            all = uint8_t(all & alpha[0] & alpha[1]);
        }
    }
};

// Over black: 8 pixels a step in unsigned 16-bit lanes, the high halves of
// (a + 1) * (v * 256) and (255 - a) * (m * 256); pairs in signed integers.
template <const order& O>
struct over_black {
    template <bool sa, bool da>
    static void step8(const uint8_t* src, uint8_t* dst, uint8_t*, __m128i&)
    {
        const __m128i gather =
            _mm_setr_epi8(char(O.cb), char(O.y), char(O.cr), char(4 + O.y), char(8 + O.cb), char(8 + O.y),
                          char(8 + O.cr), char(12 + O.y), char(O.a), char(O.a), char(4 + O.a), char(4 + O.a),
                          char(8 + O.a), char(8 + O.a), char(12 + O.a), char(12 + O.a));
        const __m128i zero = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
        // 128 and 16 times 256. 0x8000 is negative as a signed 16-bit value, so the high multiply
        // has to be the unsigned one.
        const __m128i black = _mm_setr_epi16(0x8000, 0x1000, 0x8000, 0x1000, 0x8000, 0x1000, 0x8000, 0x1000);
        auto blend = [&](__m128i g) {
            const __m128i v = _mm_unpacklo_epi8(zero, g);
            const __m128i a = _mm_unpackhi_epi8(g, zero);
            // Each product is floored on its own: Y 100 at alpha 100 gives 101 * 100 / 256 = 39
            // and 155 * 16 / 256 = 9, in sum 48. The weights a + 1 and 255 - a add up to 256, so
            // the sum fits a byte.
            return _mm_add_epi16(_mm_mulhi_epu16(_mm_add_epi16(a, one), v),
                                 _mm_mulhi_epu16(_mm_sub_epi16(full, a), black));
        };
        const __m128i lo = blend(_mm_shuffle_epi8(simd::load<sa>(src), gather));
        const __m128i hi = blend(_mm_shuffle_epi8(simd::load<sa>(src + 16), gather));
        simd::store<da>(dst, _mm_packus_epi16(lo, hi));
    }
    static void pair(const uint8_t* src, uint8_t* dst, uint8_t*, uint8_t&)
    {
        // One floor instead of two: Y 100 at alpha 100 gives (84 * 101 >> 8) + 16 = 49. Negative
        // products round down too, so a chroma sample of 70 at alpha 0 gives (-58 >> 8) + 128 =
        // 127.
        auto mix = [](int v, int a, int m) { return uint8_t((((v - m) * (a + 1)) >> 8) + m); };
        const int a0 = src[O.a], a1 = src[4 + O.a];
        dst[0] = mix(src[O.cb], a0, 128);
        dst[1] = mix(src[O.y], a0, 16);
        dst[2] = mix(src[O.cr], a1, 128);
        dst[3] = mix(src[4 + O.y], a1, 16);
    }
};

template <const order& O>
void to_uyva(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint8_t* a, int32_t as, int32_t w, int32_t h,
             uint8_t* opaque)
{
    const bool all = repack_detail::pair_walk<repack<O>>(s, ss, d, ds, a, as, w, h);
    if (opaque) *opaque = all ? 1 : 0;
}

}  // namespace

// The row kernels go straight to pair_run, so each tests its count itself. The suffix letters give
// source, then destination alignment, in the order of the template arguments.
void yuva_to_uyvy_over_black_aa(const uint8_t* s, uint8_t* d, int32_t n)
{
    if (n > 0) repack_detail::pair_run<over_black<yuva>, true, true>(s, d, nullptr, n);
}
void yuva_to_uyvy_over_black_au(const uint8_t* s, uint8_t* d, int32_t n)
{
    if (n > 0) repack_detail::pair_run<over_black<yuva>, true, false>(s, d, nullptr, n);
}
void yuva_to_uyvy_over_black_ua(const uint8_t* s, uint8_t* d, int32_t n)
{
    if (n > 0) repack_detail::pair_run<over_black<yuva>, false, true>(s, d, nullptr, n);
}
void yuva_to_uyvy_over_black_uu(const uint8_t* s, uint8_t* d, int32_t n)
{
    if (n > 0) repack_detail::pair_run<over_black<yuva>, false, false>(s, d, nullptr, n);
}

void yuva_to_uyvy_over_black(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    repack_detail::pair_walk<over_black<yuva>>(s, ss, d, ds, nullptr, 0, w, h);
}
void ayuv_to_uyvy_over_black(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    repack_detail::pair_walk<over_black<ayuv>>(s, ss, d, ds, nullptr, 0, w, h);
}

// The null alpha plane switches off the alpha branches in repack, and the returned flag is
// dropped.
void yuva_to_uyvy(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    repack_detail::pair_walk<repack<yuva>>(s, ss, d, ds, nullptr, 0, w, h);
}
void ayuv_to_uyvy(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    repack_detail::pair_walk<repack<ayuv>>(s, ss, d, ds, nullptr, 0, w, h);
}
void yuva_to_uyva(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint8_t* a, int32_t as, int32_t w, int32_t h,
                  uint8_t* opaque)
{
    to_uyva<yuva>(s, ss, d, ds, a, as, w, h, opaque);
}
void ayuv_to_uyva(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint8_t* a, int32_t as, int32_t w, int32_t h,
                  uint8_t* opaque)
{
    to_uyva<ayuv>(s, ss, d, ds, a, as, w, h, opaque);
}

}  // namespace fxlib
