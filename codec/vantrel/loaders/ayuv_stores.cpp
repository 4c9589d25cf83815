/*
 * Turns a decoded macroblock into AYUV pixels, for three chroma forms and two alpha forms, with
 * one template. store_part builds each row of 16 pixels in a local buffer, fetching samples
 * through packed and packed8, and copies only the wanted width to the picture.
 */
#include "codec/vantrel/loaders/ayuv_stores.h"

#include <cstring>

#include "codec/vantrel/loaders/block_layout.h"

namespace vantrel {
namespace {

// Byte (row y, column x) of a 16-row column half in packed form, the half
// starting at block `first`.
inline std::uint8_t packed(const std::uint8_t* area, int first, int y, int x) {
    // Row 11, column 5 with first = 0 is block 1, r = 3, and so byte 128 + 16 * 2 + 8 + 5 = 173.
    const int block = first + (y >> 3);
    const int r = y & 7;
    return area[block * 128 + 16 * (r & ~1) + 8 * (r & 1) + x];
}
// The same in a 4:2:0 chroma block: rows 0-7 of one block.
inline std::uint8_t packed8(const std::uint8_t* area, int block, int y, int x) {
    return area[block * 128 + 16 * (y & ~1) + 8 * (y & 1) + x];
}

}  // namespace

namespace store_detail {

template <coded_chroma C, alpha_form A>
void store_part(const std::int16_t* blocks, std::uint8_t* dst, std::int32_t stride, std::int32_t width,
                std::int32_t rows) {
    // A negative width would turn into a huge size in the memcpy below.
    if (rows <= 0 || width <= 0) return;
    if (width > 16) width = 16;
    if (rows > 16) rows = 16;
    const auto* area = reinterpret_cast<const std::uint8_t*>(blocks);
    const std::uint8_t* arows = alpha_rows(blocks);
    for (int y = 0; y < rows; ++y) {
        std::uint8_t line[64];
        for (int x = 0; x < 16; ++x) {
            const int half = x >> 3, col = x & 7;
            std::uint8_t* px = line + 4 * x;
            px[0] = A == alpha_form::rows ? arows[16 * y + x] : packed(area, alpha_left_block + 2 * half, y, col);
            px[1] = packed(area, luma_left_block + 2 * half, y, col);
            if constexpr (C == coded_chroma::c420) {
                px[2] = packed8(area, cb_left_block, y >> 1, x >> 1);
                px[3] = packed8(area, cr_left_block, y >> 1, x >> 1);
            } else if constexpr (C == coded_chroma::c422) {
                px[2] = packed(area, cb_left_block, y, x >> 1);
                px[3] = packed(area, cr_left_block, y, x >> 1);
            } else {
                // The right half's chroma lies four blocks on, as 4:4:4 places Cb in 4 and 8 and
                // Cr in 6 and 10; for luma and alpha the distance is two.
                px[2] = packed(area, cb_left_block + 4 * half, y, col);
                px[3] = packed(area, cr_left_block + 4 * half, y, col);
            }
        }
        std::memcpy(dst + std::int64_t(y) * stride, line, std::size_t(4 * width));
    }
}

#define VANTREL_INSTANTIATE_STORE(stem, ch, al)                                                            \
    template void store_part<coded_chroma::ch, alpha_form::al>(const std::int16_t*, std::uint8_t*, std::int32_t, \
                                                               std::int32_t, std::int32_t);
// The template's body is visible only here, so each form that the header's inline stores call must
// be instantiated or the program will not link.
VANTREL_AYUV_STORES(VANTREL_INSTANTIATE_STORE)
#undef VANTREL_INSTANTIATE_STORE

}  // namespace store_detail
}  // namespace vantrel
