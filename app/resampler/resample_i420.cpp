// Three-plane 4:2:0 to UYVY, BGRA and RGBA.
#include "codec/fxlib/yuv_to_packed/yuv_to_packed.h"
#include "codec/fxlib/yuv_to_rgb/i420_to_rgb.h"
#include "app/resampler/resample_420_entries.h"
#include "app/resampler/yuv_row_kernels.h"

namespace resampler {
namespace {

// Binds the planar 4:2:0 conversions to their row kernels at compile time. Each output format has
// a struct of function pointers under the same five member names, and a family line lower down
// joins that struct to a public function name. The format names without a colour matrix are thin
// wrappers that forward to the BT.709 family. No state is kept between calls.
struct i420_uyvy_kernels {
  static constexpr auto identity = fxlib::i420_to_uyvy;
  static constexpr auto single_aligned = pack_planes_to_uyvy_aligned;
  static constexpr auto single_unaligned = pack_planes_to_uyvy_unaligned;
  static constexpr auto blend_aligned = blend_planes_to_uyvy_aligned;
  static constexpr auto blend_unaligned = blend_planes_to_uyvy_unaligned;
};

// Token pasting builds both the struct name and the kernel names from one argument: bgra_bt601
// gives i420_bgra_bt601_kernels, whose single_aligned is convert_planes_to_bgra_bt601_aligned. A
// format therefore needs all five functions under exactly these spellings, or its expansion does
// not compile.
#define ZAV_RESAMPLER_I420_RGB_KERNELS(format)                                      \
  struct i420_##format##_kernels {                                                 \
    static constexpr auto identity = fxlib::i420_to_##format;                      \
    static constexpr auto single_aligned = convert_planes_to_##format##_aligned;   \
    static constexpr auto single_unaligned = convert_planes_to_##format##_unaligned; \
    static constexpr auto blend_aligned = blend_planes_to_##format##_aligned;      \
    static constexpr auto blend_unaligned = blend_planes_to_##format##_unaligned;  \
  };
// Two byte orders times two matrices give four structs. Their names must match the second
// arguments of the family lines below.
ZAV_RESAMPLER_I420_RGB_KERNELS(bgra_bt601)
ZAV_RESAMPLER_I420_RGB_KERNELS(bgra_bt709)
ZAV_RESAMPLER_I420_RGB_KERNELS(rgba_bt601)
ZAV_RESAMPLER_I420_RGB_KERNELS(rgba_bt709)
#undef ZAV_RESAMPLER_I420_RGB_KERNELS

}  // namespace

// The first argument is the function name, the second the struct that supplies its kernels. The
// pairing is written by hand, so a bt601 name given a bt709 struct would still compile and convert
// with the wrong matrix.
ZAV_RESAMPLER_THREE_PLANE_FAMILY(resample_i420_to_uyvy, i420_uyvy_kernels)
ZAV_RESAMPLER_THREE_PLANE_FAMILY(resample_i420_to_bgra_bt601, i420_bgra_bt601_kernels)
ZAV_RESAMPLER_THREE_PLANE_FAMILY(resample_i420_to_bgra_bt709, i420_bgra_bt709_kernels)
ZAV_RESAMPLER_THREE_PLANE_FAMILY(resample_i420_to_rgba_bt601, i420_rgba_bt601_kernels)
ZAV_RESAMPLER_THREE_PLANE_FAMILY(resample_i420_to_rgba_bt709, i420_rgba_bt709_kernels)

void resample_i420_to_bgra(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                           const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height, uint8_t* dst,
                           int32_t dst_stride, int32_t dst_width, int32_t dst_height) {
  // A caller that names no matrix gets BT.709; BT.601 pictures have to go through the bt601 name.
  resample_i420_to_bgra_bt709(y, y_stride, cb, cb_stride, cr, cr_stride, width, height, dst, dst_stride, dst_width,
                              dst_height);
}
void resample_i420_to_bgra_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                                  const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height,
                                  uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,
                                  const float* scale, const float* offset) {
  // The scale and offset pointers are handed on unexamined, null included.
  resample_i420_to_bgra_bt709_scaled(y, y_stride, cb, cb_stride, cr, cr_stride, width, height, dst, dst_stride,
                                     dst_width, dst_height, scale, offset);
}
void resample_i420_to_rgba(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                           const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height, uint8_t* dst,
                           int32_t dst_stride, int32_t dst_width, int32_t dst_height) {
  // Same matrix as the BGRA wrapper, so the two byte orders agree in colour; change the default in
  // both or neither.
  resample_i420_to_rgba_bt709(y, y_stride, cb, cb_stride, cr, cr_stride, width, height, dst, dst_stride, dst_width,
                              dst_height);
}
void resample_i420_to_rgba_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                                  const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height,
                                  uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,
                                  const float* scale, const float* offset) {
  // Must forward to the same matrix as the wrapper without scale, or passing a mapping would also
  // shift the colours.
  resample_i420_to_rgba_bt709_scaled(y, y_stride, cb, cb_stride, cr, cr_stride, width, height, dst, dst_stride,
                                     dst_width, dst_height, scale, offset);
}

}  // namespace resampler
