/*
 * Turns one coded slice into the caller's layout in two stages. The portable decoder first fills a
 * temporary AYUV picture, working with the reference records, and a walk over the same slice then
 * hands each macroblock's rectangle to a per-pixel writer. The writer picks the store by layout
 * and clips at the rectangle's end. The caller's planes are touched only after the whole slice has
 * decoded, so a failed decode leaves them as they were.
 */
#include "codec/vantrel/slice_decoders/reference_path.h"

#include "codec/vantrel/slices/ayuv_decoder.h"
#include "codec/vantrel/slices/slice_walk.h"
#include "codec/vantrel/writers/rgb_writers.h"

#include <cstring>
#include <new>
#include <vector>

namespace vantrel {

namespace {

// A view that owns nothing: the pixel vector must outlive it. The four bytes of a pixel are alpha,
// luma, then the two chroma samples, which is the order behind p[0] to p[3] below.
struct ayuv_picture {
    const std::uint8_t* data;
    std::int64_t stride;
    const std::uint8_t* at(std::int32_t x, std::int32_t y) const { return data + y * stride + std::int64_t(x) * 4; }
};

// 16-bit samples as the row decoders give them: colour v x 256 (their
// 11-bit samples shifted left by 5), alpha v x 257 (255 is opaque).
void store16(std::uint8_t* p, std::uint8_t v, bool alpha = false)
{
    // Full scale differs by kind: 255 becomes 65280 as colour but 65535 as alpha.
    const std::uint16_t w = std::uint16_t(alpha ? v * 257 : v << 8);
    std::memcpy(p, &w, 2);
}

// An RGB pixel from 8-bit samples, by the writers' conversion of the same
// samples on the 11-bit scale.
void store_rgb(std::uint8_t* out, const output_form& f, const kernel_context& m, std::int32_t x, const std::uint8_t* p)
{
    std::uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) {
        const auto& row = m.ycbcr_to_rgb_matrix[c];
        // Each matrix row holds two groups of four factors, one for even and one for odd pixels.
        const int o = 4 * (x & 1);
        const std::int32_t s = row[o] * (p[1] * 8) + row[o + 1] * m.ycbcr_to_rgb_offset_unit[x & 7] +
                               row[o + 2] * (p[2] * 8) + row[o + 3] * (p[3] * 8);
        // The shift comes before the clamp and rounds down, so a slightly negative sum becomes -1
        // and is stored as 0.
        const std::int32_t v = s >> 11;
        rgb[c] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    const bool blue_first = f.layout == layout_bgra || f.layout == layout_bgr24;
    std::uint8_t* q = out + std::int64_t(x) * f.plane0_pixel_bytes;
    q[0] = blue_first ? rgb[2] : rgb[0];
    q[1] = rgb[1];
    q[2] = blue_first ? rgb[0] : rgb[2];
    if (f.plane0_pixel_bytes == 4) q[3] = p[0];
}

// Writes the pixels x0 <= x < x1, y0 <= y < y1 of `src` (lines: the
// picture's) in the form's layout; `matrix` holds the colour matrix of the
// RGB layouts.
void write_region(const output_form& f, const ayuv_picture& src, const decode_planes& out, std::int32_t lines,
                  std::int64_t plane1_lines, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                  const kernel_context& matrix)
{
    // A 32-bit RGB pixel carries its alpha: no plane is written beside it.
    const bool alpha_plane = out.alpha && f.layout != layout_bgra && f.layout != layout_rgba;
    const std::int64_t s0 = out.stride0;
    // Follows the sign and size of the plane 0 stride; a factor of 2 puts CbCr lines two strides
    // apart.
    const std::int64_t s1 = s0 * f.plane1_stride_factor;
    for (std::int32_t y = y0; y < y1; ++y) {
        std::uint8_t* line = out.plane0 + y * s0;
        for (std::int32_t x = x0; x < x1; ++x) {
            const std::uint8_t* p = src.at(x, y);
            if (alpha_plane) {
                std::uint8_t* a = out.alpha + y * std::int64_t(out.alpha_stride) + std::int64_t(x) * f.alpha_bytes;
                if (f.alpha_bytes == 2) store16(a, p[0], true);
                else *a = p[0];
            }
            switch (f.layout) {
            case layout_bgra:
            case layout_rgba:
            case layout_bgr24:
            case layout_rgb24: store_rgb(line, f, matrix, x, p); break;
            case layout_uyvy:
            case layout_yuy2:
                if (x % 2 == 0) {
                    // With an odd x1 the last pair has no second pixel, so its luma is repeated:
                    // at x1 = 33 the pair at x = 32 still fills bytes 64 to 67.
                    const std::uint8_t y1s = x + 1 < x1 ? src.at(x + 1, y)[1] : p[1];
                    std::uint8_t* m = line + std::int64_t(x) * 2;
                    if (f.layout == layout_uyvy) { m[0] = p[2]; m[1] = p[1]; m[2] = p[3]; m[3] = y1s; }
                    else { m[0] = p[1]; m[1] = p[2]; m[2] = y1s; m[3] = p[3]; }
                }
                break;
            case layout_p216:
                store16(line + std::int64_t(x) * 2, p[1]);
                if (x % 2 == 0) {
                    // A pair's two samples take four bytes, so at width 33 the CbCr line ends at
                    // byte 68 while the luma line ends at 66.
                    std::uint8_t* c = out.plane1 + y * s1 + std::int64_t(x) * 2;
                    store16(c, p[2]);
                    store16(c + 2, p[3]);
                }
                break;
            default:
                line[x] = p[1];
                if (f.layout == layout_nv24) {
                    std::uint8_t* c = out.plane1 + y * s1 + std::int64_t(x) * 2;
                    c[0] = p[2];
                    c[1] = p[3];
                } else if (x % 2 == 0 && (f.layout == layout_nv16 || (y % 2 == 0 && y / 2 < plane1_lines))) {
                    std::uint8_t* c = out.plane1 + (f.layout == layout_nv12 ? y / 2 : y) * s1 + x;
                    // Regions start on a multiple of 16, so two lines sharing chroma never
                    // straddle macroblocks. The last of 19 lines, y = 18, has no partner and keeps
                    // its own chroma; otherwise 100 and 103 give 102.
                    if (f.layout == layout_nv12 && y + 1 < lines && y + 1 < y1) {
                        const std::uint8_t* q = src.at(x, y + 1);
                        c[0] = std::uint8_t((p[2] + q[2] + 1) / 2);
                        c[1] = std::uint8_t((p[3] + q[3] + 1) / 2);
                    } else {
                        c[0] = p[2];
                        c[1] = p[3];
                    }
                }
                break;
            }
        }
    }
}

}  // namespace

bool decode_slice_with_records(const output_form& f, codec_context& c, const decode_planes& out, slice_input in,
                               int field, int slice, std::span<std::uint8_t> reference)
{
    // Differences without the records they refer to cannot be decoded.
    if (c.code_delta && reference.size() < 128) return false;
    const slice_layout layout = c.layout();
    const std::int64_t stride = std::int64_t(layout.width) * 4;
    std::vector<std::uint8_t> pixels;
    try {
        // Sized for the whole picture though one slice is decoded, so macroblocks keep their
        // picture coordinates.
        pixels.resize(std::size_t(stride) * std::size_t(layout.lines));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // No alpha plane is passed, since alpha travels inside each AYUV pixel.
    const decode_planes ayuv{pixels.data(), nullptr, nullptr, std::int32_t(stride), 0};
    if (!decode_slice_ayuv(c, ayuv, in, field, slice, reference)) return false;
    const ayuv_picture src{pixels.data(), stride};
    // For fields of a 22-line frame this gives 6 lines to the first and 5 to the second, whose
    // line y = 10 then stores no chroma.
    const std::int64_t plane1_lines = f.plane1_lines(c.height, c.single_picture, field);
    kernel_context matrix{};
    if (c.bt709()) set_ycbcr_to_rgb_bt709(matrix);
    else set_ycbcr_to_rgb_bt601(matrix);
    return walk_slice(layout.width, 2 * layout.lines, slice, [&](const slice_macroblock& mb) {
        const std::int32_t x0 = mb.column * 16, y0 = mb.strip * 16;
        write_region(f, src, out, layout.lines, plane1_lines, x0, x0 + mb.columns, y0, y0 + mb.rows, matrix);
        return true;
    });
}

}  // namespace vantrel
