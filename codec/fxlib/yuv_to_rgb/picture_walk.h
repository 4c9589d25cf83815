#pragma once
// How the planar and semi-planar conversions walk a picture: the row set one
// row function converts, and the two walks (4:2:0 in row pairs that share a
// chroma row, 4:2:2 row by row or as one run when every plane lies back to
// back). The walks never read a row the planes do not hold and write every
// row they can convert.
#include "codec/fxlib/frame/empty_picture.h"

#include <cstdint>

namespace fxlib::detail {

// One or two luma rows that share one chroma row, and where they go. Row
// functions convert pixel pairs 0 .. pairs - 1 of each row and nothing else.
struct row_set {
    const uint8_t* y[2] = {nullptr, nullptr};
    const uint8_t* a[2] = {nullptr, nullptr};  // alpha rows, where the layout has them
    uint8_t* d[2] = {nullptr, nullptr};
    const uint8_t* c0 = nullptr;  // the Cb row, or the interleaved Cb,Cr row
    const uint8_t* c1 = nullptr;  // the Cr row of planar chroma
    int64_t pairs = 0;
    int rows = 1;  // 1 or 2
};

using row_fn = void (*)(const row_set&);

// A whole picture as an entry receives it. c0/c1 are the Cb and Cr planes, or
// c0 alone the interleaved chroma plane; a is the alpha plane where there is one.
struct picture {
    const uint8_t* y = nullptr;
    int32_t y_stride = 0;
    const uint8_t* c0 = nullptr;
    int32_t c0_stride = 0;
    const uint8_t* c1 = nullptr;
    int32_t c1_stride = 0;
    const uint8_t* a = nullptr;
    int32_t a_stride = 0;
    uint8_t* d = nullptr;
    int32_t d_stride = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A semi-planar picture: luma and one plane of interleaved Cb,Cr pairs.
inline picture semi_planar_picture(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,
                                   uint8_t* d, int32_t d_stride, int32_t width, int32_t height)
{
    picture p;
    p.y = y;
    p.y_stride = y_stride;
    p.c0 = cbcr;
    p.c0_stride = cbcr_stride;
    p.d = d;
    p.d_stride = d_stride;
    p.width = width;
    p.height = height;
    return p;
}

}  // namespace fxlib::detail

namespace fxlib {
namespace {

template <class T>
inline T* row_at(T* plane, int32_t stride, int64_t row)
{
    return plane + row * int64_t(stride);
}

// No size to convert: a width or height of 0 or less, or a luma stride of 0
// (height x luma stride is the extent of the picture).
inline bool nothing_to_convert(const detail::picture& p)
{
    return detail::is_empty_picture(p.width, p.height) || int64_t(p.height) * p.y_stride == 0;
}

// 4:2:0: chroma row j serves luma rows 2j and 2j + 1. The chroma plane holds
// height / 2 rows, so the last row of an odd height goes with the last chroma
// row; a picture of one row has no chroma row and converts nothing.
inline void walk_420(const detail::picture& p, detail::row_fn convert)
{
    if (nothing_to_convert(p)) return;
    const int64_t chroma_rows = p.height / 2;
    detail::row_set r;
    r.pairs = p.width / 2;
    for (int64_t j = 0; j < chroma_rows; ++j) {
        r.rows = 2;
        r.y[0] = row_at(p.y, p.y_stride, 2 * j);
        r.y[1] = row_at(p.y, p.y_stride, 2 * j + 1);
        r.d[0] = row_at(p.d, p.d_stride, 2 * j);
        r.d[1] = row_at(p.d, p.d_stride, 2 * j + 1);
        r.c0 = row_at(p.c0, p.c0_stride, j);
        r.c1 = p.c1 ? row_at(p.c1, p.c1_stride, j) : nullptr;
        convert(r);
    }
    if (p.height % 2 != 0 && chroma_rows > 0) {
        const int64_t last = p.height - 1;
        r.rows = 1;
        r.y[0] = row_at(p.y, p.y_stride, last);
        r.d[0] = row_at(p.d, p.d_stride, last);
        r.y[1] = nullptr;
        r.d[1] = nullptr;
        r.c0 = row_at(p.c0, p.c0_stride, chroma_rows - 1);
        r.c1 = p.c1 ? row_at(p.c1, p.c1_stride, chroma_rows - 1) : nullptr;
        convert(r);
    }
}

// 4:2:2 (with or without alpha): one chroma row per luma row. A contiguous
// picture is one run of width x height pixels; the caller only says so for
// an even width, where the run pairs exactly the pixels the rows would.
inline void walk_422(const detail::picture& p, bool contiguous, detail::row_fn convert)
{
    if (nothing_to_convert(p)) return;
    detail::row_set r;
    r.rows = 1;
    if (contiguous) {
        r.y[0] = p.y;
        r.a[0] = p.a;
        r.d[0] = p.d;
        r.c0 = p.c0;
        r.c1 = p.c1;
        r.pairs = int64_t(p.width) * p.height / 2;
        convert(r);
        return;
    }
    r.pairs = p.width / 2;
    for (int64_t row = 0; row < p.height; ++row) {
        r.y[0] = row_at(p.y, p.y_stride, row);
        r.a[0] = p.a ? row_at(p.a, p.a_stride, row) : nullptr;
        r.d[0] = row_at(p.d, p.d_stride, row);
        r.c0 = row_at(p.c0, p.c0_stride, row);
        r.c1 = row_at(p.c1, p.c1_stride, row);
        convert(r);
    }
}

// The back-to-back test of the 4:2:2 entries: luma stride = width, each
// chroma stride = luma stride / 2, destination stride = 4 x luma stride (and,
// with alpha, alpha stride = width), and an even width: with an odd width one
// run would pair the last pixel of a row with the first of the next and need
// chroma samples the planes do not hold.
inline bool is_contiguous_422(const detail::picture& p, bool with_alpha)
{
    return p.y_stride == p.width && p.c0_stride == p.y_stride / 2 && p.c1_stride == p.y_stride / 2 &&
           int64_t(p.d_stride) == 4 * int64_t(p.y_stride) && (!with_alpha || p.a_stride == p.width) &&
           p.width % 2 == 0;
}

}  // namespace
}  // namespace fxlib
