// Two-plane 4:2:0 (a luma plane and a plane of Cb, Cr pairs) to UYVY, BGRA
// and RGBA.
#include "codec/fxlib/nv12/nv12_to_packed.h"
#include "codec/fxlib/nv12/nv12_to_rgb.h"
#include "app/resampler/resample_420_entries.h"
#include "app/resampler/yuv_row_kernels.h"

namespace resampler {
namespace {

// Binds the conversions from a luma plane and an interleaved chroma plane to their row kernels.
// The member names are the ones the I420 structs use, but the kernels behind them are the rows
// variants rather than the planes variants. The family lines pair each struct with a public name,
// and the wrappers at the end choose BT.709 where the caller names no matrix.
struct nv12_uyvy_kernels {
  static constexpr auto identity = fxlib::nv12_to_uyvy;
  static constexpr auto single_aligned = pack_rows_to_uyvy_aligned;
  static constexpr auto single_unaligned = pack_rows_to_uyvy_unaligned;
  static constexpr auto blend_aligned = blend_rows_to_uyvy_aligned;
  static constexpr auto blend_unaligned = blend_rows_to_uyvy_unaligned;
};

// For rgba_bt709 this yields nv12_rgba_bt709_kernels with identity set to
// fxlib::nv12_to_rgba_bt709. The single kernels are spelled convert_row and the blend kernels
// blend_rows, so a new format must follow both spellings.
#define ZAV_RESAMPLER_NV12_RGB_KERNELS(format)                                   \
  struct nv12_##format##_kernels {                                              \
    static constexpr auto identity = fxlib::nv12_to_##format;                   \
    static constexpr auto single_aligned = convert_row_to_##format##_aligned;   \
    static constexpr auto single_unaligned = convert_row_to_##format##_unaligned; \
    static constexpr auto blend_aligned = blend_rows_to_##format##_aligned;     \
    static constexpr auto blend_unaligned = blend_rows_to_##format##_unaligned; \
  };
// The argument is pasted as text, so it must be one identifier holding byte order and matrix
// together.
ZAV_RESAMPLER_NV12_RGB_KERNELS(bgra_bt601)
ZAV_RESAMPLER_NV12_RGB_KERNELS(bgra_bt709)
ZAV_RESAMPLER_NV12_RGB_KERNELS(rgba_bt601)
ZAV_RESAMPLER_NV12_RGB_KERNELS(rgba_bt709)
#undef ZAV_RESAMPLER_NV12_RGB_KERNELS

}  // namespace

// These use the two-plane macro because chroma arrives as one pointer and one stride, unlike the
// separate cb and cr arguments of I420. Each struct must carry the matrix and byte order that the
// function name promises.
ZAV_RESAMPLER_TWO_PLANE_FAMILY(resample_nv12_to_uyvy, nv12_uyvy_kernels)
ZAV_RESAMPLER_TWO_PLANE_FAMILY(resample_nv12_to_bgra_bt601, nv12_bgra_bt601_kernels)
ZAV_RESAMPLER_TWO_PLANE_FAMILY(resample_nv12_to_bgra_bt709, nv12_bgra_bt709_kernels)
ZAV_RESAMPLER_TWO_PLANE_FAMILY(resample_nv12_to_rgba_bt601, nv12_rgba_bt601_kernels)
ZAV_RESAMPLER_TWO_PLANE_FAMILY(resample_nv12_to_rgba_bt709, nv12_rgba_bt709_kernels)

void resample_nv12_to_bgra(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                           int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,
                           int32_t dst_height) {
  // BT.709 is the default here as in the I420 wrappers, so switching a caller between the two
  // layouts keeps the matrix.
  resample_nv12_to_bgra_bt709(y, y_stride, cbcr, cbcr_stride, width, height, dst, dst_stride, dst_width, dst_height);
}
void resample_nv12_to_bgra_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                                  int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride,
                                  int32_t dst_width, int32_t dst_height, const float* scale, const float* offset) {
  // Only the matrix is decided here; the mapping pointers pass through unchanged.
  resample_nv12_to_bgra_bt709_scaled(y, y_stride, cbcr, cbcr_stride, width, height, dst, dst_stride, dst_width,
                                     dst_height, scale, offset);
}
void resample_nv12_to_rgba(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                           int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,
                           int32_t dst_height) {
  // Differs from the BGRA wrapper in byte order alone.
  resample_nv12_to_rgba_bt709(y, y_stride, cbcr, cbcr_stride, width, height, dst, dst_stride, dst_width, dst_height);
}
void resample_nv12_to_rgba_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                                  int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride,
                                  int32_t dst_width, int32_t dst_height, const float* scale, const float* offset) {
  // Keep this on the same matrix as resample_nv12_to_rgba, so that supplying a scale changes
  // geometry and not colour.
  resample_nv12_to_rgba_bt709_scaled(y, y_stride, cbcr, cbcr_stride, width, height, dst, dst_stride, dst_width,
                                     dst_height, scale, offset);
}

}  // namespace resampler
