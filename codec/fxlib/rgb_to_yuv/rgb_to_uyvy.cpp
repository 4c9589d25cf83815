/*
 * Converts runs of 4-byte RGB pixels to packed UYVY, 8 pixels at a time in vectors and the
 * remainder as scalar pairs. One template, uyvy_row, does the work; matrix, byte order, flavour
 * and both alignments are template arguments, so a kernel has no run-time branch on them. Its
 * block loop weighs pixels with luma_weights and chroma_weights, its pair loop with pixel_sums,
 * both from the same matrix. The macros at the end create the exported kernels and settle whether
 * a caller sees the row's result. No state is kept between calls.
 */
#include "codec/fxlib/rgb_to_yuv/rgb_to_uyvy.h"

#include "codec/fxlib/rgb_to_yuv/rgb_weights.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>
#include <tmmintrin.h>

#include <cstddef>

namespace fxlib {

namespace {

using namespace rgb_weights;

// opaque_test does what alpha_plane does and also ANDs the alpha bytes. premultiplied reads alpha
// but never stores it, so it and plain can be given a null alpha pointer.
enum class flavour { plain, alpha_plane, opaque_test, premultiplied };

// Luma weights (per pixel R, G, B in source byte order, then 0) and chroma
// weights alternating the Cb row for even pixels and the Cr row for odd
// ones, so one multiply-add yields U and V of a pair in output order.
__m128i luma_weights(const matrix& m, byte_order o)
{
    int8_t y[3] = {};
    weights_by_byte(m.y, o, y);
    // The zero weight on the fourth byte keeps alpha out of the sum, whatever that byte holds.
    return _mm_setr_epi8(y[0], y[1], y[2], 0, y[0], y[1], y[2], 0, y[0], y[1], y[2], 0, y[0], y[1], y[2], 0);
}

__m128i chroma_weights(const matrix& m, byte_order o)
{
    int8_t u[3] = {}, v[3] = {};
    weights_by_byte(m.cb, o, u);
    weights_by_byte(m.cr, o, v);
    // Four pixels P0 to P3 yield Cb(P0), Cr(P1), Cb(P2), Cr(P3). The pattern needs a block that
    // starts on an even pixel, which steps of 8 from 0 ensure.
    return _mm_setr_epi8(u[0], u[1], u[2], 0, v[0], v[1], v[2], 0, u[0], u[1], u[2], 0, v[0], v[1], v[2], 0);
}

// Each colour byte c of four pixels as floor(c * A / 256), A being the
// pixel's own fourth byte: c moves to the high half of a 16-bit lane and the
// high half of its unsigned product with A is the result.
inline __m128i premultiply(__m128i v)
{
    // Copies each pixel's alpha to the low byte of its four lanes; an index of -1 makes the
    // shuffle write zero, which keeps the high byte clear.
    const __m128i alpha01 = _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m128i alpha23 = _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m128i zero = _mm_setzero_si128();
    // With c = 200 and A = 128 this is (51200 * 128) >> 16 = 100. At A = 255 a nonzero c comes out
    // one lower, 255 as 254.
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, v), _mm_shuffle_epi8(v, alpha01));
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, v), _mm_shuffle_epi8(v, alpha23));
    // The fourth byte has been scaled too, to floor(A * A / 256), and is no longer the pixel's
    // alpha; the weight vectors ignore it. No product exceeds 254, so the pack clamps nothing.
    return _mm_packus_epi16(lo, hi);
}

template <const matrix& M, byte_order O, flavour F, bool source_aligned, bool destination_aligned>
bool uyvy_row(const uint8_t* src, uint8_t* dst, uint8_t* alpha, int32_t count)
{
    if (count < 2) return false;
    constexpr bool writes_alpha = F == flavour::alpha_plane || F == flavour::opaque_test;
    // Wider than count because the byte offset 4 * i leaves the 32-bit range once i reaches
    // 536870912.
    const ptrdiff_t n = count;
    ptrdiff_t i = 0;
    uint8_t opaque = 0xFF;
    if (n >= 8) {
        const __m128i wy = luma_weights(M, O);
        const __m128i wc = chroma_weights(M, O);
        const __m128i offsets = _mm_setr_epi16(128, 16, 128, 16, 128, 16, 128, 16);
        // Moves the alpha bytes of a to bytes 0 to 3; the next mask moves those of b to bytes 4 to
        // 7, so an OR joins all eight in pixel order.
        const __m128i alpha_lo = _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i alpha_hi = _mm_setr_epi8(-1, -1, -1, -1, 3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1);
        __m128i opaque_all = _mm_set1_epi8(-1);
        for (; n - i >= 8; i += 8) {
            __m128i a = simd::load<source_aligned>(src + 4 * i);
            __m128i b = simd::load<source_aligned>(src + 4 * i + 16);
            if constexpr (writes_alpha) {
                const __m128i al = _mm_or_si128(_mm_shuffle_epi8(a, alpha_lo), _mm_shuffle_epi8(b, alpha_hi));
                // Writes exactly 8 bytes, one per pixel of the block, so the plane is not touched
                // beyond it.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(alpha + i), al);
                // A single alpha of 254 clears bit 0 of its column, and no later block can set it
                // again.
                if constexpr (F == flavour::opaque_test) opaque_all = _mm_and_si128(opaque_all, al);
            }
            if constexpr (F == flavour::premultiplied) {
                a = premultiply(a);
                b = premultiply(b);
            }
            // maddubs takes pixels as unsigned and weights as signed bytes and leaves two partial
            // sums per pixel, which hadd joins in pixel order. A sum of 12800 shifts to 100 and
            // ends as 116.
            const __m128i y = _mm_srli_epi16(_mm_hadd_epi16(_mm_maddubs_epi16(a, wy), _mm_maddubs_epi16(b, wy)), 7);
            // Chroma sums can be negative, so the shift is arithmetic and rounds down: -300 gives
            // -2 and ends as 126. The lanes are U0, V1, U2, V3 and so on.
            const __m128i c = _mm_srai_epi16(_mm_hadd_epi16(_mm_maddubs_epi16(a, wc), _mm_maddubs_epi16(b, wc)), 8);
            // Interleaving gives U0 Y0 V1 Y1 U2 Y2 V3 Y3, the order the offsets are laid out for;
            // the pack below clamps each word to 0..255.
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi16(c, y), offsets);
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi16(c, y), offsets);
            simd::store<destination_aligned>(dst + 2 * i, _mm_packus_epi16(lo, hi));
        }
        if constexpr (F == flavour::opaque_test) {
            // Only the low eight bytes carry alpha; the rest were cleared.
            const int all_255 = _mm_movemask_epi8(_mm_cmpeq_epi8(opaque_all, _mm_set1_epi8(-1))) & 0xFF;
            if (all_255 != 0xFF) opaque = 0;
        }
    }
    // At most three pairs reach this loop. With count 13 the block takes pixels 0 to 7, the pairs
    // take 8 to 11 and pixel 12 is left over.
    for (; n - i >= 2; i += 2) {
        const uint8_t* p0 = src + 4 * i;
        const uint8_t* p1 = p0 + 4;
        const sums s0 = pixel_sums(M, O, p0);
        const sums s1 = pixel_sums(M, O, p1);
        uint8_t* q = dst + 2 * i;
        if constexpr (F == flavour::premultiplied) {
            const int a0 = p0[3], a1 = p1[3];
            // One shift removes the weight scale and the alpha scale together, so rounding happens
            // once. A cb sum of -1000 at alpha 128 gives -128000 >> 16 = -2, and U is 126.
            q[0] = uint8_t(128 + ((s0.cb * a0) >> 16));
            q[1] = uint8_t(16 + ((s0.y * a0) >> 15));
            q[2] = uint8_t(128 + ((s1.cr * a1) >> 16));
            q[3] = uint8_t(16 + ((s1.y * a1) >> 15));
        } else {
            // Read ahead of the writes to q, so output that overlaps these source pixels cannot
            // change the alpha.
            const uint8_t a0 = p0[3], a1 = p1[3];
            q[0] = chroma(s0.cb);
            q[1] = luma(s0.y);
            q[2] = chroma(s1.cr);
            q[3] = luma(s1.y);
            if constexpr (writes_alpha) {
                alpha[i] = a0;
                alpha[i + 1] = a1;
                opaque &= uint8_t(a0 & a1);
            }
        }
    }
    // Covers every alpha byte just for opaque_test. For alpha_plane the block loop leaves opaque
    // alone and the value reflects the trailing pairs, which is why the wrappers without test drop
    // it.
    return opaque == 0xFF;
}

}  // namespace

// The four alignment variants of one set: NAME_aa, _au, _ua, _uu.
#define FXLIB_UYVA_SET(NAME, RESULT, RETURN, M, O, F)                                                          \
    RESULT NAME##_aa(const uint8_t* s, uint8_t* d, uint8_t* a, int32_t n)                                      \
    {                                                                                                           \
        RETURN(uyvy_row<M, O, F, true, true>(s, d, a, n));                                                       \
    }                                                                                                           \
    RESULT NAME##_au(const uint8_t* s, uint8_t* d, uint8_t* a, int32_t n)                                      \
    {                                                                                                           \
        RETURN(uyvy_row<M, O, F, true, false>(s, d, a, n));                                                     \
    }                                                                                                           \
    RESULT NAME##_ua(const uint8_t* s, uint8_t* d, uint8_t* a, int32_t n)                                      \
    {                                                                                                           \
        RETURN(uyvy_row<M, O, F, false, true>(s, d, a, n));                                                     \
    }                                                                                                           \
    RESULT NAME##_uu(const uint8_t* s, uint8_t* d, uint8_t* a, int32_t n)                                      \
    {                                                                                                           \
        RETURN(uyvy_row<M, O, F, false, false>(s, d, a, n));                                                    \
    }
// The null alpha is never dereferenced, since the flavours used with this macro compile out the
// alpha stores.
#define FXLIB_UYVY_SET(NAME, M, O, F)                                                                            \
    void NAME##_aa(const uint8_t* s, uint8_t* d, int32_t n) { uyvy_row<M, O, F, true, true>(s, d, nullptr, n); } \
    void NAME##_au(const uint8_t* s, uint8_t* d, int32_t n) { uyvy_row<M, O, F, true, false>(s, d, nullptr, n); } \
    void NAME##_ua(const uint8_t* s, uint8_t* d, int32_t n) { uyvy_row<M, O, F, false, true>(s, d, nullptr, n); } \
    void NAME##_uu(const uint8_t* s, uint8_t* d, int32_t n) { uyvy_row<M, O, F, false, false>(s, d, nullptr, n); }
// Variadic because the commas between the template arguments would otherwise split the call into
// several macro arguments.
#define FXLIB_DISCARD(...) (void)__VA_ARGS__
#define FXLIB_RESULT(...) return __VA_ARGS__
// The blue-first sets without test report true for every count; only the
// opaque-test sets report the test.
#define FXLIB_TRUE(...) \
    (void)__VA_ARGS__;   \
    return true

FXLIB_UYVA_SET(rgba_to_uyva_bt709, void, FXLIB_DISCARD, bt709, rgba_order, flavour::alpha_plane)
FXLIB_UYVA_SET(rgba_to_uyva_bt601, void, FXLIB_DISCARD, bt601, rgba_order, flavour::alpha_plane)
FXLIB_UYVA_SET(rgba_to_uyva_opaque_test_bt709, bool, FXLIB_RESULT, bt709, rgba_order, flavour::opaque_test)
FXLIB_UYVA_SET(rgba_to_uyva_opaque_test_bt601, bool, FXLIB_RESULT, bt601, rgba_order, flavour::opaque_test)
FXLIB_UYVA_SET(bgra_to_uyva_bt709, bool, FXLIB_TRUE, bt709, bgra_order, flavour::alpha_plane)
FXLIB_UYVA_SET(bgra_to_uyva_bt601, bool, FXLIB_TRUE, bt601, bgra_order, flavour::alpha_plane)
FXLIB_UYVA_SET(bgra_to_uyva_opaque_test_bt709, bool, FXLIB_RESULT, bt709, bgra_order, flavour::opaque_test)
FXLIB_UYVA_SET(bgra_to_uyva_opaque_test_bt601, bool, FXLIB_RESULT, bt601, bgra_order, flavour::opaque_test)

FXLIB_UYVY_SET(rgba_to_uyvy_bt709, bt709, rgba_order, flavour::plain)
FXLIB_UYVY_SET(rgba_to_uyvy_bt601, bt601, rgba_order, flavour::plain)
FXLIB_UYVY_SET(bgra_to_uyvy_bt709, bt709, bgra_order, flavour::plain)
FXLIB_UYVY_SET(bgra_to_uyvy_bt601, bt601, bgra_order, flavour::plain)
FXLIB_UYVY_SET(rgba_to_uyvy_premultiply_bt709, bt709_premultiplied, rgba_order, flavour::premultiplied)
FXLIB_UYVY_SET(bgra_to_uyvy_premultiply_bt709, bt709_premultiplied, bgra_order, flavour::premultiplied)

}  // namespace fxlib
