/*
 * Holds the weight matrices that turn pixels into Y, Cb and Cr, the loader table built on the
 * portable line conversion, and the lookups that pick a loader. The matrix must be in the context
 * before a loader runs, since the loader reads it for every line. Choosing a loader takes two
 * steps: the context selects a table, then pixel size, chroma form and alpha form select its
 * entry.
 */
#include "codec/vantrel/fast_encoder/rgb_loaders.h"

#include "codec/vantrel/fast_encoder/rgb_loader_template.h"
#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

namespace {

using rgb_loader_forms::matrix;
using i16 = std::int16_t;

// Each row holds its weights twice because odd columns read from entry 4 on; the zero fourth
// weight keeps a pixel's fourth byte out of the sums.
constexpr matrix make_matrix(i16 y0, i16 y1, i16 y2, i16 b0, i16 b1, i16 b2, i16 r0, i16 r1, i16 r2)
{
    return {{{y0, y1, y2, 0, y0, y1, y2, 0}, {b0, b1, b2, 0, b0, b1, b2, 0}, {r0, r1, r2, 0, r0, r1, r2, 0}}};
}

// Studio-range weights in 1/256: the Y weights add up to 220, the Cb
// weights to -1 and the Cr weights to 0.
constexpr matrix bt601_bgr = make_matrix(25, 129, 66, 112, -75, -38, -18, -94, 112);
// For white (255 in each byte), Y sums to 220 * 255 = 56100, shifts to 1753 and with 128 gives
// 1881, about 235 * 8; Cb sums to -255, shifts to -8 and gives 1016.
constexpr matrix bt709_bgr = make_matrix(16, 157, 47, 112, -87, -26, -10, -102, 112);
// The BGR weights with first and third swapped in each row: change both orders together, or the
// same colour codes differently.
constexpr matrix bt601_rgb = make_matrix(66, 129, 25, -38, -75, 112, 112, -94, -18);
constexpr matrix bt709_rgb = make_matrix(47, 157, 16, -26, -87, 112, 112, -102, -10);

constexpr auto& line32 = rgb_loader_forms::convert_line_scalar<4>;
constexpr auto& line24 = rgb_loader_forms::convert_line_scalar<3>;

}  // namespace

const rgb_loader_table rgb_loaders_reference = rgb_loader_forms::loader_table<line32, line24>;

void set_matrix_bt601_bgr(kernel_context& k) { k.rgb_to_ycbcr_matrix = bt601_bgr; }
void set_matrix_bt709_bgr(kernel_context& k) { k.rgb_to_ycbcr_matrix = bt709_bgr; }
void set_matrix_bt601_rgb(kernel_context& k) { k.rgb_to_ycbcr_matrix = bt601_rgb; }
void set_matrix_bt709_rgb(kernel_context& k) { k.rgb_to_ycbcr_matrix = bt709_rgb; }

void set_rgb_matrix(kernel_context& k)
{
    switch (k.layout) {
    case layout_bgra: case layout_bgr24: (k.bt709 ? set_matrix_bt709_bgr : set_matrix_bt601_bgr)(k); break;
    case layout_rgba: case layout_rgb24: (k.bt709 ? set_matrix_bt709_rgb : set_matrix_bt601_rgb)(k); break;
    default: break;
    }
}

// The named loaders are copies of entries of rgb_loaders_reference, so its definition has to stay
// above them in case they are initialised at run time.
const block_loader_forms load_mb_rgb32_420 = rgb_loaders_reference.rgb32_420;
const block_loader_forms load_mb_rgb32_420a = rgb_loaders_reference.rgb32_420a;
const block_loader_forms load_mb_rgb32_420_opaque = rgb_loaders_reference.rgb32_420_opaque;
const block_loader_forms load_mb_rgb32_420_alphadct = rgb_loaders_reference.rgb32_420_alphadct;
const block_loader_forms load_mb_rgb24_420 = rgb_loaders_reference.rgb24_420;
const block_loader_forms load_mb_rgb24_420_opaque = rgb_loaders_reference.rgb24_420_opaque;

const block_loader_forms load_mb_rgb32_422 = rgb_loaders_reference.rgb32_422;
const block_loader_forms load_mb_rgb32_422a = rgb_loaders_reference.rgb32_422a;
const block_loader_forms load_mb_rgb32_422_alphadct = rgb_loaders_reference.rgb32_422_alphadct;
const block_loader_forms load_mb_rgb24_422 = rgb_loaders_reference.rgb24_422;
const block_loader_forms load_mb_rgb24_422_opaquedct = rgb_loaders_reference.rgb24_422_opaquedct;
const block_loader_forms load_mb_rgb24_422_opaque = rgb_loaders_reference.rgb24_422_opaque;

const block_loader_forms load_mb_rgb32_444 = rgb_loaders_reference.rgb32_444;
const block_loader_forms load_mb_rgb32_444a = rgb_loaders_reference.rgb32_444a;
const block_loader_forms load_mb_rgb32_444_alphadct = rgb_loaders_reference.rgb32_444_alphadct;
const block_loader_forms load_mb_rgb24_444 = rgb_loaders_reference.rgb24_444;
const block_loader_forms load_mb_rgb24_444_opaquedct = rgb_loaders_reference.rgb24_444_opaquedct;
const block_loader_forms load_mb_rgb24_444_opaque = rgb_loaders_reference.rgb24_444_opaque;

const rgb_loader_table& rgb_loaders_for(const kernel_context& k)
{
    return k.use_avx2 ? rgb_loaders_avx2 : rgb_loaders_sse41;
}

// The result points into t, not into the local array, so it lives as long as t does.
const block_loader_forms* rgb_loaders_for(const rgb_loader_table& t, unsigned pixel_bytes, unsigned chroma, unsigned alpha)
{
    // [pixel size: 32, 24][chroma][alpha: none, run-coded, DCT]
    const block_loader_forms* const table[2][3][3] = {
        {{&t.rgb32_420, &t.rgb32_420a, &t.rgb32_420_alphadct},
         {&t.rgb32_422, &t.rgb32_422a, &t.rgb32_422_alphadct},
         {&t.rgb32_444, &t.rgb32_444a, &t.rgb32_444_alphadct}},
        {{&t.rgb24_420, &t.rgb24_420_opaque, nullptr},
         {&t.rgb24_422, &t.rgb24_422_opaque, &t.rgb24_422_opaquedct},
         {&t.rgb24_444, &t.rgb24_444_opaque, &t.rgb24_444_opaquedct}}};
    if ((pixel_bytes != 3 && pixel_bytes != 4) || chroma > 2 || alpha > 2) return nullptr;
    // For example, 3 bytes, chroma 1 and alpha 2 give table[1][1][2], rgb24_422_opaquedct.
    return table[pixel_bytes == 4 ? 0 : 1][chroma][alpha];
}

}  // namespace vantrel
