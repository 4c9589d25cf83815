/*
 * Rearranges packed 8-bit Y'CbCr pairs into separate luma, chroma and optional alpha planes, packs
 * planar 4:2:0 back into pairs, and copies an alpha plane into BGRA pixels. Each splitter first
 * takes the smallest pair count that its source and planes allow. It then walks the image line by
 * line for 4:2:2, or two lines at a time through split_420 for 4:2:0. The per-line helpers check
 * no bounds themselves and rely on that count. No state is kept between calls, and planes of
 * differing sizes are cut to their common top-left part.
 */
#include "kelvo/bitmaps/convert_image.h"

#include <algorithm>
#include <cstdint>

namespace Kelvo::Bitmaps {
namespace {

// Pairs of a packed line that every plane has room for: the packed line holds
// xres / 2 whole pairs, a luma plane of width w room for w / 2.
int whole_pairs(const image_422& src) { return src.xres() / 2; }
// A plane 7 pixels wide holds 3 pairs; its seventh pixel is left untouched.
template <typename P>
int luma_pairs(const bitmap<P>& plane)
{
    return plane.xres() / 2;
}
// One chroma sample serves two luma pixels, so the plane's width is already a number of pairs and
// is not halved.
template <typename P>
int chroma_pairs(const bitmap<P>& plane)
{
    return plane.xres();
}
// The Cb and Cr planes may differ in height; the smaller count keeps the shared row index r / 2
// inside both.
int lines_of(int a, int b) { return std::min(a, b); }

// One packed line to a luma line and (when given) one chroma line.
template <typename Chroma>
void split_line(const pixel_ycbcr_u8* s, pixel_y_u8* y, Chroma&& chroma, int pairs)
{
    // Pair k fills luma pixels 2k and 2k + 1, so y needs room for 2 * pairs pixels. The callback
    // gets the same k as its chroma index.
    for (int k = 0; k < pairs; ++k) {
        y[2 * k].y = s[k].y0;
        y[2 * k + 1].y = s[k].y1;
        chroma(k, s[k]);
    }
}

// The empty callback drops the chroma, which the 4:2:0 walks write in a separate step.
void luma_only(const pixel_ycbcr_u8* s, pixel_y_u8* y, int pairs)
{
    split_line(s, y, [](int, const pixel_ycbcr_u8&) {}, pairs);
}

// The 4:2:0 splits: lines in pairs, the upper line's chroma kept.
template <typename LumaLine, typename ChromaLine>
void split_420(const image_422& src, int luma_lines, int chroma_lines, LumaLine&& luma, ChromaLine&& chroma)
{
    for (int r = 0; r + 1 < src.yres() && r + 1 < luma_lines && r / 2 < chroma_lines; r += 2) {
        luma(r, true);
        chroma(r);
        luma(r + 1, false);
    }
}

std::uint8_t clamp_u8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// Scales by 293/256 around a fixed neutral: 128 gives 37504 >> 8 = 146, less 18 = 128. The clamp
// matters at the top, where 240 gives 274 - 18 = 256.
std::uint8_t full_range_chroma(int c) { return clamp_u8(((c * 293) >> 8) - 18); }
// Stretches 16..235 to 0..255: 16 gives 18 - 19 = -1, clamped to 0, and 235 gives 274 - 19 = 255.
std::uint8_t full_range_luma(int y) { return clamp_u8(((y * 299) >> 8) - 19); }
// The block form works on the 16-bit word of luma over the chroma byte before
// it; it equals the one-by-one rule or exceeds it by 1.
std::uint8_t full_range_luma_block(int y, int c)
{
    // The chroma byte acts as a fraction of the luma and can carry into the result: y = 17 with c
    // = 128 gives (4480 * 299) >> 16 = 20, so 1, where full_range_luma(17) gives 0. The largest
    // product, 65535 * 299, fits 32 bits.
    const int v = static_cast<int>((static_cast<std::uint32_t>(256 * y + c) * 299u) >> 16) - 19;
    return clamp_u8(v);
}

// Pixels of a line handled in blocks of 64 (the rest pair by pair).
constexpr int full_range_block = 64;

void full_range_luma_line(const pixel_ycbcr_u8* s, pixel_y_u8* y, int pairs)
{
    // Rounds down to whole blocks: 100 pairs are 200 pixels, 192 of them in blocks, so 96 pairs
    // take the block rule and the last 4 the plain one. Changing the block size can therefore
    // change output bytes.
    const int blocked_pairs = (2 * pairs) / full_range_block * full_range_block / 2;
    for (int k = 0; k < blocked_pairs; ++k) {
        y[2 * k].y = full_range_luma_block(s[k].y0, s[k].cb);
        y[2 * k + 1].y = full_range_luma_block(s[k].y1, s[k].cr);
    }
    for (int k = blocked_pairs; k < pairs; ++k) {
        y[2 * k].y = full_range_luma(s[k].y0);
        y[2 * k + 1].y = full_range_luma(s[k].y1);
    }
}

// The range is a template argument, so the choice is settled at compile time and not tested for
// each pixel.
template <bool FullRange>
void split_planar_420(const image_422& src, bitmap<pixel_y_u8>& y, bitmap<pixel_cb_u8>& cb, bitmap<pixel_cr_u8>& cr)
{
    const int pairs = std::min({whole_pairs(src), luma_pairs(y), chroma_pairs(cb), chroma_pairs(cr)});
    const int chroma_lines = lines_of(cb.yres(), cr.yres());
    split_420(
        src, y.yres(), chroma_lines,
        [&](int r, bool) {
            if constexpr (FullRange)
                full_range_luma_line(src.ptr(r), y.ptr(r), pairs);
            else
                luma_only(src.ptr(r), y.ptr(r), pairs);
        },
        [&](int r) {
            const pixel_ycbcr_u8* s = src.ptr(r);
            pixel_cb_u8* b = cb.ptr(r / 2);
            pixel_cr_u8* c = cr.ptr(r / 2);
            for (int k = 0; k < pairs; ++k) {
                if constexpr (FullRange) {
                    b[k].cb = full_range_chroma(s[k].cb);
                    c[k].cr = full_range_chroma(s[k].cr);
                } else {
                    b[k].cb = s[k].cb;
                    c[k].cr = s[k].cr;
                }
            }
        });
}

void chroma_line(const pixel_ycbcr_u8* s, pixel_cbcr_u8* d, int pairs)
{
    for (int k = 0; k < pairs; ++k) d[k] = {s[k].cb, s[k].cr};
}

// Alpha has one sample per pixel, not per pair, so it is indexed like luma.
void ya_line(const pixel_ycbcr_u8* s, const pixel_a_u8* a, pixel_ya_u8* d, int pairs)
{
    for (int k = 0; k < pairs; ++k) {
        d[2 * k] = {s[k].y0, a[2 * k].a};
        d[2 * k + 1] = {s[k].y1, a[2 * k + 1].a};
    }
}

}  // namespace

void convert_image_ycbcr__to__y_cbcr_422(const image_422& src, bitmap<pixel_y_u8>& y, bitmap<pixel_cbcr_u8>& cbcr)
{
    const int pairs = std::min({whole_pairs(src), luma_pairs(y), chroma_pairs(cbcr)});
    const int lines = std::min({src.yres(), y.yres(), cbcr.yres()});
    for (int r = 0; r < lines; ++r) {
        pixel_cbcr_u8* c = cbcr.ptr(r);
        split_line(src.ptr(r), y.ptr(r), [c](int k, const pixel_ycbcr_u8& p) { c[k] = {p.cb, p.cr}; }, pairs);
    }
}

void convert_image_ycbcr__to__y_cbcr_420(const image_422& src, bitmap<pixel_y_u8>& y, bitmap<pixel_cbcr_u8>& cbcr)
{
    const int pairs = std::min({whole_pairs(src), luma_pairs(y), chroma_pairs(cbcr)});
    split_420(
        src, y.yres(), cbcr.yres(), [&](int r, bool) { luma_only(src.ptr(r), y.ptr(r), pairs); },
        [&](int r) { chroma_line(src.ptr(r), cbcr.ptr(r / 2), pairs); });
}

void convert_image_ycbcr__to__y_cb_cr_420(const image_422& src, bitmap<pixel_y_u8>& y, bitmap<pixel_cb_u8>& cb,
                                          bitmap<pixel_cr_u8>& cr)
{
    split_planar_420<false>(src, y, cb, cr);
}

void convert_image_ycbcr__to__y_cb_cr_420_JPEG(const image_422& src, bitmap<pixel_y_u8>& y, bitmap<pixel_cb_u8>& cb,
                                               bitmap<pixel_cr_u8>& cr)
{
    split_planar_420<true>(src, y, cb, cr);
}

// Turns the runtime flag into the choice between the two compile-time variants.
void convert_image_ycbcr__to__y_cb_cr_420_ex(const image_422& src, bitmap<pixel_y_u8>& y, bitmap<pixel_cb_u8>& cb,
                                             bitmap<pixel_cr_u8>& cr, bool full_range)
{
    if (full_range)
        convert_image_ycbcr__to__y_cb_cr_420_JPEG(src, y, cb, cr);
    else
        convert_image_ycbcr__to__y_cb_cr_420(src, y, cb, cr);
}

void convert_image_ycbcr_a__to__ya_cbcr_422(const image_422& src, const bitmap<pixel_a_u8>& alpha,
                                            bitmap<pixel_ya_u8>& ya, bitmap<pixel_cbcr_u8>& cbcr)
{
    const int pairs = std::min({whole_pairs(src), luma_pairs(alpha), luma_pairs(ya), chroma_pairs(cbcr)});
    const int lines = std::min({src.yres(), alpha.yres(), ya.yres(), cbcr.yres()});
    for (int r = 0; r < lines; ++r) {
        ya_line(src.ptr(r), alpha.ptr(r), ya.ptr(r), pairs);
        chroma_line(src.ptr(r), cbcr.ptr(r), pairs);
    }
}

void convert_image_ycbcr_a__to__ya_cbcr_420(const image_422& src, const bitmap<pixel_a_u8>& alpha,
                                            bitmap<pixel_ya_u8>& ya, bitmap<pixel_cbcr_u8>& cbcr)
{
    const int pairs = std::min({whole_pairs(src), luma_pairs(alpha), luma_pairs(ya), chroma_pairs(cbcr)});
    // Row r of both alpha and ya is touched, so the smaller of their heights serves as the luma
    // limit.
    split_420(
        src, std::min(alpha.yres(), ya.yres()), cbcr.yres(),
        [&](int r, bool) { ya_line(src.ptr(r), alpha.ptr(r), ya.ptr(r), pairs); },
        [&](int r) { chroma_line(src.ptr(r), cbcr.ptr(r / 2), pairs); });
}

void convert_image_y_cb_cr_420__to__ycbcr_422(const bitmap<pixel_y_u8>& y, const bitmap<pixel_cb_u8>& cb,
                                              const bitmap<pixel_cr_u8>& cr, image_422& dst)
{
    const int pairs = std::min({luma_pairs(y), chroma_pairs(cb), chroma_pairs(cr), dst.xres() / 2});
    const int chroma_lines = std::min({cb.yres(), cr.yres(), y.yres() / 2, dst.yres() / 2});
    for (int i = 0; i < chroma_lines; ++i) {
        const pixel_cb_u8* b = cb.ptr(i);
        const pixel_cr_u8* c = cr.ptr(i);
        for (int half = 0; half < 2; ++half) {
            const pixel_y_u8* l = y.ptr(2 * i + half);
            pixel_ycbcr_u8* d = dst.ptr(2 * i + half);
            for (int k = 0; k < pairs; ++k) d[k] = {b[k].cb, l[2 * k].y, c[k].cr, l[2 * k + 1].y};
        }
    }
}

void take_alpha_channel_from(bitmap<pixel_bgra_u8>& dst, const bitmap<pixel_a_u8>& alpha)
{
    // If the resize fails, the function returns without writing. A dst that already has pixels
    // keeps its size, and only the overlap with the plane receives alpha.
    if ((dst.xres() == 0 || dst.yres() == 0) && !dst.resize_in_bytes(alpha.xres(), alpha.yres(), 16, 0)) return;
    const int width = std::min(dst.xres(), alpha.xres());
    const int lines = std::min(dst.yres(), alpha.yres());
    for (int r = 0; r < lines; ++r) {
        pixel_bgra_u8* d = dst.ptr(r);
        const pixel_a_u8* a = alpha.ptr(r);
        for (int x = 0; x < width; ++x) d[x].a = a[x].a;
    }
}

}  // namespace Kelvo::Bitmaps
