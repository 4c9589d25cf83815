#pragma once
// The encoder's macroblock loaders: one family, written once, that brings a
// 16 x 16 macroblock (or the part of one that lies inside the picture) of any
// input format into the block area of block_layout.h, in the coded chroma and
// alpha form of the stream.
//
// Every loader of the family takes the same arguments:
//   blocks        the 1024 samples of the block area (written)
//   plane1        first byte of the macroblock's top-left pixel in the first
//                 plane (Y, Y,A pairs, packed or RGB pixels)
//   plane2        first Cb,Cr pair of the macroblock in its first chroma row
//                 (two-plane formats only; otherwise not read)
//   alpha         the separate alpha plane at the macroblock (8-bit for uyva,
//                 16-bit words for p216a; read by those two only, may be null
//                 for every other format)
//   stride        first-plane bytes from one row of the macroblock to the next
//                 (signed; twice the pitch when a field is coded); the chroma
//                 pitch follows from it (loader_formats.h)
//   alpha_stride  the alpha plane's stride (uyva and p216a only)
//   rows          rows of the picture inside the macroblock, 1 to 16
//
// What a load writes, sample by sample (the region forms take the columns
// inside the picture as well, 1 to 16):
//   - Y, and the chroma of the coded form, for all 16 rows: rows at and below
//     the row count repeat the last row inside the picture; a 4:2:0 chroma row
//     k averages picture rows 2k and 2k + 1 (for an odd count the last row is
//     taken twice), except for the formats that have no such average (nv12
//     and ya20 take their chroma row, ayuv takes row 2k alone).
//   - Columns right of the picture hold 128: a full-width plane's column x
//     when x >= columns, a half-width chroma column j when 2j >= columns. So
//     with an odd column count the last picture column is loaded, with the
//     chroma pair that covers it.
//   - Alpha: picture alpha (ya*, ayuv, uyva, p216a, rgb32, bgr32) or 255 (the
//     other formats) in the rows of the loaded row pairs (rows 0 to
//     2 * ceil(rows/2) - 1, the last of an odd count repeating its row); the
//     rows below keep what the area held. ayuv, uyva and p216a repeat their
//     last alpha row down to row 15. Picture alpha right of the picture is 128, opaque alpha is 255
//     in all 16 columns.
//   - Nothing else: chroma blocks the coded form does not use, and the alpha
//     area of a loader without alpha, keep their content.
// Samples are bytes zero-extended to 16 bits, with no offset (the 16-bit
// formats give the high byte of each word); alpha rows stay bytes. A loader reads no byte outside the rows and columns inside the
// picture. RGB pixels are converted to Y'CbCr (BT.601 or BT.709, studio
// range) before subsampling; chroma is taken at the even columns.
#include <cstdint>

#include "codec/vantrel/loaders/loader_formats.h"

namespace vantrel {

using mb_loader = void (*)(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
                           const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride,
                           std::int32_t rows);

using mb_region_loader = void (*)(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
                                  const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride,
                                  std::int32_t rows, std::int32_t columns);

// The loaders of one format, coded chroma and alpha form:
//   full   a whole macroblock (reads 16 rows and 16 columns, ignores rows)
//   rows   a macroblock of the bottom strip, rows 1 to 16
//   edge   indexed by the columns inside the picture (width mod 16, 1 to 15;
//          entry 0 is null): a right-edge macroblock with rows 1 to 16
//   region any rows and columns, 1 to 16 each
struct mb_loader_set {
    mb_loader full = nullptr;
    mb_loader rows = nullptr;
    mb_loader edge[16] = {};
    mb_region_loader region = nullptr;
};

// The set for a format, chroma and alpha form; the matrix matters for the RGB
// formats only. Every combination has a set.
const mb_loader_set& loaders_for(loader_format format, coded_chroma chroma, alpha_form alpha,
                                 rgb_matrix matrix = rgb_matrix::bt601);

// The AYUV loaders take their arguments in the AYUV slice coders' order.
using ayuv_loader = void (*)(std::int16_t* blocks, const std::uint8_t* pixels, std::int32_t stride,
                             std::int32_t rows);

// ---------------------------------------------------------------------------
// The names the slice coders and right-edge column coders call, as entries of
// the family. Suffix _alpha: alpha rows; _alphaalt: alpha blocks; none: no
// alpha. load_edge_mb_..._w<n> loads n picture columns (n = 1 to 15; the
// classes of even n serve widths n and n + 1 in the coders that code the last
// column as padding; the odd entries load that column too).
//
//   X(format, chroma, alpha, name stem)
#define VANTREL_TWO_PLANE_LOADERS(X)                   \
    X(nv12, c420, none, nv12_420)                      \
    X(nv12, c420, rows, nv12_420_alpha)                \
    X(nv12, c420, blocks, nv12_420_alphaalt)           \
    X(nv12, c422, none, nv12_422)                      \
    X(nv12, c422, rows, nv12_422_alpha)                \
    X(nv12, c422, blocks, nv12_422_alphaalt)           \
    X(nv12, c444, none, nv12_444)                      \
    X(nv12, c444, rows, nv12_444_alpha)                \
    X(nv12, c444, blocks, nv12_444_alphaalt)           \
    X(nv16, c420, none, nv16_420)                      \
    X(nv16, c420, rows, nv16_420_alpha)                \
    X(nv16, c420, blocks, nv16_420_alphaalt)           \
    X(nv16, c422, none, nv16_422)                      \
    X(nv16, c422, rows, nv16_422_alpha)                \
    X(nv16, c422, blocks, nv16_422_alphaalt)           \
    X(nv16, c444, none, nv16_444)                      \
    X(nv16, c444, rows, nv16_444_alpha)                \
    X(nv16, c444, blocks, nv16_444_alphaalt)           \
    X(nv24, c420, none, nv24_420)                      \
    X(nv24, c420, rows, nv24_420_alpha)                \
    X(nv24, c420, blocks, nv24_420_alphaalt)           \
    X(nv24, c422, none, nv24_422)                      \
    X(nv24, c422, rows, nv24_422_alpha)                \
    X(nv24, c422, blocks, nv24_422_alphaalt)           \
    X(nv24, c444, none, nv24_444)                      \
    X(nv24, c444, rows, nv24_444_alpha)                \
    X(nv24, c444, blocks, nv24_444_alphaalt)           \
    X(ya20, c420, rows, ya20_420_alpha)                \
    X(ya20, c420, blocks, ya20_420_alphaalt)           \
    X(ya20, c422, rows, ya20_422_alpha)                \
    X(ya20, c422, blocks, ya20_422_alphaalt)           \
    X(ya20, c444, rows, ya20_444_alpha)                \
    X(ya20, c444, blocks, ya20_444_alphaalt)           \
    X(ya22, c420, rows, ya22_420_alpha)                \
    X(ya22, c420, blocks, ya22_420_alphaalt)           \
    X(ya22, c422, rows, ya22_422_alpha)                \
    X(ya22, c422, blocks, ya22_422_alphaalt)           \
    X(ya22, c444, rows, ya22_444_alpha)                \
    X(ya22, c444, blocks, ya22_444_alphaalt)           \
    X(ya44, c420, rows, ya44_420_alpha)                \
    X(ya44, c420, blocks, ya44_420_alphaalt)           \
    X(ya44, c422, rows, ya44_422_alpha)                \
    X(ya44, c422, blocks, ya44_422_alphaalt)           \
    X(ya44, c444, rows, ya44_444_alpha)                \
    X(ya44, c444, blocks, ya44_444_alphaalt)

#define VANTREL_PACKED_LOADERS(X)                      \
    X(yuy2, c420, none, yuy2_420)                      \
    X(yuy2, c420, rows, yuy2_420_alpha)                \
    X(yuy2, c420, blocks, yuy2_420_alphaalt)           \
    X(yuy2, c422, none, yuy2_422)                      \
    X(yuy2, c422, rows, yuy2_422_alpha)                \
    X(yuy2, c422, blocks, yuy2_422_alphaalt)           \
    X(yuy2, c444, none, yuy2_444)                      \
    X(yuy2, c444, rows, yuy2_444_alpha)                \
    X(yuy2, c444, blocks, yuy2_444_alphaalt)           \
    X(uyvy, c420, none, uyvy_420)                      \
    X(uyvy, c420, rows, uyvy_420_alpha)                \
    X(uyvy, c420, blocks, uyvy_420_alphaalt)           \
    X(uyvy, c422, none, uyvy_422)                      \
    X(uyvy, c422, rows, uyvy_422_alpha)                \
    X(uyvy, c422, blocks, uyvy_422_alphaalt)           \
    X(uyvy, c444, none, uyvy_444)                      \
    X(uyvy, c444, rows, uyvy_444_alpha)                \
    X(uyvy, c444, blocks, uyvy_444_alphaalt)           \
    X(uyva, c420, rows, uyva_420_alpha)                \
    X(uyva, c420, blocks, uyva_420_alphaalt)           \
    X(uyva, c422, rows, uyva_422_alpha)                \
    X(uyva, c422, blocks, uyva_422_alphaalt)           \
    X(uyva, c444, rows, uyva_444_alpha)                \
    X(uyva, c444, blocks, uyva_444_alphaalt)

// The 16-bit two-plane formats, 4:2:2 words; p216a carries its own alpha plane.
#define VANTREL_WIDE_LOADERS(X)                        \
    X(p216, c420, none, p216_420)                      \
    X(p216, c420, rows, p216_420_alpha)                \
    X(p216, c420, blocks, p216_420_alphaalt)           \
    X(p216, c422, none, p216_422)                      \
    X(p216, c422, rows, p216_422_alpha)                \
    X(p216, c422, blocks, p216_422_alphaalt)           \
    X(p216, c444, none, p216_444)                      \
    X(p216, c444, rows, p216_444_alpha)                \
    X(p216, c444, blocks, p216_444_alphaalt)           \
    X(p216a, c420, rows, p216a_420_alpha)              \
    X(p216a, c420, blocks, p216a_420_alphaalt)         \
    X(p216a, c422, rows, p216a_422_alpha)              \
    X(p216a, c422, blocks, p216a_422_alphaalt)         \
    X(p216a, c444, rows, p216a_444_alpha)              \
    X(p216a, c444, blocks, p216a_444_alphaalt)

#define VANTREL_PLANAR_LOADERS(X) VANTREL_TWO_PLANE_LOADERS(X) VANTREL_PACKED_LOADERS(X) VANTREL_WIDE_LOADERS(X)

#define VANTREL_AYUV_LOADERS(X)            \
    X(ayuv, c420, rows, ayuv_420_alpha)    \
    X(ayuv, c420, blocks, ayuv_420_alphaalt) \
    X(ayuv, c422, rows, ayuv_422_alpha)    \
    X(ayuv, c422, blocks, ayuv_422_alphaalt) \
    X(ayuv, c444, rows, ayuv_444_alpha)    \
    X(ayuv, c444, blocks, ayuv_444_alphaalt)

#define VANTREL_EDGE_WIDTHS(X, fmt, ch, al, stem) \
    X(fmt, ch, al, stem, 1) X(fmt, ch, al, stem, 2) X(fmt, ch, al, stem, 3) X(fmt, ch, al, stem, 4) \
    X(fmt, ch, al, stem, 5) X(fmt, ch, al, stem, 6) X(fmt, ch, al, stem, 7) X(fmt, ch, al, stem, 8) \
    X(fmt, ch, al, stem, 9) X(fmt, ch, al, stem, 10) X(fmt, ch, al, stem, 11) X(fmt, ch, al, stem, 12) \
    X(fmt, ch, al, stem, 13) X(fmt, ch, al, stem, 14) X(fmt, ch, al, stem, 15)

namespace loader_detail {
template <loader_format F, coded_chroma C, alpha_form A>
void load_region(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
                 const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride, std::int32_t rows,
                 std::int32_t columns);
template <loader_format F, coded_chroma C, alpha_form A>
void load_full(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
               const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride, std::int32_t rows);
}  // namespace loader_detail

#define VANTREL_DECLARE_PLANAR(fmt, ch, al, stem)                                                              \
    inline void load_mb_##stem(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2,                 \
                               const std::uint8_t* a, std::int32_t s, std::int32_t as, std::int32_t n) {        \
        loader_detail::load_full<loader_format::fmt, coded_chroma::ch, alpha_form::al>(b, p1, p2, a, s, as, n); \
    }                                                                                                           \
    inline void load_mb_rows_##stem(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2,            \
                                    const std::uint8_t* a, std::int32_t s, std::int32_t as, std::int32_t n) {   \
        loader_detail::load_region<loader_format::fmt, coded_chroma::ch, alpha_form::al>(b, p1, p2, a, s, as,   \
                                                                                        n, 16);                 \
    }
#define VANTREL_DECLARE_PLANAR_EDGE(fmt, ch, al, stem, w)                                                     \
    inline void load_edge_mb_##stem##_w##w(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2,     \
                                           const std::uint8_t* a, std::int32_t s, std::int32_t as,              \
                                           std::int32_t n) {                                                    \
        loader_detail::load_region<loader_format::fmt, coded_chroma::ch, alpha_form::al>(b, p1, p2, a, s, as,   \
                                                                                        n, w);                  \
    }
#define VANTREL_DECLARE_PLANAR_EDGES(fmt, ch, al, stem) \
    VANTREL_EDGE_WIDTHS(VANTREL_DECLARE_PLANAR_EDGE, fmt, ch, al, stem)

#define VANTREL_DECLARE_AYUV(fmt, ch, al, stem)                                                                  \
    inline void load_mb_##stem(std::int16_t* b, const std::uint8_t* p, std::int32_t s, std::int32_t n) {          \
        loader_detail::load_full<loader_format::fmt, coded_chroma::ch, alpha_form::al>(b, p, nullptr, nullptr, s, \
                                                                                      0, n);                      \
    }                                                                                                             \
    /* Same result as the other full loader: the loads need no alignment. */                                     \
    inline void load_mb_##stem##_aligned(std::int16_t* b, const std::uint8_t* p, std::int32_t s, std::int32_t n) { \
        load_mb_##stem(b, p, s, n);                                                                               \
    }                                                                                                             \
    inline void load_mb_rows_##stem(std::int16_t* b, const std::uint8_t* p, std::int32_t s, std::int32_t n) {     \
        loader_detail::load_region<loader_format::fmt, coded_chroma::ch, alpha_form::al>(b, p, nullptr, nullptr,  \
                                                                                        s, 0, n, 16);             \
    }
#define VANTREL_DECLARE_AYUV_EDGE(fmt, ch, al, stem, w)                                                        \
    inline void load_edge_mb_##stem##_w##w(std::int16_t* b, const std::uint8_t* p, std::int32_t s,               \
                                           std::int32_t n) {                                                     \
        loader_detail::load_region<loader_format::fmt, coded_chroma::ch, alpha_form::al>(b, p, nullptr, nullptr, \
                                                                                        s, 0, n, w);             \
    }
#define VANTREL_DECLARE_AYUV_EDGES(fmt, ch, al, stem) VANTREL_EDGE_WIDTHS(VANTREL_DECLARE_AYUV_EDGE, fmt, ch, al, stem)

VANTREL_PLANAR_LOADERS(VANTREL_DECLARE_PLANAR)
VANTREL_PLANAR_LOADERS(VANTREL_DECLARE_PLANAR_EDGES)
VANTREL_AYUV_LOADERS(VANTREL_DECLARE_AYUV)
VANTREL_AYUV_LOADERS(VANTREL_DECLARE_AYUV_EDGES)

#undef VANTREL_DECLARE_PLANAR
#undef VANTREL_DECLARE_PLANAR_EDGE
#undef VANTREL_DECLARE_PLANAR_EDGES
#undef VANTREL_DECLARE_AYUV
#undef VANTREL_DECLARE_AYUV_EDGE
#undef VANTREL_DECLARE_AYUV_EDGES

}  // namespace vantrel
