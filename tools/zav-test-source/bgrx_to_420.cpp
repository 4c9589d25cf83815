/*
 * Converts rows of 32-bit BGRX pixels into separate luma and chroma planes with integer
 * arithmetic, taking every (1 << shift)-th source pixel in both directions. The conversion walks
 * the destination in 2x2 blocks: each gets four luma values from luma and one Cb and one Cr value
 * from chroma, which works on the sums of the block's pixels. Blocks that the picture covers
 * partly or not at all are filled up with black, so an even-sized destination is written
 * completely whatever the source's size.
 */
#include "tools/zav-test-source/bgrx_to_420.h"

#include <algorithm>
#include <cstring>

namespace Zurudezave::ZAV::TestSource {

namespace {

// ycbcr_of_rgb's coefficients over 255, in 16 fractional bits.
constexpr int y_r = 16829, y_g = 33039, y_b = 6416;
// This row and the next each sum to zero (-9714 - 19070 + 28784 = 0), so a grey pixel gives
// exactly 128. A changed coefficient has to keep that sum.
constexpr int cb_r = -9714, cb_g = -19070, cb_b = 28784;
constexpr int cr_r = 28784, cr_g = -24103, cr_b = -4681;

inline std::uint8_t luma(int r, int g, int b)
{
    // The added 1 << 15 is one half, so the shift rounds. White gives 255 * 56284 + 32768, which
    // shifts down to 219, and 16 + 219 = 235.
    return std::uint8_t(16 + ((y_r * r + y_g * g + y_b * b + (1 << 15)) >> 16));
}

// r, g, b: sums of four pixels; 18 fractional bits then.
inline std::uint8_t chroma(int r, int g, int b, int kr, int kg, int kb)
{
    return std::uint8_t(std::clamp(128 + ((kr * r + kg * g + kb * b + (1 << 17)) >> 18), 16, 240));
}

}  // namespace

void bgrx_picture::resize(int w, int h)
{
    width = w;
    height = h;
    stride = w * 4;
    pixels.resize(std::size_t(stride) * std::size_t(h));
}

picture_size encoded_size_of(int width, int height)
{
    // The low bit is dropped before the clamp: 641 becomes 640, and 1 becomes 0 and then 16.
    return {std::clamp(width & ~1, 16, 7680), std::clamp(height & ~1, 16, 4320)};
}

void convert_bgrx_to_420(const bgrx_picture& src, const planes_420& dst, int shift)
{
    const int step = 1 << shift;
    // The destination columns and rows that have a source pixel.
    const int have_w = src.empty() ? 0 : std::min(dst.width, (src.width + step - 1) >> shift);
    // Rounded up because a last partial step still has its first pixel: 5 rows at shift 1 give 3,
    // read from source rows 0, 2 and 4.
    const int have_h = src.empty() ? 0 : std::min(dst.height, (src.height + step - 1) >> shift);
    const ycbcr black = ycbcr_of_rgb(0);
    // Stands for the row below the picture's last when its height is odd.
    std::vector<std::uint8_t> black_row;
    // As long as a source row, so that the same offsets work on it as on a real one.
    if (have_h % 2) black_row.assign(std::size_t(src.stride), 0);
    const std::ptrdiff_t pixel_step = std::ptrdiff_t(4) << shift;
    for (int cy = 0; cy < dst.height / 2; ++cy) {
        std::uint8_t* y0 = dst.y + std::ptrdiff_t(2 * cy) * dst.y_stride;
        std::uint8_t* y1 = y0 + dst.y_stride;
        std::uint8_t* cb = dst.cb + std::ptrdiff_t(cy) * dst.cb_stride;
        std::uint8_t* cr = dst.cr + std::ptrdiff_t(cy) * dst.cr_stride;
        if (2 * cy >= have_h) {
            std::memset(y0, black.y, std::size_t(dst.width));
            std::memset(y1, black.y, std::size_t(dst.width));
            std::memset(cb, black.cb, std::size_t(dst.width / 2));
            std::memset(cr, black.cr, std::size_t(dst.width / 2));
            continue;
        }
        const std::uint8_t* r0 = src.pixels.data() + std::ptrdiff_t(2 * cy << shift) * src.stride;
        const std::uint8_t* r1 = 2 * cy + 1 < have_h ? src.pixels.data() + std::ptrdiff_t((2 * cy + 1) << shift) * src.stride
                                                     : black_row.data();
        // Blocks whose four pixels are all in the picture.
        const int whole = have_w / 2;
        for (int cx = 0; cx < whole; ++cx) {
            const std::uint8_t* a = r0 + 2 * cx * pixel_step;
            const std::uint8_t* b = a + pixel_step;
            const std::uint8_t* c = r1 + 2 * cx * pixel_step;
            const std::uint8_t* d = c + pixel_step;
            y0[2 * cx] = luma(a[2], a[1], a[0]);
            y0[2 * cx + 1] = luma(b[2], b[1], b[0]);
            y1[2 * cx] = luma(c[2], c[1], c[0]);
            y1[2 * cx + 1] = luma(d[2], d[1], d[0]);
            const int sr = a[2] + b[2] + c[2] + d[2], sg = a[1] + b[1] + c[1] + d[1], sb = a[0] + b[0] + c[0] + d[0];
            cb[cx] = chroma(sr, sg, sb, cb_r, cb_g, cb_b);
            cr[cx] = chroma(sr, sg, sb, cr_r, cr_g, cr_b);
        }
        // The block the picture's last column ends in, when its width is odd.
        int cx = whole;
        // The two missing pixels add nothing to the sums while chroma still divides by four, so
        // they count as black. The second condition skips a block that has no chroma sample in an
        // odd-width destination.
        if (have_w % 2 && cx < dst.width / 2) {
            const std::uint8_t* a = r0 + 2 * cx * pixel_step;
            const std::uint8_t* c = r1 + 2 * cx * pixel_step;
            y0[2 * cx] = luma(a[2], a[1], a[0]);
            y1[2 * cx] = luma(c[2], c[1], c[0]);
            y0[2 * cx + 1] = y1[2 * cx + 1] = black.y;
            const int sr = a[2] + c[2], sg = a[1] + c[1], sb = a[0] + c[0];
            cb[cx] = chroma(sr, sg, sb, cb_r, cb_g, cb_b);
            cr[cx] = chroma(sr, sg, sb, cr_r, cr_g, cr_b);
            ++cx;
        }
        // Past the picture's right edge.
        std::memset(y0 + 2 * cx, black.y, std::size_t(dst.width - 2 * cx));
        std::memset(y1 + 2 * cx, black.y, std::size_t(dst.width - 2 * cx));
        std::memset(cb + cx, black.cb, std::size_t(dst.width / 2 - cx));
        std::memset(cr + cx, black.cr, std::size_t(dst.width / 2 - cx));
    }
}

}  // namespace Zurudezave::ZAV::TestSource
