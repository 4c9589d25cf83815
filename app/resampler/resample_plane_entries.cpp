// The single-plane entries:
// each wraps its arguments into records, tests alignment once and calls the
// matching body.
#include "app/resampler/resample_dispatch.h"
#include "app/resampler/resampler.h"
#include "app/resampler/resampler_kernels.h"

namespace resampler {

// Generates two functions for each family: one that takes a scale and offset, and one that calls
// it with null for both. Source and destination are tested separately, and only data and stride
// count, not width: a stride of 1920 is 120 x 16 and passes, while 1928 leaves 8 and sends the
// call to a _ua or _uu body. Exactly one of the four lambdas runs, and it runs before the function
// returns, so the addresses of the local records stay valid for the body.
#define ZAV_RESAMPLER_ONE_PLANE_ENTRY(family)                                                                  \
  void family##_scaled(const uint8_t* src, int32_t src_stride, int32_t src_width, int32_t src_height,          \
                       uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,                \
                       const float* scale, const float* offset) {                                             \
    const resample_plane in = source_plane(src, src_stride, src_width, src_height);                          \
    const resample_plane out{dst, dst_stride, dst_width, dst_height};                                        \
    call_alignment_variant(                                                                                  \
        resample_plane_aligned(in), resample_plane_aligned(out), [&] { family##_aa(&in, &out, scale, offset); }, \
        [&] { family##_au(&in, &out, scale, offset); }, [&] { family##_ua(&in, &out, scale, offset); },        \
        [&] { family##_uu(&in, &out, scale, offset); });                                                     \
  }                                                                                                          \
  void family(const uint8_t* src, int32_t src_stride, int32_t src_width, int32_t src_height, uint8_t* dst,     \
              int32_t dst_stride, int32_t dst_width, int32_t dst_height) {                                    \
    family##_scaled(src, src_stride, src_width, src_height, dst, dst_stride, dst_width, dst_height, nullptr,   \
                    nullptr);                                                                                \
  }

// Every family takes uint8_t pointers and resample_row adds the stride to them, so strides are in
// bytes whatever the sample size. A new family needs bodies with all four suffixes.
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u8x2)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u8)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u16_to_u8)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u16)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u16x2_to_u8x2)
ZAV_RESAMPLER_ONE_PLANE_ENTRY(resample_plane_u16x2)

#undef ZAV_RESAMPLER_ONE_PLANE_ENTRY

}  // namespace resampler
