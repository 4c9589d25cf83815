#pragma once
// The two-thirds fast path: three source rows give two output rows by
// cascaded byte averages (about 3/4 and 1/4), and three source samples two
// output samples by fixed 6-bit weights, for packed 4:2:2 pictures and for
// 8-bit planes. Width and height are the output's (packed: pixels, even;
// plane: bytes); source rows 0 to trunc(3 * height / 2) - 1 are used, and of
// each only ceil(3 * width / 4) pairs (packed) or ceil(3 * width / 2) bytes
// (plane). Nothing past those bytes is read and nothing outside the output
// rows' bytes is written.
#include <cstdint>

namespace resampler {

inline int32_t two_thirds_size(int32_t n) { return int32_t(uint32_t(n) * 2u) / 3; }
inline int32_t two_thirds_size_even(int32_t n) { return two_thirds_size(n) & ~1; }

void downscale_plane_u8_3to2(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                             int32_t width, int32_t height);

// The bodies behind the two entries, by the destination's 16-byte alignment
// (the source is always read with unaligned loads); both give the same bytes.
#define ZAV_DOWNSCALE_3TO2_BODY(name)                                                                 \
  void name(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width, \
            int32_t height);
ZAV_DOWNSCALE_3TO2_BODY(downscale_packed_422_3to2_ua)
ZAV_DOWNSCALE_3TO2_BODY(downscale_packed_422_3to2_uu)
ZAV_DOWNSCALE_3TO2_BODY(downscale_plane_u8_3to2_ua)
ZAV_DOWNSCALE_3TO2_BODY(downscale_plane_u8_3to2_uu)
#undef ZAV_DOWNSCALE_3TO2_BODY

namespace detail {
// The AVX2 rows: writes the first output bytes of rows d0 (and d1 when r2 is
// given) in steps of 32 while the step's reads stay within the used bytes,
// and returns how many it wrote; the caller finishes the rows.
int32_t downscale_3to2_rows_avx2(bool packed, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                 uint8_t* d0, uint8_t* d1, int32_t out_bytes, int32_t used);
}  // namespace detail

}  // namespace resampler
