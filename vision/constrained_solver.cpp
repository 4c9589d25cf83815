// Least squares with box constraints by projected Gauss-Seidel on the
// normalised Gram matrix of the images.
#include "vision/constrained_solver.h"

#include <smmintrin.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include <Eigen/Core>

namespace Zurudezave::Optic {

namespace {

using Kelvo::Bitmaps::bitmap;
using Kelvo::Bitmaps::pixel_bgra_u8;

// Sum of B*B' + G*G' + R*R' over whole groups of four pixels.
std::uint64_t dot_bgr(const bitmap<pixel_bgra_u8>& a, const bitmap<pixel_bgra_u8>& b)
{
    // The mask zeroes alpha in both inputs, so its products add nothing to the sum.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    // A remainder of up to three pixels per row is dropped: a width of 10 gives 2 groups, so 8
    // pixels count. The loop bounds come from a alone, so b must be at least as large.
    const int groups = a.xres() / 4;
    std::uint64_t total = 0;
    for (int y = 0; y < a.yres(); ++y) {
        const auto* pa = reinterpret_cast<const __m128i*>(a(y));
        const auto* pb = reinterpret_cast<const __m128i*>(b(y));
        for (int g = 0; g < groups; ++g) {
            const __m128i va = _mm_and_si128(_mm_loadu_si128(pa + g), colour);
            const __m128i vb = _mm_and_si128(_mm_loadu_si128(pb + g), colour);
            const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
            const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
            __m128i s = _mm_add_epi32(lo, hi);  // at most 12 * 65025: fits in 32 bits
            // Swapping the 64-bit halves and then the neighbouring lanes folds all four partial
            // sums into lane 0.
            s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
            s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
            total += static_cast<std::uint32_t>(_mm_cvtsi128_si32(s));
        }
    }
    return total;
}

// dst = min(255, dst + (src * w) >> 8) for every byte, alpha included.
void add_weighted(bitmap<pixel_bgra_u8>& dst, int weight, const bitmap<pixel_bgra_u8>& src)
{
    // With w at most 256 the largest product is 255 * 256 = 65280, which still fits an unsigned
    // 16-bit lane. A source byte of 200 at weight 128 adds 25600 >> 8 = 100.
    const int w = weight < 0 ? 0 : (weight > 256 ? 256 : weight);
    const __m128i vw = _mm_set1_epi16(static_cast<short>(w));
    const __m128i zero = _mm_setzero_si128();
    const int groups = src.xres() / 4;
    for (int y = 0; y < src.yres(); ++y) {
        const auto* ps = reinterpret_cast<const __m128i*>(src(y));
        auto* pd = reinterpret_cast<__m128i*>(dst(y));
        for (int g = 0; g < groups; ++g) {
            const __m128i s = _mm_loadu_si128(ps + g);
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), vw), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), vw), 8);
            _mm_storeu_si128(pd + g, _mm_adds_epu8(_mm_loadu_si128(pd + g), _mm_packus_epi16(lo, hi)));
        }
    }
}

}  // namespace

// Solves the normal equations g x = h with each x(i) held in 0..1. The base takes no part in the
// fit; it is only drawn under the result.
void constrained_solver(const bitmap<pixel_bgra_u8>& base, const bitmap<pixel_bgra_u8>* images, int count,
                        const bitmap<pixel_bgra_u8>& target, int* const weights, bitmap<pixel_bgra_u8>* result)
{
    if (count < 0) throw std::bad_alloc();
    const Eigen::Index n = count;
    Eigen::MatrixXd g(n, n);
    Eigen::VectorXd h(n), x(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        h(i) = static_cast<double>(dot_bgr(images[i], target));
        // The matrix is symmetric, so each product is computed once and mirrored: 3 images need 6
        // products, not 9.
        for (Eigen::Index j = i; j < n; ++j) g(i, j) = g(j, i) = static_cast<double>(dot_bgr(images[i], images[j]));
    }
    // Dividing g and h by the same factor leaves the solution unchanged and brings the largest
    // entry to 1.
    const double s = n > 0 ? g.cwiseAbs().maxCoeff() : 0.0;
    g /= s;
    h /= s;
    x.setConstant(0.5);

    // The iteration contracts on a positive semi-definite matrix; the cap only
    // keeps a pathological input from holding the caller for ever.
    constexpr int max_sweeps = 100000;
    // Compared with a sum of squared changes: one weight moving by 1/512, about half a step on the
    // 0..255 scale, just reaches it.
    const double tolerance = std::ldexp(1.0, -18);
    for (int sweep = 0; sweep < max_sweeps; ++sweep) {
        double change = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double old = x(i);
            // Solves equation i for x(i) with the others fixed. Entries before i already hold this
            // sweep's values.
            double v = h(i);
            for (Eigen::Index j = 0; j < i; ++j) v -= g(i, j) * x(j);
            for (Eigen::Index j = i + 1; j < n; ++j) v -= g(i, j) * x(j);
            v /= g(i, i);
            // The comparison order matters: an all-black image gives 0 / 0 here, and NaN fails the
            // test and takes the 1.0 branch.
            v = v < 1.0 ? v : 1.0;  // NaN becomes 1
            v = v > 0.0 ? v : 0.0;
            x(i) = v;
            change += (v - old) * (v - old);
        }
        if (change < tolerance) break;
    }
    // Adding 0.5 before truncation rounds to nearest, so 0.5 becomes 128.
    for (Eigen::Index i = 0; i < n; ++i) weights[i] = static_cast<int>(255.0 * x(i) + 0.5);

    if (result == nullptr) return;
    result->resize(base.xres(), base.yres(), 16, 0);
    *result = base;
    // Contributions are never negative and saturate at 255, so the order of the images does not
    // change the blend.
    for (Eigen::Index i = 0; i < n; ++i) add_weighted(*result, weights[i], images[i]);
}

}  // namespace Zurudezave::Optic
