/*
 * Moves planes as byte rectangles: the three plain plane copies turn a width in samples into a row
 * length in bytes and leave the choice between one block and row by row to copy_rect. The two NV12
 * routines send luma through copy_plane_u8 first and then place the chroma rows, halving the
 * height with truncation. The opaque test has a loop of its own, because it gathers the alpha
 * bytes in the same pass that copies the pixels.
 */
#include "codec/fxlib/planes/plane_copy.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

#include <cstring>

namespace fxlib {

namespace {

// row_bytes per row over rows rows; one block copy when there is one row or
// both strides equal the row length. Alignment does not change a block copy,
// so there is no variant to pick.
void copy_rect(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int64_t row_bytes, int32_t rows)
{
    // row_bytes is 64-bit, so a row too long for a 32-bit stride simply fails the comparison. With
    // a positive row length, rows at 0 or below can also come this way, and the test on bytes
    // keeps a negative product from becoming a huge size_t.
    if (rows == 1 || (ss == row_bytes && ds == row_bytes)) {
        const int64_t bytes = row_bytes * rows;
        if (bytes > 0) std::memcpy(d, s, size_t(bytes));
        return;
    }
    if (rows <= 0 || row_bytes <= 0) return;
    for (int32_t r = 0; r < rows; ++r) std::memcpy(simd::row(d, ds, r), simd::row(s, ss, r), size_t(row_bytes));
}

// Copies count 4-byte pixels and tells whether byte 3 of every one is 255:
// 16 pixels a step through four vectors whose AND is tested once, then the
// rest as one block copy tested pixel by pixel.
template <bool source_aligned, bool destination_aligned>
bool copy_opaque_run(const uint8_t* s, uint8_t* d, int64_t count)
{
    // All ones is the neutral value for AND, so a run shorter than 16 pixels passes the vector
    // test and is judged by its tail alone.
    __m128i all = _mm_set1_epi8(-1);
    int64_t i = 0;
    for (; count - i >= 16; i += 16) {
        const uint8_t* p = s + 4 * i;
        uint8_t* q = d + 4 * i;
        const __m128i a = simd::load<source_aligned>(p), b = simd::load<source_aligned>(p + 16),
                      c = simd::load<source_aligned>(p + 32), e = simd::load<source_aligned>(p + 48);
        simd::store<destination_aligned>(q, a);
        simd::store<destination_aligned>(q + 16, b);
        simd::store<destination_aligned>(q + 32, c);
        simd::store<destination_aligned>(q + 48, e);
        // A non-opaque pixel does not end the loop, since the remaining pixels still have to be
        // copied; the verdict gathers here and is tested afterwards.
        all = _mm_and_si128(all, _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, e)));
    }
    const __m128i alpha_mask = _mm_set1_epi32(int32_t(0xFF000000u));
    // testc gives 1 when every bit of alpha_mask is also set in the gathered AND, that is when its
    // four alpha bytes are 255. On failure tail starts at 0, and further ANDs cannot raise it
    // again.
    uint32_t tail = _mm_testc_si128(all, alpha_mask) ? 0xFFFFFFFFu : 0u;
    const int64_t rest = count - i;
    if (rest > 0) {
        std::memcpy(d + 4 * i, s + 4 * i, size_t(rest) * 4);
        for (int64_t k = i; k < count; ++k) {
            uint32_t word;
            std::memcpy(&word, s + 4 * k, 4);
            tail &= word;
        }
    }
    // Byte 3 is the top byte of the little-endian word, so the comparison holds exactly when it is
    // 255, whatever the other bits: 0xFF000000 passes and 0xFEFFFFFF does not.
    return tail >= 0xFF000000u;
}

}  // namespace

void copy_plane_u8(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                   int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_rect(source, source_stride, destination, destination_stride, width, height);
}

void copy_plane_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                    int32_t destination_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_rect(source, source_stride, destination, destination_stride, int64_t(width) * 2, height);
}

void copy_plane_u32(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                    int32_t destination_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_rect(source, source_stride, destination, destination_stride, int64_t(width) * 4, height);
}

void copy_plane_u32_opaque_test(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                                int32_t destination_stride, int32_t width, int32_t height, uint8_t* opaque)
{
    // The null case goes first because the empty-picture branch below writes through opaque.
    if (!opaque) return copy_plane_u32(source, source_stride, destination, destination_stride, width, height);
    if (detail::is_empty_picture(width, height)) {
        *opaque = 1;
        return;
    }
    const int64_t row_bytes = int64_t(width) * 4;
    const bool one_run = height == 1 || (source_stride == row_bytes && destination_stride == row_bytes);
    bool all = true;
    simd::with_variant(is_aligned16(source, source_stride), is_aligned16(destination, destination_stride),
                       [&]<bool sa, bool da>() {
                           if (one_run) {
                               all = copy_opaque_run<sa, da>(source, destination, int64_t(width) * height);
                               return;
                           }
                           // The copy stands left of &&, which skips its right side once the left
                           // is false; with the flag first, the rows after a non-opaque one would
                           // not be copied.
                           for (int32_t r = 0; r < height; ++r)
                               all = copy_opaque_run<sa, da>(simd::row(source, source_stride, r),
                                                             simd::row(destination, destination_stride, r), width) &&
                                     all;
                       });
    *opaque = all ? 1 : 0;
}

void copy_nv12(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cbcr,
               int32_t source_cbcr_stride, uint8_t* destination_y, int32_t destination_y_stride,
               uint8_t* destination_cbcr, int32_t destination_cbcr_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_plane_u8(source_y, source_y_stride, destination_y, destination_y_stride, width, height);
    const int32_t rows = height / 2;
    // Rounds the row down to whole pairs: a width of 7 gives 6 bytes. A width or height of 1
    // leaves no chroma to copy, and the luma is the whole result.
    const int32_t row_bytes = width / 2 * 2;
    if (rows <= 0 || row_bytes <= 0) return;
    copy_rect(source_cbcr, source_cbcr_stride, destination_cbcr, destination_cbcr_stride, row_bytes, rows);
}

void nv12_to_nv16(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cbcr,
                  int32_t source_cbcr_stride, uint8_t* destination_y, int32_t destination_y_stride,
                  uint8_t* destination_cbcr, int32_t destination_cbcr_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    copy_plane_u8(source_y, source_y_stride, destination_y, destination_y_stride, width, height);
    // Height 5 gives 2 rows: source row 0 fills destination rows 0 and 1, row 1 fills 2 and 3, and
    // the odd-row copy at the end puts row 1 into row 4. Returning when there are no rows keeps
    // that last copy from asking for source row -1.
    const int32_t rows = height / 2;
    if (rows <= 0) return;
    const auto bytes = size_t(width);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* s = simd::row(source_cbcr, source_cbcr_stride, r);
        std::memcpy(simd::row(destination_cbcr, destination_cbcr_stride, 2 * r), s, bytes);
        std::memcpy(simd::row(destination_cbcr, destination_cbcr_stride, 2 * r + 1), s, bytes);
    }
    // An odd last luma row shares the last chroma row that exists.
    if (height & 1)
        std::memcpy(simd::row(destination_cbcr, destination_cbcr_stride, height - 1),
                    simd::row(source_cbcr, source_cbcr_stride, rows - 1), bytes);
}

}  // namespace fxlib
