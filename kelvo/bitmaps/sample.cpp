/*
 * Blends the four pixels around a position, in two independent ways. The free functions take float
 * positions: locate splits them into a pixel index and a fraction, and at supplies zeros for
 * neighbours outside the image. The sampler takes integer positions with 8 fractional bits;
 * reference has to set pointer, stride and limits first, and sample or sample_edge must bring a
 * position into range before interpolate reads memory without checks.
 */
#include "kelvo/bitmaps/sample.h"

#include <cmath>
#include <cstdint>

namespace Kelvo::Bitmaps::sample {
namespace {

// Channels as floats, so one interpolation serves both pixel types.
template <typename P>
struct channels {
    float c[4];
};

// The order b, g, r, a must match the order in which bilinear builds its result from out[0] to
// out[3].
channels<pixel_bgra_u8> read(const pixel_bgra_u8& p) { return {{float(p.b), float(p.g), float(p.r), float(p.a)}}; }
channels<pixel_bgra_f32> read(const pixel_bgra_f32& p) { return {{p.b, p.g, p.r, p.a}}; }

template <typename P>
channels<P> at(const bitmap<P>& image, int x, int y)
{
    // The empty braces zero all four channels, which is the transparent black used outside the
    // image.
    if (x < 0 || y < 0 || x >= image.xres() || y >= image.yres()) return {};
    return read(image(x, y));
}

struct position {
    int x0, y0;
    float fx, fy;
};

// Positions beyond what an int holds are outside any bitmap: all four
// neighbours then count as transparent black.
bool locate(float x, float y, position& p)
{
    // Subtracting 0.5 moves pixel centres onto whole numbers: x = 2.25 gives 1.75, so x0 = 1 and
    // fx = 0.75, a quarter of pixel 1 and three quarters of pixel 2.
    const float sx = std::floor(x - 0.5f), sy = std::floor(y - 0.5f);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The bound keeps the casts to int defined and leaves room for x0 + 1.
    if (!(sx > -1e9f && sx < 1e9f && sy > -1e9f && sy < 1e9f)) return false;
    p = {static_cast<int>(sx), static_cast<int>(sy), (x - 0.5f) - sx, (y - 0.5f) - sy};
    return true;
}

}  // namespace

pixel_bgra_u8 bilinear(const bitmap<pixel_bgra_u8>& image, float x, float y)
{
    position p;
    if (!locate(x, y, p)) return {};
    const auto c00 = at(image, p.x0, p.y0), c10 = at(image, p.x0 + 1, p.y0);
    const auto c01 = at(image, p.x0, p.y0 + 1), c11 = at(image, p.x0 + 1, p.y0 + 1);
    std::uint8_t out[4];
    for (int i = 0; i < 4; ++i) {
        // The 0.5 turns the truncating cast into rounding. At x = 0, y = 0.5 a 255 channel of
        // pixel (0, 0) blends half with the outside: 0.5 + 127.5 = 128.
        const float v = ((c00.c[i] * (1 - p.fy) + c01.c[i] * p.fy) * (1 - p.fx) + 0.5f) +
                        (c10.c[i] * (1 - p.fy) + c11.c[i] * p.fy) * p.fx;
        out[i] = static_cast<std::uint8_t>(static_cast<int>(v));
    }
    return {out[0], out[1], out[2], out[3]};
}

pixel_bgra_f32 bilinear(const bitmap<pixel_bgra_f32>& image, float x, float y)
{
    position p;
    if (!locate(x, y, p)) return {};
    const auto c00 = at(image, p.x0, p.y0), c10 = at(image, p.x0 + 1, p.y0);
    const auto c01 = at(image, p.x0, p.y0 + 1), c11 = at(image, p.x0 + 1, p.y0 + 1);
    float out[4];
    // Neither rounded nor clamped, so values beyond 0..1 pass through.
    for (int i = 0; i < 4; ++i)
        out[i] = (c10.c[i] * (1 - p.fy) + c11.c[i] * p.fy) * p.fx + (c00.c[i] * (1 - p.fy) + c01.c[i] * p.fy) * (1 - p.fx);
    return {out[0], out[1], out[2], out[3]};
}

template <typename T>
void bilinear_sampler<T>::reference(const void* p, int xres, int yres, int stride_in_bytes)
{
    data = static_cast<const std::uint8_t*>(p);
    stride = stride_in_bytes;
    const auto limit = [](int res) {
        // For 10 pixels the limit is 2303, pixel 8 with fraction 255, whose right neighbour is
        // pixel 9. One pixel gives -1. The 64-bit product avoids overflow for large sizes.
        const std::int64_t l = static_cast<std::int64_t>(res) * 256 - 257;
        return static_cast<std::int32_t>(l > INT32_MAX ? INT32_MAX : l);
    };
    x_limit = limit(xres);
    y_limit = limit(yres);
    if (xres <= 0 || yres <= 0) data = nullptr;  // nothing to sample
}

template <typename T>
void bilinear_sampler<T>::sample(T& out, int x, int y) const
{
    // The upper clamp has to come first: with a limit of -1, for a bitmap one pixel wide, the
    // lower clamp then still ends at 0.
    x = x > x_limit ? x_limit : x;
    x = x < 0 ? 0 : x;
    y = y > y_limit ? y_limit : y;
    y = y < 0 ? 0 : y;
    interpolate(out, x, y);
}

template <typename T>
bool bilinear_sampler<T>::sample_edge(T& out, int x, int y) const
{
    if (x < 0 || x > x_limit || y < 0 || y > y_limit) return false;
    interpolate(out, x, y);
    return true;
}

template <typename T>
void bilinear_sampler<T>::interpolate(T& out, int x, int y) const
{
    if (data == nullptr) return;
    // Both positions are non-negative here, so the low 8 bits are the fraction and the shift by 8
    // gives the pixel index.
    const int fx = x & 255, fy = y & 255;
    const std::uint8_t* p = data + static_cast<std::ptrdiff_t>(y >> 8) * stride + static_cast<std::ptrdiff_t>(x >> 8) * sizeof(T);
    // A neighbour of weight zero is not read, so a sampler of a bitmap one pixel
    // wide or high stays inside it.
    const std::uint8_t* q = fy != 0 ? p + stride : p;
    const std::ptrdiff_t right = fx != 0 ? static_cast<std::ptrdiff_t>(sizeof(T)) : 0;
    // The weights sum to 65536, so the shift by 16 normalises and drops the remainder. With fy = 0
    // and fx = 64, channels 100 and 200 give (100 * 49152 + 200 * 16384) >> 16 = 125.
    const int w00 = (256 - fy) * (256 - fx), w10 = (256 - fy) * fx, w01 = fy * (256 - fx), w11 = fy * fx;
    auto* o = reinterpret_cast<std::uint8_t*>(&out);
    for (std::size_t c = 0; c < sizeof(T); ++c)
        o[c] = static_cast<std::uint8_t>((p[c] * w00 + p[c + right] * w10 + q[c] * w01 + q[c + right] * w11) >> 16);
}

// The member bodies exist only in this source file, so another pixel type needs an instantiation
// here and a matching extern declaration in the header.
template class bilinear_sampler<pixel_bgra_u8>;
template class bilinear_sampler<pixel_y_u8>;

}  // namespace Kelvo::Bitmaps::sample
