// The crop rectangle's outline, two pixels thick just outside the rectangle,
// drawn into the frame when preview bit 1 is set.
#include <cmath>

#include "kelvo/bitmaps/rasterize.h"
#include "vision/object_tracking.h"

namespace Zurudezave::Optic {

namespace {

namespace rasterize = Kelvo::Bitmaps::rasterize;

// Calls draw(x0, y0, x1, y1) for the eight lines around the crop rectangle.
template <typename Draw>
void outline_lines(float left, float right, float top, float bottom, int xres, int yres, Draw draw)
{
    // floor, not a bare cast, because a cast rounds negatives toward zero: left = 0 must give -1,
    // outside the rectangle. Left = 10 and right = 20 give l = 9 and r = 20, so columns 8, 9, 20
    // and 21 are drawn and 10 to 19 stay clear.
    const int l = static_cast<int>(std::floor(left - 0.5f));
    const int r = static_cast<int>(std::floor(right + 0.5f));
    const int t = static_cast<int>(std::floor(top - 0.5f));
    const int b = static_cast<int>(std::floor(bottom + 0.5f));
    // The lines span the whole frame rather than stopping at the rectangle's corners. Nothing is
    // clipped here: draw can receive negative positions, and its end coordinate is yres or xres,
    // one past the last pixel.
    draw(l, 0, l, yres);
    draw(l - 1, 0, l - 1, yres);
    draw(r, 0, r, yres);
    draw(r + 1, 0, r + 1, yres);
    draw(0, t, xres, t);
    draw(0, t - 1, xres, t - 1);
    draw(0, b, xres, b);
    draw(0, b + 1, xres, b + 1);
}

// Chroma and luma alternate, so one value covers two pixels: neutral chroma 128 and video-range
// white 235.
const Kelvo::Bitmaps::pixel_ycbcr_u8 k_white_ycbcr{128, 235, 128, 235};

// Drops const without copying, so the drawing goes to the caller's own view.
template <typename T>
T& writable(const T& view)
{
    return const_cast<T&>(view);
}

}  // namespace

// The tracking info and the float are ignored; only the crop members and the frame size place the
// lines. The preview bit is not tested here, so that choice belongs to the caller.
void object_tracking::display_outlines(const frame_422& frame, object_tracking_info, float) const
{
    outline_lines(m_crop_left, m_crop_right, m_crop_top, m_crop_bottom, frame.xres(), frame.yres(),
                  [&](int x0, int y0, int x1, int y1) { rasterize::line(writable(frame), x0, y0, x1, y1, k_white_ycbcr); });
}

void object_tracking::display_outlines(const frame_bgra& frame, object_tracking_info, float) const
{
    // Full-range white, 255 in each colour channel, with opaque alpha.
    const Kelvo::Bitmaps::pixel_bgra_u8 white{255, 255, 255, 255};
    outline_lines(m_crop_left, m_crop_right, m_crop_top, m_crop_bottom, frame.xres(), frame.yres(),
                  [&](int x0, int y0, int x1, int y1) { rasterize::line(writable(frame), x0, y0, x1, y1, white); });
}

void object_tracking::display_outlines(const frame_ycbcra& frame, object_tracking_info, float) const
{
    // Here luma comes first, and alpha is 255 although white luma stops at 235.
    const Kelvo::Bitmaps::pixel_ycbcra_u8 white{235, 128, 128, 255};
    outline_lines(m_crop_left, m_crop_right, m_crop_top, m_crop_bottom, frame.xres(), frame.yres(),
                  [&](int x0, int y0, int x1, int y1) { rasterize::line(writable(frame), x0, y0, x1, y1, white); });
}

void object_tracking::display_outlines(const plane_y& luma, const plane_cbcr& chroma, object_tracking_info,
                                       float) const
{
    // The luma plane sets the extent, so the line coordinates are in luma pixels.
    outline_lines(m_crop_left, m_crop_right, m_crop_top, m_crop_bottom, luma.xres(), luma.yres(),
                  [&](int x0, int y0, int x1, int y1) {
                      rasterize::line(writable(luma), writable(chroma), x0, y0, x1, y1, k_white_ycbcr);
                  });
}

void object_tracking::display_outlines(const plane_y& luma, const plane_cb& cb, const plane_cr& cr,
                                       object_tracking_info, float) const
{
    outline_lines(m_crop_left, m_crop_right, m_crop_top, m_crop_bottom, luma.xres(), luma.yres(),
                  [&](int x0, int y0, int x1, int y1) {
                      // Both chroma samples of the colour are 128, so their order makes no
                      // difference to the planes.
                      rasterize::line(writable(luma), writable(cb), writable(cr), x0, y0, x1, y1, k_white_ycbcr);
                  });
}

}  // namespace Zurudezave::Optic
