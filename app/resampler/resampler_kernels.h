#pragma once

// The kernels behind the resampler's entry points: the processor probe, the
// packed 4:2:2 row table and line kernels, the 2:1 and 3:2 fast paths and the
// bodies of the single-plane entries. Every function is pure over caller
// memory; none allocates from the heap, none reports anything.

#include <cstdint>

#include "app/resampler/resample_plane.h"

namespace resampler {

// Processor flags, recorded once by a static initialiser before any entry
// runs. No path branches on them; the getters return them as 0 or 1.
void probe_cpu_features();
uint8_t cpu_has_ssse3();
uint8_t cpu_has_sse41();

// Row table for packed 4:2:2 rows (the resampler's shared table format):
// room for 32 + 160 * ceil(dst_width / 16) bytes, 16-byte aligned.
void build_packed_422_resample_table(uint8_t* table, float scale, float offset, int32_t src_width,
                                     int32_t dst_width);

// One source row through a packed table; writes exactly 2 * width bytes. The
// aligned form needs dst on a 16-byte boundary. Windows are read up to 12
// bytes past the row's last byte.
void resample_packed_422_line(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t width);
void resample_packed_422_line_unaligned(const uint8_t* table, uint8_t* dst, const uint8_t* src_row,
                                        int32_t width);

// Byte k of dst = (upper[k] * (64 - weight) + lower[k] * weight) >> 6 over
// 2 * width bytes. Lines start on 16-byte boundaries and are read in whole
// 32-byte blocks; the aligned form also needs dst on a 16-byte boundary.
void blend_packed_422_rows_aligned(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight,
                                   int32_t width);
void blend_packed_422_rows_unaligned(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight,
                                     int32_t width);

// Exact reductions of a packed 4:2:2 picture; width and height are the
// output's (width in pixels, even). Nothing is read outside the used source
// rows and nothing written outside the output rows.
void downscale_packed_422_2to1(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                               int32_t width, int32_t height);
void downscale_packed_422_3to2(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                               int32_t width, int32_t height);

// Bodies of the single-plane entries, one per alignment of source and
// destination (a = data and stride multiples of 16); the four of a family
// give identical bytes. scale and offset point to (x, y) pairs and are used
// only when both are non-null.
#define ZAV_RESAMPLER_PLANE_BODIES(family)                                                                   \
  void family##_aa(const resample_plane* src, const resample_plane* dst, const float* scale,                \
                   const float* offset);                                                                   \
  void family##_au(const resample_plane* src, const resample_plane* dst, const float* scale,                \
                   const float* offset);                                                                   \
  void family##_ua(const resample_plane* src, const resample_plane* dst, const float* scale,                \
                   const float* offset);                                                                   \
  void family##_uu(const resample_plane* src, const resample_plane* dst, const float* scale,                \
                   const float* offset);

ZAV_RESAMPLER_PLANE_BODIES(resample_plane_u8)
ZAV_RESAMPLER_PLANE_BODIES(resample_plane_u8x2)
ZAV_RESAMPLER_PLANE_BODIES(resample_plane_u16_to_u8)
ZAV_RESAMPLER_PLANE_BODIES(resample_plane_u16x2_to_u8x2)
ZAV_RESAMPLER_PLANE_BODIES(resample_plane_u16)
ZAV_RESAMPLER_PLANE_BODIES(resample_plane_u16x2)

#undef ZAV_RESAMPLER_PLANE_BODIES

}  // namespace resampler
