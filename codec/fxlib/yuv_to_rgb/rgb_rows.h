#pragma once
// The row functions behind every 8-bit YCbCr to 32-bit RGB entry, planar or
// semi-planar, with opaque alpha or an alpha plane, for each instruction set.
#include "codec/fxlib/yuv_to_rgb/picture_walk.h"
#include "codec/fxlib/yuv_to_rgb/rgb_rule.h"

#include <cstdint>

namespace fxlib::detail {

enum class chroma_layout : uint8_t { planar, interleaved };  // Cb and Cr rows, or one row of Cb,Cr pairs
enum class alpha_source : uint8_t { opaque, plane };         // alpha 255, or the alpha rows

struct rgb_rows_key {
    chroma_layout chroma;
    rgb_matrix matrix;
    rgb_order order;
    alpha_source alpha;
    bool aligned_store;  // the destination rows start on 16 bytes
};

// Index of a key in the tables of the instruction-set units.
constexpr int rgb_rows_index(const rgb_rows_key& k)
{
    return (int(k.chroma) << 4) | (int(k.matrix) << 3) | (int(k.order) << 2) | (int(k.alpha) << 1) |
           int(k.aligned_store);
}
constexpr int rgb_rows_count = 32;

row_fn rgb_rows_sse41(const rgb_rows_key& key);
row_fn rgb_rows_avx2(const rgb_rows_key& key);
// The row function for the instruction set the entries run on now.
row_fn rgb_rows_for(const rgb_rows_key& key);

}  // namespace fxlib::detail
