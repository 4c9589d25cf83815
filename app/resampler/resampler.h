#pragma once
// The image resampler's entry points: bilinear scaling in 16.16 fixed point
// with 6-bit weights of three-plane (i420) and two-plane (nv12) 4:2:0
// pictures to UYVY, BGRA or RGBA, of UYVY pictures, and of single planes.
//
// Every entry has a fitted form and a _scaled form. scale and offset point to
// (x, y) pairs of floats: source samples per destination sample, and the
// source position of destination sample 0. Unless both are given, the fitted
// defaults scale = source / destination and offset = (source - destination)
// / (2 x destination) put destination sample centres on the source's.
// Sizes are the luma (or plane) sizes; the chroma planes are half of them,
// truncated. Strides are signed byte counts. Nothing is returned: a call
// whose sizes or mapping the resampler cannot serve (see the bodies) writes
// nothing. The default-matrix RGB entries use BT.709.
#include <cstdint>

#include "app/resampler/resample_plane.h"

namespace resampler {

#define ZAV_RESAMPLER_ALIGNMENT_BODIES(family, ...)                                                            \
  void family##_aa(__VA_ARGS__, const float* scale, const float* offset);                                   \
  void family##_au(__VA_ARGS__, const float* scale, const float* offset);                                   \
  void family##_ua(__VA_ARGS__, const float* scale, const float* offset);                                   \
  void family##_uu(__VA_ARGS__, const float* scale, const float* offset);

#define ZAV_RESAMPLER_THREE_PLANE(family)                                                                      \
  void family(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,     \
              int32_t cr_stride, int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride,               \
              int32_t dst_width, int32_t dst_height);                                                        \
  void family##_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,               \
                       const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height, uint8_t* dst,      \
                       int32_t dst_stride, int32_t dst_width, int32_t dst_height, const float* scale,          \
                       const float* offset);                                                                  \
  void family##_dispatch(const resample_plane* y, const resample_plane* cb, const resample_plane* cr,           \
                         const resample_plane* dst, const float* scale, const float* offset);                 \
  ZAV_RESAMPLER_ALIGNMENT_BODIES(family, const resample_plane* y, const resample_plane* cb,                    \
                                 const resample_plane* cr, const resample_plane* dst)

#define ZAV_RESAMPLER_TWO_PLANE(family)                                                                        \
  void family(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, int32_t width,      \
              int32_t height, uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height);         \
  void family##_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,           \
                       int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,      \
                       int32_t dst_height, const float* scale, const float* offset);                          \
  void family##_dispatch(const resample_plane* y, const resample_plane* cbcr, const resample_plane* dst,        \
                         const float* scale, const float* offset);                                            \
  ZAV_RESAMPLER_ALIGNMENT_BODIES(family, const resample_plane* y, const resample_plane* cbcr,                  \
                                 const resample_plane* dst)

// The one-plane entries; their bodies are declared with the kernels.
#define ZAV_RESAMPLER_ONE_PLANE_ENTRY(family)                                                                  \
  void family(const uint8_t* src, int32_t src_stride, int32_t src_width, int32_t src_height, uint8_t* dst,     \
              int32_t dst_stride, int32_t dst_width, int32_t dst_height);                                     \
  void family##_scaled(const uint8_t* src, int32_t src_stride, int32_t src_width, int32_t src_height,          \
                       uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,                \
                       const float* scale, const float* offset);

ZAV_RESAMPLER_THREE_PLANE(resample_i420_to_uyvy)
ZAV_RESAMPLER_THREE_PLANE(resample_i420_to_bgra_bt601)
ZAV_RESAMPLER_THREE_PLANE(resample_i420_to_bgra_bt709)
ZAV_RESAMPLER_THREE_PLANE(resample_i420_to_rgba_bt601)
ZAV_RESAMPLER_THREE_PLANE(resample_i420_to_rgba_bt709)
ZAV_RESAMPLER_TWO_PLANE(resample_nv12_to_uyvy)
ZAV_RESAMPLER_TWO_PLANE(resample_nv12_to_bgra_bt601)
ZAV_RESAMPLER_TWO_PLANE(resample_nv12_to_bgra_bt709)
ZAV_RESAMPLER_TWO_PLANE(resample_nv12_to_rgba_bt601)
ZAV_RESAMPLER_TWO_PLANE(resample_nv12_to_rgba_bt709)

// Packed 4:2:2 (UYVY), the tester's path; widths count pixels.
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_packed_422)
ZAV_RESAMPLER_ALIGNMENT_BODIES(resample_packed_422, const resample_plane* src, const resample_plane* dst)

ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u8x2)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u8)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u16_to_u8)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u16)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u16x2_to_u8x2)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u16x2)

#undef ZAV_RESAMPLER_ONE_PLANE_ENTRY
#undef ZAV_RESAMPLER_TWO_PLANE
#undef ZAV_RESAMPLER_THREE_PLANE
#undef ZAV_RESAMPLER_ALIGNMENT_BODIES

// The default matrix (BT.709), entries of their own.
void resample_i420_to_bgra(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                           const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height, uint8_t* dst,
                           int32_t dst_stride, int32_t dst_width, int32_t dst_height);
void resample_i420_to_bgra_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                                  const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height,
                                  uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,
                                  const float* scale, const float* offset);
void resample_i420_to_rgba(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                           const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height, uint8_t* dst,
                           int32_t dst_stride, int32_t dst_width, int32_t dst_height);
void resample_i420_to_rgba_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                                  const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height,
                                  uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,
                                  const float* scale, const float* offset);
void resample_nv12_to_bgra(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                           int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,
                           int32_t dst_height);
void resample_nv12_to_bgra_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                                  int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride,
                                  int32_t dst_width, int32_t dst_height, const float* scale, const float* offset);
void resample_nv12_to_rgba(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                           int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,
                           int32_t dst_height);
void resample_nv12_to_rgba_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                                  int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride,
                                  int32_t dst_width, int32_t dst_height, const float* scale, const float* offset);

}  // namespace resampler
