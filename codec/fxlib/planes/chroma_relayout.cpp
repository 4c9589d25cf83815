/*
 * Rearranges chroma between planar and interleaved layouts, widens it from 8 to 16 bits where
 * asked, and extracts the alpha plane of 16-bit RGBA. The routines that go from 4:2:0 to 4:2:2
 * write each source chroma row to two destination rows, repeating it without filtering. Each
 * routine picks aligned or unaligned access once for the whole picture, then runs a vector loop
 * and a scalar loop that finishes the row. The meaning of width and height differs: i420_to_nv16
 * takes the luma size, while the chroma-only routines count the samples and rows of their source
 * planes.
 */
#include "codec/fxlib/planes/chroma_relayout.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/scalar_access.h"
#include "codec/fxlib/frame/vector_access.h"
#include "codec/fxlib/planes/plane_copy.h"

#include <smmintrin.h>

#include <cstring>

namespace fxlib {

namespace {

// Cb and Cr bytes of one row interleaved into two destination rows.
template <bool sa, bool da>
void interleave_bytes_row(const uint8_t* cb, const uint8_t* cr, uint8_t* d0, uint8_t* d1, int32_t pairs)
{
    int32_t i = 0;
    for (; pairs - i >= 16; i += 16) {
        simd::prefetch_ahead(cb + i);
        simd::prefetch_ahead(cr + i);
        const __m128i u = simd::load<sa>(cb + i), v = simd::load<sa>(cr + i);
        // Taking u as the first operand puts Cb on the even bytes and Cr on the odd ones. Sixteen
        // pairs make 32 bytes, stored alike in both rows.
        const __m128i lo = _mm_unpacklo_epi8(u, v), hi = _mm_unpackhi_epi8(u, v);
        simd::store<da>(d0 + 2 * i, lo);
        simd::store<da>(d0 + 2 * i + 16, hi);
        simd::store<da>(d1 + 2 * i, lo);
        simd::store<da>(d1 + 2 * i + 16, hi);
    }
    for (; i < pairs; ++i) {
        d0[2 * i] = d1[2 * i] = cb[i];
        d0[2 * i + 1] = d1[2 * i + 1] = cr[i];
    }
}

}  // namespace

void i420_to_nv16(const uint8_t* sy, int32_t sy_stride, const uint8_t* scb, int32_t scb_stride, const uint8_t* scr,
                  int32_t scr_stride, uint8_t* dy, int32_t dy_stride, uint8_t* dc, int32_t dc_stride, int32_t width,
                  int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_plane_u8(sy, sy_stride, dy, dy_stride, width, height);
    // Halving rounds down, so an odd last column gets no chroma of its own. At height 5, two
    // source rows fill destination rows 0 to 3, and row 4 is then copied from row 3.
    const int32_t rows = height / 2, pairs = width / 2;
    // A picture one pixel wide or one row high gets its luma only. Leaving here also ensures that
    // the copy for an odd height has a filled row above it.
    if (rows <= 0 || pairs <= 0) return;
    const bool sa = is_aligned16_2planes(scb, scb_stride, scr, scr_stride);
    simd::with_variant(sa, is_aligned16(dc, dc_stride), [&]<bool a, bool b>() {
        for (int32_t r = 0; r < rows; ++r)
            interleave_bytes_row<a, b>(simd::row(scb, scb_stride, r), simd::row(scr, scr_stride, r),
                                       simd::row(dc, dc_stride, 2 * r), simd::row(dc, dc_stride, 2 * r + 1), pairs);
    });
    // An odd last luma row shares the last chroma row that exists.
    if (height & 1)
        std::memcpy(simd::row(dc, dc_stride, height - 1), simd::row(dc, dc_stride, height - 2), size_t(pairs) * 2);
}

void i420_uv_to_p216_uv(const uint8_t* scb, int32_t scb_stride, const uint8_t* scr, int32_t scr_stride,
                        uint8_t* d, int32_t d_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = is_aligned16_2planes(scb, scb_stride, scr, scr_stride);
    simd::with_variant(sa, is_aligned16(d, d_stride), [&]<bool a, bool b>() {
        const __m128i zero = _mm_setzero_si128();
        // height counts source chroma rows and width the Cb samples in each, so the destination
        // needs 2 * height rows of 4 * width bytes.
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* cb = simd::row(scb, scb_stride, r);
            const uint8_t* cr = simd::row(scr, scr_stride, r);
            uint8_t* d0 = simd::row(d, d_stride, 2 * r);
            uint8_t* d1 = simd::row(d, d_stride, 2 * r + 1);
            int32_t i = 0;
            for (; width - i >= 16; i += 16) {
                const __m128i u = simd::load<a>(cb + i), v = simd::load<a>(cr + i);
                const __m128i lo = _mm_unpacklo_epi8(u, v), hi = _mm_unpackhi_epi8(u, v);
                // The second interleave places a zero byte below each sample, so Cb 0x80 becomes
                // the word 0x8000. Sixteen samples of each plane grow to four vectors per row.
                const __m128i w[4] = {_mm_unpacklo_epi8(zero, lo), _mm_unpackhi_epi8(zero, lo),
                                      _mm_unpacklo_epi8(zero, hi), _mm_unpackhi_epi8(zero, hi)};
                for (int k = 0; k < 4; ++k) {
                    simd::store<b>(d0 + 4 * i + 16 * k, w[k]);
                    simd::store<b>(d1 + 4 * i + 16 * k, w[k]);
                }
            }
            for (; i < width; ++i) {
                const uint16_t u = uint16_t(cb[i] << 8), v = uint16_t(cr[i] << 8);
                put16(d0 + 4 * i, u);
                put16(d0 + 4 * i + 2, v);
                put16(d1 + 4 * i, u);
                put16(d1 + 4 * i + 2, v);
            }
        }
    });
}

void interleave_uv_u16(const uint8_t* s0, int32_t s0_stride, const uint8_t* s1, int32_t s1_stride, uint8_t* d,
                       int32_t d_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = is_aligned16_2planes(s0, s0_stride, s1, s1_stride);
    simd::with_variant(sa, is_aligned16(d, d_stride), [&]<bool a, bool b>() {
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* p = simd::row(s0, s0_stride, r);
            const uint8_t* q = simd::row(s1, s1_stride, r);
            uint8_t* o = simd::row(d, d_stride, r);
            int32_t i = 0;
            // Eight words from each plane become sixteen, hence the step of 2 * i on the sources
            // and 4 * i on the destination. Words move unchanged and rows are not doubled.
            for (; width - i >= 8; i += 8) {
                simd::prefetch_ahead(p + 2 * i);
                simd::prefetch_ahead(q + 2 * i);
                const __m128i u = simd::load<a>(p + 2 * i), v = simd::load<a>(q + 2 * i);
                simd::store<b>(o + 4 * i, _mm_unpacklo_epi16(u, v));
                simd::store<b>(o + 4 * i + 16, _mm_unpackhi_epi16(u, v));
            }
            for (; i < width; ++i) {
                put16(o + 4 * i, get16(p + 2 * i));
                put16(o + 4 * i + 2, get16(q + 2 * i));
            }
        }
    });
}

void nv12_uv_to_p216_uv(const uint8_t* s, int32_t s_stride, uint8_t* d, int32_t d_stride, int32_t width,
                        int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(is_aligned16(s, s_stride), is_aligned16(d, d_stride), [&]<bool a, bool b>() {
        const __m128i zero = _mm_setzero_si128();
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t* p = simd::row(s, s_stride, r);
            uint8_t* d0 = simd::row(d, d_stride, 2 * r);
            uint8_t* d1 = simd::row(d, d_stride, 2 * r + 1);
            int32_t i = 0;
            // width counts single bytes here, Cb and Cr together, since the source is already
            // interleaved. Each byte becomes one word in place, so the order is kept and an odd
            // count also works.
            for (; width - i >= 16; i += 16) {
                const __m128i v = simd::load<a>(p + i);
                const __m128i lo = _mm_unpacklo_epi8(zero, v), hi = _mm_unpackhi_epi8(zero, v);
                simd::store<b>(d0 + 2 * i, lo);
                simd::store<b>(d0 + 2 * i + 16, hi);
                simd::store<b>(d1 + 2 * i, lo);
                simd::store<b>(d1 + 2 * i + 16, hi);
            }
            for (; i < width; ++i) {
                put16(d0 + 2 * i, uint16_t(p[i] << 8));
                put16(d1 + 2 * i, uint16_t(p[i] << 8));
            }
        }
    });
}

void rgba64_to_a16(const uint8_t* s, int32_t s_stride, uint8_t* d, int32_t d_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    // The product is formed in 64 bits so that a large width cannot overflow. Rows are joined only
    // if both buffers are tightly packed, because a gap would be read as pixels.
    const bool one_run = height == 1 || (s_stride == int64_t(width) * 8 && d_stride == int64_t(width) * 2);
    simd::with_variant(is_aligned16(s, s_stride), is_aligned16(d, d_stride), [&]<bool a, bool b>() {
        // Bytes 6, 7, 14, 15 of each 16-byte load (the alphas of its two
        // pixels) to bytes 4k to 4k + 3 of the result.
        const __m128i pick[4] = {
            _mm_setr_epi8(6, 7, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
            _mm_setr_epi8(-1, -1, -1, -1, 6, 7, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1),
            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 6, 7, 14, 15, -1, -1, -1, -1),
            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 6, 7, 14, 15)};
        auto run = [&](const uint8_t* p, uint8_t* q, int64_t count) {
            int64_t i = 0;
            for (; count - i >= 8; i += 8) {
                // Four loads cover eight pixels, and each shuffle zeroes the bytes it does not
                // fill, so OR joins them. Pixel 5 is the second of load 2: its bytes 14 and 15 go
                // to result bytes 10 and 11, which is word 5.
                __m128i out = _mm_setzero_si128();
                for (int k = 0; k < 4; ++k)
                    out = _mm_or_si128(out, _mm_shuffle_epi8(simd::load<a>(p + 8 * i + 16 * k), pick[k]));
                simd::store<b>(q + 2 * i, out);
            }
            // Alpha is the fourth 16-bit word of an 8-byte pixel, hence the offset of 6.
            for (; i < count; ++i) put16(q + 2 * i, get16(p + 8 * i + 6));
        };
        if (one_run) return run(s, d, int64_t(width) * height);
        for (int32_t r = 0; r < height; ++r) run(simd::row(s, s_stride, r), simd::row(d, d_stride, r), width);
    });
}

}  // namespace fxlib
