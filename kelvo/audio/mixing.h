#pragma once
// Row kernels: copying and adding rows of samples with a constant gain or a
// linear ramp, the level of a row, and scaling in place. Ramps move the gain
// across a block so that gain changes never click; gain_end belongs to the
// first sample of the next block, so blocks chain without a jump.
#include <limits>

#include "kelvo/audio/export.h"

namespace Kelvo::Zivid2 {

namespace mixing {

// A gain_end of this value means "the same as gain_start".
inline constexpr float constant_gain = std::numeric_limits<float>::lowest();

KELVO_ZIVID2_API void mix(const float* src, int src_stride_in_bytes, float* dst, int dst_stride_in_bytes,
                          int no_samples, int no_channels, float gain_start, float gain_end = constant_gain);
KELVO_ZIVID2_API void copy(const float* src, int src_stride_in_bytes, float* dst, int dst_stride_in_bytes,
                           int no_samples, int no_channels, float gain_start, float gain_end = constant_gain);
// Level of a row: its sine-equivalent peak when quiet, its peak when loud.
KELVO_ZIVID2_API float vu(const float* samples, int count);

}  // namespace mixing

template <typename T>
void scale(T* __restrict samples, int count, T gain);

template <>
KELVO_ZIVID2_API void scale<float>(float* __restrict samples, int count, float gain);

}  // namespace Kelvo::Zivid2
