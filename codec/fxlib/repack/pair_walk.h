#pragma once
// The walk every 4:4:4 to 4:2:2 repacker shares: the alignment variant, one
// run or row by row, and per run 8-pixel steps then pairs, an odd last pixel
// left alone. A Pairs type supplies
//   static void step8<sa, da>(const uint8_t* src, uint8_t* dst, uint8_t* alpha, __m128i& and_alpha);
//   static void pair(const uint8_t* src, uint8_t* dst, uint8_t* alpha, uint8_t& and_alpha);
// where alpha may be null; the walk tells whether every alpha byte it wrote
// was 255.
#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/vector_access.h"

#include <smmintrin.h>

#include <cstdint>
#include <limits>

namespace fxlib::repack_detail {

template <class Pairs, bool sa, bool da>
bool pair_run(const uint8_t* src, uint8_t* dst, uint8_t* alpha, int64_t count)
{
    __m128i all = _mm_set1_epi8(-1);
    uint8_t tail = 0xFF;
    int64_t i = 0;
    for (; count - i >= 8; i += 8) {
        simd::prefetch_ahead(src + 4 * i);
        Pairs::template step8<sa, da>(src + 4 * i, dst + 2 * i, alpha ? alpha + i : nullptr, all);
    }
    for (; count - i >= 2; i += 2) Pairs::pair(src + 4 * i, dst + 2 * i, alpha ? alpha + i : nullptr, tail);
    return tail == 0xFF && _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) == 0xFFFF;
}

// Source 4 bytes and destination 2 bytes per pixel, the alpha plane (if any)
// 1; returns whether every alpha byte written was 255 (true for an empty
// picture).
template <class Pairs>
bool pair_walk(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, uint8_t* alpha,
               int32_t alpha_stride, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return true;
    const bool dst_aligned = alpha ? is_aligned16_2planes(dst, dst_stride, alpha, alpha_stride)
                                   : is_aligned16(dst, dst_stride);
    const int64_t pixels = int64_t(width) * height;
    const bool one_run = height == 1 || (src_stride == int64_t(width) * 4 && dst_stride == int64_t(width) * 2 &&
                                         (!alpha || alpha_stride == width) &&
                                         pixels <= std::numeric_limits<int32_t>::max());
    bool opaque = true;
    simd::with_variant(is_aligned16(src, src_stride), dst_aligned, [&]<bool sa, bool da>() {
        if (one_run) {
            opaque = pair_run<Pairs, sa, da>(src, dst, alpha, pixels);
            return;
        }
        for (int32_t r = 0; r < height; ++r)
            opaque = pair_run<Pairs, sa, da>(simd::row(src, src_stride, r), simd::row(dst, dst_stride, r),
                                             alpha ? simd::row(alpha, alpha_stride, r) : nullptr, width) &&
                     opaque;
    });
    return opaque;
}

}  // namespace fxlib::repack_detail
