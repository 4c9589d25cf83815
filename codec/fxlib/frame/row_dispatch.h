#pragma once
// What every entry point does around its row loop: run the body instantiated
// for the alignment variant the tests picked, and walk the picture either as
// one long run or row by row.
#include "codec/fxlib/frame/alignment.h"

#include <cstdint>
#include <type_traits>

namespace fxlib::detail {

// Calls body(source_aligned, destination_aligned) with std::bool_constant
// arguments, so that the body can use them as template flags.
template <class Body>
inline void with_variant(variant v, Body&& body)
{
    using yes = std::true_type;
    using no = std::false_type;
    switch (v) {
    case variant::aa: body(yes{}, yes{}); break;
    case variant::au: body(yes{}, no{}); break;
    case variant::ua: body(no{}, yes{}); break;
    case variant::uu: body(no{}, no{}); break;
    }
}

// row(r, count): once with r = 0 and width x height pixels for a picture
// whose rows lie back to back, otherwise once per row with the width.
template <class Row>
inline void rows_or_one_run(bool one_run, int32_t width, int32_t height, Row&& row)
{
    if (one_run) {
        row(int32_t(0), int64_t(width) * height);
        return;
    }
    for (int32_t r = 0; r < height; ++r) row(r, int64_t(width));
}

// Start of row r of a plane; the stride may be negative.
template <class T>
inline T* row_start(T* plane, int32_t stride, int32_t r)
{
    return plane + int64_t(r) * stride;
}

}  // namespace fxlib::detail
