/*
 * Converts 4-byte RGB pixels to 4-byte pixels that each keep their own luma, chroma and alpha. The
 * template row444 does the arithmetic, with matrix, byte orders and alpha handling fixed at
 * compile time by a conversion constant; blocks of 8 pixels go through vectors and the rest
 * through scalar helpers. Each conversion is exported as four run kernels, one per alignment
 * combination, and a picture function that hands those four to rgb_to_444_entry. That function
 * selects one by alignment and calls it for the whole picture or for each row. No state outlives a
 * call.
 */
#include "codec/fxlib/rgb_to_yuv/rgb_to_yuva.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"
#include "codec/fxlib/rgb_to_yuv/rgb_weights.h"

#include <smmintrin.h>
#include <tmmintrin.h>

#include <cstddef>
#include <limits>

namespace fxlib {

namespace {

using namespace rgb_weights;

// In memory yuva is Y, Cb, Cr, A and ayuv is Cr, Cb, Y, A. Read as a little-endian 32-bit word,
// the second shows A, Y, Cb, Cr from the top byte down.
enum class out_order { yuva, ayuv };

// One conversion: matrix, source byte order, whether the fourth source byte
// is copied (else 255) and the output byte order.
struct conversion {
    // A conversion serves as a template argument, which C++20 allows only while every member is
    // public and of a structural type. A private or std::string member would stop row444 from
    // compiling.
    matrix m;
    byte_order source;
    bool copy_alpha;
    out_order order;
};

// Repeats one matrix row for four pixels, with the weights in the order the colours have in the
// source bytes. Red-first and blue-first input therefore differ only in this vector, and the
// pixels need no shuffle. The zero fourth weight keeps alpha out of the sum.
__m128i weight_vector(const int8_t (&row)[3], byte_order o)
{
    int8_t w[3] = {};
    weights_by_byte(row, o, w);
    return _mm_setr_epi8(w[0], w[1], w[2], 0, w[0], w[1], w[2], 0, w[0], w[1], w[2], 0, w[0], w[1], w[2], 0);
}

// Eight 16-bit sums, pixels 0 to 7 of the two groups, of one weight row.
inline __m128i sums8(__m128i a, __m128i b, __m128i w)
{
    // maddubs needs the unsigned pixels first and the signed weights second. It leaves two partial
    // sums per pixel, bytes 0 and 1 and bytes 2 and 3, which hadd adds; lanes 0 to 3 come from a,
    // 4 to 7 from b. A partial sum saturates at 32767, so positive weights for the first two bytes
    // may add up to 128 at most (255 * 128 = 32640).
    return _mm_hadd_epi16(_mm_maddubs_epi16(a, w), _mm_maddubs_epi16(b, w));
}

// Block of 8 pixels, then single pixels; every pixel is read completely
// before its bytes are written, so the destination may be the source.
template <conversion C, bool source_aligned, bool destination_aligned>
void row444(const uint8_t* src, uint8_t* dst, int32_t count)
{
    // Returns before either pointer is used, so an empty run may come with any pointers.
    if (count <= 0) return;
    // Widened so that the byte offset 4 * i does not overflow 32 bits for large counts.
    const ptrdiff_t n = count;
    ptrdiff_t i = 0;
    // Runs below 8 pixels skip the weight set-up and go straight to the single-pixel loop.
    if (n >= 8) {
        const __m128i wy = weight_vector(C.m.y, C.source);
        const __m128i wcb = weight_vector(C.m.cb, C.source);
        const __m128i wcr = weight_vector(C.m.cr, C.source);
        // The lanes match the words assembled below: 16 goes with luma and 128 with chroma, so the
        // 16 moves from lane 0 to lane 2 for ayuv. The 0 leaves the alpha lane empty.
        const __m128i offsets = C.order == out_order::yuva ? _mm_setr_epi16(16, 128, 128, 0, 16, 128, 128, 0)
                                                           : _mm_setr_epi16(128, 128, 16, 0, 128, 128, 16, 0);
        // Selects byte 3 of each pixel, which is the top byte of a little-endian 32-bit lane.
        const __m128i alpha_mask = _mm_set1_epi32(int32_t(0xFF000000u));
        for (; n - i >= 8; i += 8) {
            const __m128i a = simd::load<source_aligned>(src + 4 * i);
            const __m128i b = simd::load<source_aligned>(src + 4 * i + 16);
            // The logical shift reads the luma sum as unsigned: 12800 becomes 100, and 116 once
            // the offset is added.
            const __m128i y = _mm_srli_epi16(sums8(a, b, wy), 7);
            // Chroma sums carry a sign, so the shift must be arithmetic, and it rounds down: 300
            // gives 1 and ends as 129, -300 gives -2 and ends as 126.
            const __m128i cb = _mm_srai_epi16(sums8(a, b, wcb), 8);
            const __m128i cr = _mm_srai_epi16(sums8(a, b, wcr), 8);
            // Per pixel the words (first, Cb, third, 0): Y and Cr for yuva,
            // Cr and Y for ayuv.
            const __m128i first = C.order == out_order::yuva ? y : cr;
            const __m128i third = C.order == out_order::yuva ? cr : y;
            // With F for first, the words are F0 Cb0 F1 Cb1 F2 Cb2 F3 Cb3, so each 32-bit lane
            // holds the front half of one pixel.
            const __m128i pairs_lo = _mm_unpacklo_epi16(first, cb);
            const __m128i pairs_hi = _mm_unpackhi_epi16(first, cb);
            // Widening to 32 bits puts a zero word after each third value, which makes every lane
            // the back half of a pixel. A negative Cr keeps its 16-bit pattern, which is what the
            // 16-bit addition of 128 needs.
            const __m128i third_lo = _mm_cvtepu16_epi32(third);
            // The widening reads only the low four words, so pixels 4 to 7 are moved down first.
            const __m128i third_hi = _mm_cvtepu16_epi32(_mm_srli_si128(third, 8));
            // Interleaving the 32-bit halves gives F0 Cb0 T0 0 F1 Cb1 T1 0, with T for third: two
            // whole pixels in output order.
            const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi32(pairs_lo, third_lo), offsets);
            const __m128i p23 = _mm_add_epi16(_mm_unpackhi_epi32(pairs_lo, third_lo), offsets);
            const __m128i p45 = _mm_add_epi16(_mm_unpacklo_epi32(pairs_hi, third_hi), offsets);
            const __m128i p67 = _mm_add_epi16(_mm_unpackhi_epi32(pairs_hi, third_hi), offsets);
            // Clamps each word to 0..255. The fourth byte of every pixel is still 0 here, so an OR
            // is enough to fill in alpha.
            __m128i out0 = _mm_packus_epi16(p01, p23);
            __m128i out1 = _mm_packus_epi16(p45, p67);
            // Source and output pixels both take 4 bytes and keep alpha last, so the masked source
            // byte is already in place.
            if constexpr (C.copy_alpha) {
                out0 = _mm_or_si128(out0, _mm_and_si128(a, alpha_mask));
                out1 = _mm_or_si128(out1, _mm_and_si128(b, alpha_mask));
            } else {
                out0 = _mm_or_si128(out0, alpha_mask);
                out1 = _mm_or_si128(out1, alpha_mask);
            }
            simd::store<destination_aligned>(dst + 4 * i, out0);
            simd::store<destination_aligned>(dst + 4 * i + 16, out1);
        }
    }
    // Takes the last 0 to 7 pixels, so no pixel stays unconverted: a count of 13 is one block and
    // 5 single pixels.
    for (; i < n; ++i) {
        const uint8_t* p = src + 4 * i;
        // These sums and the rounding in luma and chroma must agree with the block above. Which
        // pixels land here depends on how the picture was split into runs, and a mismatch would
        // show as a change at row ends.
        const sums s = pixel_sums(C.m, C.source, p);
        // Fetched ahead of the writes, because p and q are the same address when a conversion runs
        // in place.
        const uint8_t a = C.copy_alpha ? p[3] : 255;
        const uint8_t y = luma(s.y), cb = chroma(s.cb), cr = chroma(s.cr);
        uint8_t* q = dst + 4 * i;
        q[0] = C.order == out_order::yuva ? y : cr;
        q[1] = cb;
        q[2] = C.order == out_order::yuva ? cr : y;
        q[3] = a;
    }
}

using row_fn = void (*)(const uint8_t*, uint8_t*, int32_t);

// The order is source first, destination second, and the brace lists below rely on it. The four
// pointers have one type, so a swapped pair would compile and give unaligned data to an aligned
// kernel.
struct row_set {
    row_fn aa, au, ua, uu;
};

// The picture as one run when it has one row or both strides equal its row
// length, else row by row. A run longer than a 32-bit count goes row by row
// instead, with the same bytes.
void rgb_to_444_entry(const row_set& k, const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                      int32_t width, int32_t height)
{
    // Settled first, so width and height are positive in the products and comparisons that follow.
    if (detail::is_empty_picture(width, height)) return;
    // Starts as the kernel without alignment needs, so f is valid even for a value outside the
    // four cases.
    row_fn f = k.uu;
    switch (pick_variant(is_aligned16(src, src_stride), is_aligned16(dst, dst_stride))) {
    case variant::aa: f = k.aa; break;
    case variant::au: f = k.au; break;
    case variant::ua: f = k.ua; break;
    case variant::uu: f = k.uu; break;
    }
    // With a single row no second row start is computed, so the strides need not match the row
    // length here. They were still part of the alignment choice above.
    if (height == 1) {
        f(src, dst, width);
        return;
    }
    // Computed in 64 bits because width * 4 exceeds the 32-bit range from a width of 536870912 on.
    // No 32-bit stride can equal such a row length, so that picture goes row by row.
    const int64_t row_bytes = int64_t(width) * 4;
    const int64_t pixels = int64_t(width) * height;
    // A gapless picture of 50000 by 50000 has 2500000000 pixels, more than the kernel's count can
    // hold, and falls through to the row loop.
    if (src_stride == row_bytes && dst_stride == row_bytes && pixels <= std::numeric_limits<int32_t>::max()) {
        f(src, dst, int32_t(pixels));
        return;
    }
    // Row offsets are formed in 64 bits for tall pictures. An in-place conversion needs equal
    // strides here: with a larger destination stride, a row could overwrite source pixels not yet
    // read.
    for (int32_t r = 0; r < height; ++r) f(src + int64_t(r) * src_stride, dst + int64_t(r) * dst_stride, width);
}

// constexpr because each constant is a template argument of row444. The sixteen cover every
// combination of two matrices, two source orders, alpha copied or filled, and two output orders.
constexpr conversion bgra_yuva_601{bt601, bgra_order, true, out_order::yuva};
constexpr conversion bgra_yuva_709{bt709, bgra_order, true, out_order::yuva};
constexpr conversion rgba_yuva_601{bt601, rgba_order, true, out_order::yuva};
constexpr conversion rgba_yuva_709{bt709, rgba_order, true, out_order::yuva};
// These four write 255 as alpha whatever the fourth source byte holds.
constexpr conversion bgrx_yuva_601{bt601, bgra_order, false, out_order::yuva};
constexpr conversion bgrx_yuva_709{bt709, bgra_order, false, out_order::yuva};
constexpr conversion rgbx_yuva_601{bt601, rgba_order, false, out_order::yuva};
constexpr conversion rgbx_yuva_709{bt709, rgba_order, false, out_order::yuva};
// From here on only the output order differs from the constants above: the sums are the same, and
// Y and Cr trade places.
constexpr conversion bgra_ayuv_601{bt601, bgra_order, true, out_order::ayuv};
constexpr conversion bgra_ayuv_709{bt709, bgra_order, true, out_order::ayuv};
constexpr conversion rgba_ayuv_601{bt601, rgba_order, true, out_order::ayuv};
constexpr conversion rgba_ayuv_709{bt709, rgba_order, true, out_order::ayuv};
constexpr conversion bgrx_ayuv_601{bt601, bgra_order, false, out_order::ayuv};
constexpr conversion bgrx_ayuv_709{bt709, bgra_order, false, out_order::ayuv};
constexpr conversion rgbx_ayuv_601{bt601, rgba_order, false, out_order::ayuv};
constexpr conversion rgbx_ayuv_709{bt709, rgba_order, false, out_order::ayuv};

}  // namespace

// The two flags must agree with the suffix, source first. A kernel with an aligned side relies on
// its caller for a 16-byte aligned pointer there; the choice of suffix does not change the bytes
// written.
void bgra_to_yuva_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_yuva_601, true, true>(s, d, n); }
void bgra_to_yuva_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_yuva_601, true, false>(s, d, n); }
void bgra_to_yuva_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_yuva_601, false, true>(s, d, n); }
void bgra_to_yuva_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_yuva_601, false, false>(s, d, n); }
// ss and ds count bytes, not pixels, since the row offsets are applied to uint8_t pointers.
void bgra_to_yuva_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    // The braces build a temporary row_set that lives until the call returns, which is long enough
    // because the entry does not keep the reference.
    rgb_to_444_entry({bgra_to_yuva_bt601_aa, bgra_to_yuva_bt601_au, bgra_to_yuva_bt601_ua, bgra_to_yuva_bt601_uu},
                     s, ss, d, ds, w, h);
}

// Differs from the BT.601 group only in the matrix, so for the same pixel the alpha byte is
// identical and just the three colour results can change.
void bgra_to_yuva_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_yuva_709, true, true>(s, d, n); }
void bgra_to_yuva_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_yuva_709, true, false>(s, d, n); }
void bgra_to_yuva_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_yuva_709, false, true>(s, d, n); }
void bgra_to_yuva_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_yuva_709, false, false>(s, d, n); }
void bgra_to_yuva_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({bgra_to_yuva_bt709_aa, bgra_to_yuva_bt709_au, bgra_to_yuva_bt709_ua, bgra_to_yuva_bt709_uu},
                     s, ss, d, ds, w, h);
}

// Red-first input: source bytes 10 20 30 40 are weighted as R = 10, G = 20, B = 30, and 40 comes
// out as the fourth byte. The blue-first groups take the same bytes as B = 10, G = 20, R = 30.
void rgba_to_yuva_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_yuva_601, true, true>(s, d, n); }
void rgba_to_yuva_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_yuva_601, true, false>(s, d, n); }
void rgba_to_yuva_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_yuva_601, false, true>(s, d, n); }
void rgba_to_yuva_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_yuva_601, false, false>(s, d, n); }
void rgba_to_yuva_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({rgba_to_yuva_bt601_aa, rgba_to_yuva_bt601_au, rgba_to_yuva_bt601_ua, rgba_to_yuva_bt601_uu},
                     s, ss, d, ds, w, h);
}

void rgba_to_yuva_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_yuva_709, true, true>(s, d, n); }
void rgba_to_yuva_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_yuva_709, true, false>(s, d, n); }
void rgba_to_yuva_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_yuva_709, false, true>(s, d, n); }
void rgba_to_yuva_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_yuva_709, false, false>(s, d, n); }
// A gapless picture of 7 by 2 pixels has strides of 28 and goes as one run of 14: a block and 6
// single pixels. With wider strides all 7 pixels of each row take the single-pixel loop, with the
// same result.
void rgba_to_yuva_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({rgba_to_yuva_bt709_aa, rgba_to_yuva_bt709_au, rgba_to_yuva_bt709_ua, rgba_to_yuva_bt709_uu},
                     s, ss, d, ds, w, h);
}

// For sources whose fourth byte carries no alpha: 10 20 30 0 comes out with alpha 255 here, but
// with alpha 0 from bgra_to_yuva_bt601.
void bgrx_to_yuva_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_yuva_601, true, true>(s, d, n); }
void bgrx_to_yuva_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_yuva_601, true, false>(s, d, n); }
void bgrx_to_yuva_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_yuva_601, false, true>(s, d, n); }
void bgrx_to_yuva_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_yuva_601, false, false>(s, d, n); }
void bgrx_to_yuva_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({bgrx_to_yuva_bt601_aa, bgrx_to_yuva_bt601_au, bgrx_to_yuva_bt601_ua, bgrx_to_yuva_bt601_uu},
                     s, ss, d, ds, w, h);
}

void bgrx_to_yuva_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_yuva_709, true, true>(s, d, n); }
void bgrx_to_yuva_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_yuva_709, true, false>(s, d, n); }
void bgrx_to_yuva_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_yuva_709, false, true>(s, d, n); }
void bgrx_to_yuva_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_yuva_709, false, false>(s, d, n); }
// Gapless rows of 5 pixels have a stride of 20, not a multiple of 16, so the unaligned kernel runs
// even when both pointers are aligned and the picture is one run.
void bgrx_to_yuva_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({bgrx_to_yuva_bt709_aa, bgrx_to_yuva_bt709_au, bgrx_to_yuva_bt709_ua, bgrx_to_yuva_bt709_uu},
                     s, ss, d, ds, w, h);
}

// The colour bytes equal those of rgba_to_yuva_bt601 for the same source; only the fourth output
// byte can differ.
void rgbx_to_yuva_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_yuva_601, true, true>(s, d, n); }
void rgbx_to_yuva_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_yuva_601, true, false>(s, d, n); }
void rgbx_to_yuva_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_yuva_601, false, true>(s, d, n); }
void rgbx_to_yuva_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_yuva_601, false, false>(s, d, n); }
void rgbx_to_yuva_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({rgbx_to_yuva_bt601_aa, rgbx_to_yuva_bt601_au, rgbx_to_yuva_bt601_ua, rgbx_to_yuva_bt601_uu},
                     s, ss, d, ds, w, h);
}

void rgbx_to_yuva_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_yuva_709, true, true>(s, d, n); }
void rgbx_to_yuva_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_yuva_709, true, false>(s, d, n); }
void rgbx_to_yuva_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_yuva_709, false, true>(s, d, n); }
void rgbx_to_yuva_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_yuva_709, false, false>(s, d, n); }
void rgbx_to_yuva_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({rgbx_to_yuva_bt709_aa, rgbx_to_yuva_bt709_au, rgbx_to_yuva_bt709_ua, rgbx_to_yuva_bt709_uu},
                     s, ss, d, ds, w, h);
}

// The output order changes to Cr, Cb, Y, A: a pixel that bgra_to_yuva_bt601 writes as 116 126 129
// 40 comes out here as 129 126 116 40.
void bgra_to_ayuv_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_ayuv_601, true, true>(s, d, n); }
void bgra_to_ayuv_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_ayuv_601, true, false>(s, d, n); }
void bgra_to_ayuv_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_ayuv_601, false, true>(s, d, n); }
void bgra_to_ayuv_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_ayuv_601, false, false>(s, d, n); }
void bgra_to_ayuv_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({bgra_to_ayuv_bt601_aa, bgra_to_ayuv_bt601_au, bgra_to_ayuv_bt601_ua, bgra_to_ayuv_bt601_uu},
                     s, ss, d, ds, w, h);
}

void bgra_to_ayuv_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_ayuv_709, true, true>(s, d, n); }
void bgra_to_ayuv_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_ayuv_709, true, false>(s, d, n); }
void bgra_to_ayuv_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_ayuv_709, false, true>(s, d, n); }
void bgra_to_ayuv_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgra_ayuv_709, false, false>(s, d, n); }
void bgra_to_ayuv_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({bgra_to_ayuv_bt709_aa, bgra_to_ayuv_bt709_au, bgra_to_ayuv_bt709_ua, bgra_to_ayuv_bt709_uu},
                     s, ss, d, ds, w, h);
}

// Cb stays in byte 1 and alpha in byte 3 in both output orders, so a reader that takes this output
// for yuva would mix up only Y and Cr.
void rgba_to_ayuv_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_ayuv_601, true, true>(s, d, n); }
void rgba_to_ayuv_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_ayuv_601, true, false>(s, d, n); }
void rgba_to_ayuv_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_ayuv_601, false, true>(s, d, n); }
void rgba_to_ayuv_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_ayuv_601, false, false>(s, d, n); }
void rgba_to_ayuv_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({rgba_to_ayuv_bt601_aa, rgba_to_ayuv_bt601_au, rgba_to_ayuv_bt601_ua, rgba_to_ayuv_bt601_uu},
                     s, ss, d, ds, w, h);
}

void rgba_to_ayuv_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_ayuv_709, true, true>(s, d, n); }
void rgba_to_ayuv_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_ayuv_709, true, false>(s, d, n); }
void rgba_to_ayuv_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_ayuv_709, false, true>(s, d, n); }
void rgba_to_ayuv_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgba_ayuv_709, false, false>(s, d, n); }
void rgba_to_ayuv_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({rgba_to_ayuv_bt709_aa, rgba_to_ayuv_bt709_au, rgba_to_ayuv_bt709_ua, rgba_to_ayuv_bt709_uu},
                     s, ss, d, ds, w, h);
}

// The constant 255 goes to byte 3 here too, since alpha comes last in memory in this order as
// well.
void bgrx_to_ayuv_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_ayuv_601, true, true>(s, d, n); }
void bgrx_to_ayuv_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_ayuv_601, true, false>(s, d, n); }
void bgrx_to_ayuv_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_ayuv_601, false, true>(s, d, n); }
void bgrx_to_ayuv_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_ayuv_601, false, false>(s, d, n); }
void bgrx_to_ayuv_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({bgrx_to_ayuv_bt601_aa, bgrx_to_ayuv_bt601_au, bgrx_to_ayuv_bt601_ua, bgrx_to_ayuv_bt601_uu},
                     s, ss, d, ds, w, h);
}

void bgrx_to_ayuv_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_ayuv_709, true, true>(s, d, n); }
void bgrx_to_ayuv_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_ayuv_709, true, false>(s, d, n); }
void bgrx_to_ayuv_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_ayuv_709, false, true>(s, d, n); }
void bgrx_to_ayuv_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<bgrx_ayuv_709, false, false>(s, d, n); }
void bgrx_to_ayuv_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({bgrx_to_ayuv_bt709_aa, bgrx_to_ayuv_bt709_au, bgrx_to_ayuv_bt709_ua, bgrx_to_ayuv_bt709_uu},
                     s, ss, d, ds, w, h);
}

// Combines red-first weights, filled alpha and the swapped order. All three are resolved in the
// constant rgbx_ayuv_601, so the loop costs no extra tests per pixel.
void rgbx_to_ayuv_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_ayuv_601, true, true>(s, d, n); }
void rgbx_to_ayuv_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_ayuv_601, true, false>(s, d, n); }
void rgbx_to_ayuv_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_ayuv_601, false, true>(s, d, n); }
void rgbx_to_ayuv_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_ayuv_601, false, false>(s, d, n); }
void rgbx_to_ayuv_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({rgbx_to_ayuv_bt601_aa, rgbx_to_ayuv_bt601_au, rgbx_to_ayuv_bt601_ua, rgbx_to_ayuv_bt601_uu},
                     s, ss, d, ds, w, h);
}

void rgbx_to_ayuv_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_ayuv_709, true, true>(s, d, n); }
void rgbx_to_ayuv_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_ayuv_709, true, false>(s, d, n); }
void rgbx_to_ayuv_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_ayuv_709, false, true>(s, d, n); }
void rgbx_to_ayuv_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { row444<rgbx_ayuv_709, false, false>(s, d, n); }
// As in the other picture functions, a width or height of 0 returns from the entry before any
// kernel runs and leaves the destination untouched.
void rgbx_to_ayuv_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    rgb_to_444_entry({rgbx_to_ayuv_bt709_aa, rgbx_to_ayuv_bt709_au, rgbx_to_ayuv_bt709_ua, rgbx_to_ayuv_bt709_uu},
                     s, ss, d, ds, w, h);
}

}  // namespace fxlib
