#pragma once
// Builds the table of row functions of one instruction-set unit from its
// convert_rows template, in the order of detail::rgb_rows_index.
#include "codec/fxlib/yuv_to_rgb/rgb_rows.h"

#include <array>
#include <utility>

namespace fxlib {
namespace {

template <template <detail::chroma_layout, rgb_matrix, rgb_order, detail::alpha_source, bool> class Rows, int I>
constexpr detail::row_fn rgb_rows_entry()
{
    return &Rows<detail::chroma_layout((I >> 4) & 1), rgb_matrix((I >> 3) & 1), rgb_order((I >> 2) & 1),
                 detail::alpha_source((I >> 1) & 1), bool(I & 1)>::convert;
}

template <template <detail::chroma_layout, rgb_matrix, rgb_order, detail::alpha_source, bool> class Rows, int... I>
constexpr std::array<detail::row_fn, sizeof...(I)> rgb_rows_table(std::integer_sequence<int, I...>)
{
    return {rgb_rows_entry<Rows, I>()...};
}

}  // namespace
}  // namespace fxlib
