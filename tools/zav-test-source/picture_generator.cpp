/*
 * Fills 4:2:0 planes with one colour or with a frame of a moving pattern. Both fill functions
 * convert RGB colours first and then write full-size luma and half-size chroma through the
 * caller's strides. The pattern depends on the frame index alone, so no state is kept between
 * frames.
 */
#include "tools/zav-test-source/picture_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zurudezave::ZAV::TestSource {

namespace {

std::uint8_t clamp_round(double v, double lo, double hi) { return std::uint8_t(std::lround(std::clamp(v, lo, hi))); }

// White, yellow, cyan, green, magenta, red, blue, black.
constexpr std::uint32_t bar_colours[8] = {0xffffff, 0xffff00, 0x00ffff, 0x00ff00,
                                          0xff00ff, 0xff0000, 0x0000ff, 0x000000};

void fill_rows(std::uint8_t* plane, int stride, int width, int height, std::uint8_t value)
{
    for (int y = 0; y < height; ++y) std::memset(plane + std::ptrdiff_t(y) * stride, value, std::size_t(width));
}

}  // namespace

ycbcr ycbcr_of_rgb(std::uint32_t rgb)
{
    const double r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    // The luma weights add up to 219, so white gives 16 + 219 = 235 and black stays at 16.
    const double y = 16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
    const double cb = 128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
    const double cr = 128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
    return {clamp_round(y, 16, 235), clamp_round(cb, 16, 240), clamp_round(cr, 16, 240)};
}

void fill_solid(const planes_420& p, std::uint32_t rgb)
{
    const ycbcr c = ycbcr_of_rgb(rgb);
    fill_rows(p.y, p.y_stride, p.width, p.height, c.y);
    fill_rows(p.cb, p.cb_stride, p.width / 2, p.height / 2, c.cb);
    fill_rows(p.cr, p.cr_stride, p.width / 2, p.height / 2, c.cr);
}

void fill_pattern(const planes_420& p, std::uint64_t index)
{
    ycbcr bars[8];
    for (int i = 0; i < 8; ++i) bars[i] = ycbcr_of_rgb(bar_colours[i]);
    // Bar width, shift, band height and band top are all even, so every edge falls between 2x2
    // pixel blocks and one chroma sample never straddles two colours. A width of 1920 gives bars
    // of 240.
    const int bar_width = std::max(2, p.width / 8) & ~1;
    const int shift = int((index * 4) % std::uint64_t(8 * bar_width));
    const int band = std::max(2, p.height / 16) & ~1;
    // At height 1080 the band is 66 rows high and starts again from the top at frame 540; near the
    // bottom it is cut off, not wrapped.
    const int band_top = int((index * 2) % std::uint64_t(p.height)) & ~1;
    const ycbcr white = ycbcr_of_rgb(0xffffff);
    for (int y = 0; y < p.height; ++y) {
        const bool in_band = y >= band_top && y < band_top + band;
        std::uint8_t* row = p.y + std::ptrdiff_t(y) * p.y_stride;
        for (int x = 0; x < p.width; ++x) row[x] = in_band ? white.y : bars[((x + shift) / bar_width) % 8].y;
    }
    for (int y = 0; y < p.height / 2; ++y) {
        const bool in_band = 2 * y >= band_top && 2 * y < band_top + band;
        std::uint8_t* cb = p.cb + std::ptrdiff_t(y) * p.cb_stride;
        std::uint8_t* cr = p.cr + std::ptrdiff_t(y) * p.cr_stride;
        for (int x = 0; x < p.width / 2; ++x) {
            // Chroma column x stands for luma columns 2x and 2x + 1, so the bar is looked up at
            // 2x.
            const ycbcr& c = in_band ? white : bars[((2 * x + shift) / bar_width) % 8];
            cb[x] = c.cb;
            cr[x] = c.cr;
        }
    }
}

}  // namespace Zurudezave::ZAV::TestSource
