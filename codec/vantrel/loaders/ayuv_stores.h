#pragma once
// The decoder's stores that write a decoded macroblock as AYUV pixels (bytes
// alpha, Y, Cb, Cr: the order the AYUV loaders read).
//
// A decoded block holds its 8 x 8 samples as bytes in packed form: the 128
// bytes of a block are 8 lines of 16 bytes, line 2k holding sample row 2k in
// bytes 0-7 and row 2k + 1 in bytes 8-15; the odd lines are scratch of the
// inverse transform and never read. Alpha comes from the 16 alpha rows
// (standard layout) or from blocks 12-15 in packed form (second layout).
// Chroma is repeated, never interpolated: in 4:2:0 one sample serves a 2 x 2
// square, in 4:2:2 a horizontal pair.
//
// Full stores write 16 rows of 16 pixels; partial stores write `width` pixels
// (1 to 16) of `rows` rows from row 0 (nothing for rows <= 0), and touch no
// byte past 4 * width bytes of a row. The caller guarantees every row written
// lies in the picture.
#include <cstdint>

#include "codec/vantrel/loaders/loader_formats.h"

namespace vantrel {

namespace store_detail {
template <coded_chroma C, alpha_form A>
void store_part(const std::int16_t* blocks, std::uint8_t* dst, std::int32_t stride, std::int32_t width,
                std::int32_t rows);
}  // namespace store_detail

// X(name stem, chroma, alpha form): the partial stores of every form.
#define VANTREL_AYUV_STORES(X)        \
    X(420_alphaalt, c420, blocks)     \
    X(420, c420, rows)                \
    X(422_alphaalt, c422, blocks)     \
    X(422, c422, rows)                \
    X(444_alphaalt, c444, blocks)     \
    X(444, c444, rows)

#define VANTREL_DECLARE_STORE(stem, ch, al)                                                                 \
    inline void store_mb_part_ayuv_##stem(const std::int16_t* b, std::uint8_t* d, std::int32_t s, std::int32_t w, \
                                          std::int32_t n) {                                                   \
        store_detail::store_part<coded_chroma::ch, alpha_form::al>(b, d, s, w, n);                          \
    }
VANTREL_AYUV_STORES(VANTREL_DECLARE_STORE)
#undef VANTREL_DECLARE_STORE

// The full stores of 4:2:0.
inline void store_mb_ayuv_420_alphaalt(const std::int16_t* b, std::uint8_t* d, std::int32_t s) {
    store_mb_part_ayuv_420_alphaalt(b, d, s, 16, 16);
}
inline void store_mb_ayuv_420(const std::int16_t* b, std::uint8_t* d, std::int32_t s) {
    store_mb_part_ayuv_420(b, d, s, 16, 16);
}

}  // namespace vantrel
