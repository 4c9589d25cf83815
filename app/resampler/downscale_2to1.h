#pragma once
// The half-size fast path: every 2 x 2 block of samples becomes the byte
// average of the byte averages of its two rows, for packed 4:2:2 pictures
// (luma with luma, chroma with chroma) and for 8-bit planes. Width and
// height are the output's (packed: pixels, even; plane: bytes); row r of a
// picture starts at pointer + r * stride. Only the used 2 * width x 2 *
// height source samples are read, none past the end of a row, and only the
// output rows' bytes are written.
#include <cstdint>

namespace resampler {

inline int32_t half_size(int32_t n) { return n / 2; }
inline int32_t half_size_even(int32_t n) { return half_size(n) & ~1; }

void downscale_plane_u8_2to1(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                             int32_t width, int32_t height);

// The bodies behind the two entries, by 16-byte alignment of source and
// destination (pointer and stride); all four give the same bytes.
#define ZAV_DOWNSCALE_2TO1_BODY(name)                                                                 \
  void name(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width, \
            int32_t height);
ZAV_DOWNSCALE_2TO1_BODY(downscale_packed_422_2to1_aa)
ZAV_DOWNSCALE_2TO1_BODY(downscale_packed_422_2to1_au)
ZAV_DOWNSCALE_2TO1_BODY(downscale_packed_422_2to1_ua)
ZAV_DOWNSCALE_2TO1_BODY(downscale_packed_422_2to1_uu)
ZAV_DOWNSCALE_2TO1_BODY(downscale_plane_u8_2to1_aa)
ZAV_DOWNSCALE_2TO1_BODY(downscale_plane_u8_2to1_au)
ZAV_DOWNSCALE_2TO1_BODY(downscale_plane_u8_2to1_ua)
ZAV_DOWNSCALE_2TO1_BODY(downscale_plane_u8_2to1_uu)
#undef ZAV_DOWNSCALE_2TO1_BODY

namespace detail {
// The AVX2 row: writes the first (out_bytes / 32) * 32 output bytes and
// returns how many it wrote; the caller finishes the row.
int32_t downscale_2to1_row_avx2(bool packed, const uint8_t* upper, const uint8_t* lower, uint8_t* dst,
                                int32_t out_bytes);
}  // namespace detail

}  // namespace resampler
