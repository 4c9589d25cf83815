/*
 * Applies a gain to rows of float samples and measures the level of a row. Mixing and copying
 * share one template that either adds to the destination or overwrites it; it steps through the
 * channels by byte stride and takes a linear ramp when the two gains differ, or a constant path
 * with shortcuts near 0 and 1. In-place scaling reuses the copy path on a single row.
 */
#include "kelvo/audio/mixing.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Kelvo::Zivid2 {
namespace mixing {

namespace {

template <typename T>
T* at_row(T* base, int stride_in_bytes, int channel)
{
    using byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
    // Strides count bytes, so the step is taken on a byte pointer; widening the channel first
    // keeps channel times stride from overflowing int.
    return reinterpret_cast<T*>(reinterpret_cast<byte*>(base) + static_cast<std::ptrdiff_t>(channel) * stride_in_bytes);
}

// The ramp in four lanes, each advanced by four steps after every four
// samples by repeated addition, as the vector kernels do: the same gains
// whichever form runs.
template <bool add>
void ramp_row(const float* src, float* dst, int n, float start, float step)
{
    float lane[4] = {start + 0.0f * step, start + 1.0f * step, start + 2.0f * step, start + 3.0f * step};
    const float step4 = 4.0f * step;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const float v = src[i + k] * lane[k];
            dst[i + k] = add ? dst[i + k] + v : v;
        }
        for (int k = 0; k < 4; ++k) lane[k] += step4;
    }
    // The lanes already hold the gains of the next samples, so the one to three left over use them
    // as they stand.
    for (int k = 0; i < n; ++i, ++k) {
        const float v = src[i] * lane[k];
        dst[i] = add ? dst[i] + v : v;
    }
}

template <bool add>
void run(const float* src, int src_stride, float* dst, int dst_stride, int n, int channels, float g0, float g1)
{
    if (n <= 0 || channels <= 0) return;
    if (g1 == constant_gain) g1 = g0;
    if (g0 != g1 || std::isnan(g0) || std::isnan(g1)) {
        // Dividing by n, not n - 1, leaves g1 for the next block: from 0 to 1 over 4 samples the
        // gains are 0, 0.25, 0.5 and 0.75.
        const float step = (g1 - g0) / static_cast<float>(n);
        for (int c = 0; c < channels; ++c)
            ramp_row<add>(at_row(src, src_stride, c), at_row(dst, dst_stride, c), n, g0, step);
        return;
    }
    const float g = g0;
    for (int c = 0; c < channels; ++c) {
        const float* s = at_row(src, src_stride, c);
        float* d = at_row(dst, dst_stride, c);
        // A gain this close to 0 clears the row when copying and leaves the destination as it is
        // when adding.
        if (std::fabs(g) < 1e-6f) {
            if (!add) std::memset(d, 0, sizeof(float) * static_cast<std::size_t>(n));
        } else if (std::fabs(g - 1.0f) < 1e-6f) {
            if (add)
                for (int i = 0; i < n; ++i) d[i] += s[i];
            else if (s != d)
                std::memmove(d, s, sizeof(float) * static_cast<std::size_t>(n));
        } else {
            for (int i = 0; i < n; ++i) d[i] = add ? d[i] + s[i] * g : s[i] * g;
        }
    }
}

}  // namespace

void mix(const float* src, int src_stride_in_bytes, float* dst, int dst_stride_in_bytes, int no_samples,
         int no_channels, float gain_start, float gain_end)
{
    run<true>(src, src_stride_in_bytes, dst, dst_stride_in_bytes, no_samples, no_channels, gain_start, gain_end);
}

void copy(const float* src, int src_stride_in_bytes, float* dst, int dst_stride_in_bytes, int no_samples,
          int no_channels, float gain_start, float gain_end)
{
    run<false>(src, src_stride_in_bytes, dst, dst_stride_in_bytes, no_samples, no_channels, gain_start, gain_end);
}

float vu(const float* samples, int count)
{
    // Only whole groups of four count: 7 samples measure as 4, and fewer than 4 give 0.
    const int n = count & ~3;
    if (n <= 0) return 0.0f;
    float s[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0}, p[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const float x = samples[i + k];
            s[k] += x;
            q[k] += x * x;
            p[k] = std::fmax(p[k], std::fabs(x));
        }
    }
    const float sum = (s[0] + s[1]) + (s[2] + s[3]);
    const float squares = (q[0] + q[1]) + (q[2] + q[3]);
    const float peak = std::fmax(std::fmax(p[0], p[1]), std::fmax(p[2], p[3]));
    const float inverse = 1.0f / static_cast<float>(n);
    float variance = (squares - sum * sum * inverse) * inverse;
    // Rounding can push the variance of a constant row just below 0; the negated test also turns
    // NaN into 0 before the square root.
    if (!(variance > 0.0f)) variance = 0.0f;
    const float d = std::sqrt(variance) * 1.4142135f;
    // d is the peak of a sine with this deviation. Up to d = 1/3 the weight is 1 and d is
    // returned; from 2/3 it is 0 and the peak is. With d = 0.5 and a peak of 0.6 the result is
    // 0.55.
    float w = 2.0f - 3.0f * d;
    if (std::isnan(w)) w = 1.0f;
    w = std::fmin(std::fmax(w, 0.0f), 1.0f);
    return (1.0f - w) * peak + w * d;
}

}  // namespace mixing

template <>
void scale<float>(float* __restrict samples, int count, float gain)
{
    if (gain == 1.0f) return;
    mixing::copy(samples, 0, samples, 0, count, 1, gain, gain);
}

}  // namespace Kelvo::Zivid2
