#pragma once
// Row kernels of the 4:2:0 bodies: they take resampled (or in-place) luma and
// chroma lines, blend two of each vertically with 6-bit weights (the lower
// line's share in 64ths) and write one destination row as UYVY, BGRA or
// RGBA. Chroma comes as two planes (Cb, Cr lines) or as one line of
// interleaved Cb, Cr pairs. Pixels 2m and 2m + 1 share chroma sample m; the
// last pixel of an odd width repeats the last of the width / 2 samples (the
// first, for a width of 1). Lines are read only within width luma bytes and
// max(width / 2, 1) chroma samples, and exactly width pixels are written.
// The aligned forms need the destination row on a 16-byte boundary.
#include <cstdint>

namespace resampler {

#define ZAV_RESAMPLER_STORE_FORMS(declare) declare(aligned) declare(unaligned)

#define ZAV_RESAMPLER_UYVY_KERNELS(store)                                                                      \
  void pack_planes_to_uyvy_##store(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* dst,    \
                                   int32_t width);                                                           \
  void blend_planes_to_uyvy_##store(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* cb0,            \
                                    const uint8_t* cb1, const uint8_t* cr0, const uint8_t* cr1, uint8_t* dst,  \
                                    int32_t luma_weight, int32_t chroma_weight, int32_t width);               \
  void pack_rows_to_uyvy_##store(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int32_t width);     \
  void blend_rows_to_uyvy_##store(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* chroma0,          \
                                  const uint8_t* chroma1, uint8_t* dst, int32_t luma_weight,                  \
                                  int32_t chroma_weight, int32_t width);
ZAV_RESAMPLER_STORE_FORMS(ZAV_RESAMPLER_UYVY_KERNELS)
#undef ZAV_RESAMPLER_UYVY_KERNELS

// Y'CbCr to RGB: T = 74 Y - 1192, red (T + kR Cr') >> 6, green
// (T - kGb Cb' - kGr Cr') >> 6, blue (T + kB Cb') >> 6 with Cb' = Cb - 128,
// Cr' = Cr - 128, each clipped to 0..255, alpha 255.
#define ZAV_RESAMPLER_RGB_KERNELS_OF(format, store)                                                           \
  void convert_planes_to_##format##_##store(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,         \
                                            uint8_t* dst, int32_t width);                                    \
  void blend_planes_to_##format##_##store(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* cb0,      \
                                          const uint8_t* cb1, const uint8_t* cr0, const uint8_t* cr1,          \
                                          uint8_t* dst, int32_t luma_weight, int32_t chroma_weight,           \
                                          int32_t width);                                                     \
  void convert_row_to_##format##_##store(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst,             \
                                         int32_t width);                                                      \
  void blend_rows_to_##format##_##store(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* chroma0,    \
                                        const uint8_t* chroma1, uint8_t* dst, int32_t luma_weight,            \
                                        int32_t chroma_weight, int32_t width);
#define ZAV_RESAMPLER_RGB_KERNELS(store)                \
  ZAV_RESAMPLER_RGB_KERNELS_OF(bgra_bt601, store)       \
  ZAV_RESAMPLER_RGB_KERNELS_OF(bgra_bt709, store)       \
  ZAV_RESAMPLER_RGB_KERNELS_OF(rgba_bt601, store)       \
  ZAV_RESAMPLER_RGB_KERNELS_OF(rgba_bt709, store)
ZAV_RESAMPLER_STORE_FORMS(ZAV_RESAMPLER_RGB_KERNELS)
#undef ZAV_RESAMPLER_RGB_KERNELS
#undef ZAV_RESAMPLER_RGB_KERNELS_OF
#undef ZAV_RESAMPLER_STORE_FORMS

}  // namespace resampler
