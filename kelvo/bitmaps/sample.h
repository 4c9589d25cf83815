#pragma once
// Bilinear sampling: free functions at floating-point positions (pixel centres
// at half-integers, transparent black outside), and sampler objects at 24.8
// fixed-point positions for inner loops (pixel (i, j) exactly at (256 i, 256 j)).
#include <cstdint>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps::sample {

KELVO_BITMAPS_API pixel_bgra_u8 bilinear(const bitmap<pixel_bgra_u8>& image, float x, float y);
KELVO_BITMAPS_API pixel_bgra_f32 bilinear(const bitmap<pixel_bgra_f32>& image, float x, float y);

// A sampler bound to a bitmap it does not own. The limits are the largest
// positions whose right and lower neighbours still lie inside the bitmap.
template <typename T>
class KELVO_BITMAPS_API bilinear_sampler {
public:
    const std::uint8_t* data = nullptr;
    std::int32_t stride = 0;
    std::int32_t x_limit = 0;
    std::int32_t y_limit = 0;

    bilinear_sampler() = default;
    explicit bilinear_sampler(const bitmap<T>& image) { reference(image); }
    bilinear_sampler(const void* p, int xres, int yres, int stride_in_bytes) { reference(p, xres, yres, stride_in_bytes); }

    void reference(const bitmap<T>& image) { reference(image(), image.xres(), image.yres(), image.stride_in_bytes()); }
    void reference(const void* p, int xres, int yres, int stride_in_bytes);
    void clear() { *this = bilinear_sampler(); }

    // Position clamped into the bitmap.
    void sample(T& out, int x, int y) const;
    // False, with out untouched, for a position outside the limits.
    bool sample_edge(T& out, int x, int y) const;

private:
    void interpolate(T& out, int x, int y) const;
};

using bilinear_bgra_u8 = bilinear_sampler<pixel_bgra_u8>;
using bilinear_y_u8 = bilinear_sampler<pixel_y_u8>;

extern template class bilinear_sampler<pixel_bgra_u8>;
extern template class bilinear_sampler<pixel_y_u8>;

}  // namespace Kelvo::Bitmaps::sample
