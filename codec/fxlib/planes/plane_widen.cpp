/*
 * Widens 8-bit samples to 16 bits by placing each source byte in the high byte of a little-endian
 * word. The entry points drop empty pictures, choose one of four alignment variants through
 * with_variant before any loop starts, and hand runs of samples to widen_run. plane_u8_to_u16
 * passes a contiguous plane as a single run and anything else row by row. nv12_to_p216 sends luma
 * through that path but walks chroma itself, because one source chroma row has to feed two
 * destination rows.
 */
#include "codec/fxlib/planes/plane_widen.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

namespace fxlib {

namespace {

// count bytes from s into count samples at each of the outputs destinations
// (one row, or the two rows a 4:2:0 chroma row serves): 16 samples per step,
// then one at a time.
template <bool sa, bool da, int outputs>
void widen_run(const uint8_t* s, uint8_t* const* d, ptrdiff_t count)
{
    const __m128i zero = _mm_setzero_si128();
    ptrdiff_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = simd::load<sa>(s + i);
        // Zero is the first operand, so it becomes the low byte of each word and the sample the
        // high byte: 0x80 turns into 0x8000. With the operands swapped the result would be 0x0080.
        const __m128i lo = _mm_unpacklo_epi8(zero, v);
        const __m128i hi = _mm_unpackhi_epi8(zero, v);
        // The source is loaded and unpacked once per step, however many rows receive it.
        for (int o = 0; o < outputs; ++o) {
            simd::store<da>(d[o] + 2 * i, lo);
            simd::store<da>(d[o] + 2 * i + 16, hi);
        }
    }
    for (; i < count; ++i) {
        for (int o = 0; o < outputs; ++o) {
            d[o][2 * i] = 0;
            d[o][2 * i + 1] = s[i];
        }
    }
}

}  // namespace

void plane_u8_to_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                     int32_t destination_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    simd::with_variant(is_aligned16(source, source_stride), is_aligned16(destination, destination_stride),
                      [&]<bool sa, bool da>() {
                          // Both planes must be free of gaps for one run: width 1920 needs strides
                          // of exactly 1920 and 3840. The 64-bit products keep a large width or
                          // area from wrapping.
                          if (height == 1 ||
                              (source_stride == width && int64_t(destination_stride) == int64_t(width) * 2)) {
                              widen_run<sa, da, 1>(source, &destination, int64_t(width) * height);
                              return;
                          }
                          for (int32_t r = 0; r < height; ++r) {
                              uint8_t* d = simd::row(destination, destination_stride, r);
                              widen_run<sa, da, 1>(simd::row(source, source_stride, r), &d, width);
                          }
                      });
}

void expand_plane_u8_to_u16(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                            int32_t destination_stride, int32_t width, int32_t height)
{
    plane_u8_to_u16(source, source_stride, destination, destination_stride, width, height);
}

void nv12_to_p216(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cbcr,
                  int32_t source_cbcr_stride, uint8_t* destination_y, int32_t destination_y_stride,
                  uint8_t* destination_cbcr, int32_t destination_cbcr_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    plane_u8_to_u16(source_y, source_y_stride, destination_y, destination_y_stride, width, height);
    // Only the height / 2 chroma rows of the source exist; an odd last luma
    // row shares the last of them.
    const int32_t rows = height / 2;
    // Height 1 gives rows = 0. Leaving here also keeps the odd-row step below from addressing
    // source row -1.
    if (rows <= 0) return;
    simd::with_variant(is_aligned16(source_cbcr, source_cbcr_stride),
                      is_aligned16(destination_cbcr, destination_cbcr_stride), [&]<bool sa, bool da>() {
                          for (int32_t r = 0; r < rows; ++r) {
                              uint8_t* d[2] = {simd::row(destination_cbcr, destination_cbcr_stride, 2 * r),
                                               simd::row(destination_cbcr, destination_cbcr_stride, 2 * r + 1)};
                              widen_run<sa, da, 2>(simd::row(source_cbcr, source_cbcr_stride, r), d, width);
                          }
                          // The loop has filled rows 0 to 2 * rows - 1. For height 5, rows is 2,
                          // so row 4 is still unwritten and is taken from source row 1.
                          if (height & 1) {
                              uint8_t* d = simd::row(destination_cbcr, destination_cbcr_stride, height - 1);
                              widen_run<sa, da, 1>(simd::row(source_cbcr, source_cbcr_stride, rows - 1), &d,
                                                   width);
                          }
                      });
}

}  // namespace fxlib
