#pragma once
// How the UYVY-to-RGB entries hand a picture to their row kernels: the
// variant is chosen once from the alignment of each side, then the picture
// goes as one run or row by row.
//
// One run needs height 1, or rows that lie back to back in every plane and an
// even width. With an odd width the rows of a UYVY picture each start with a
// fresh Cb, Y pair, so a run across the row ends would pair the last pixel of
// a row with the first of the next and read every other row with Cb and Cr
// exchanged; those pictures go row by row, each leaving its odd last pixel.
#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"

#include <cstdint>
#include <limits>

namespace fxlib::detail {

// Kernel is void(const uint8_t* const* sources, uint8_t* destination, int32_t count).
struct pair_picture {
    const uint8_t* const* sources;
    const int32_t* source_strides;
    const int32_t* source_pixel_bytes;
    int source_count;
    uint8_t* destination;
    int32_t destination_stride;
    int32_t destination_pixel_bytes;
    int32_t width;
    int32_t height;
};

inline bool runs_as_one(const pair_picture& p)
{
    if (int64_t(p.width) * p.height > std::numeric_limits<int32_t>::max()) return false;
    if (p.height == 1) return true;
    if (p.width % 2 != 0) return false;
    for (int i = 0; i < p.source_count; ++i)
        if (int64_t(p.source_strides[i]) != int64_t(p.width) * p.source_pixel_bytes[i]) return false;
    return int64_t(p.destination_stride) == int64_t(p.width) * p.destination_pixel_bytes;
}

inline variant variant_of(const pair_picture& p)
{
    bool source_aligned = true;
    for (int i = 0; i < p.source_count; ++i)
        source_aligned = source_aligned && is_aligned16(p.sources[i], p.source_strides[i]);
    return pick_variant(source_aligned, is_aligned16(p.destination, p.destination_stride));
}

// convert(sources of the row, destination of the row, count).
template <class Convert>
inline void walk_pairs(const pair_picture& p, Convert&& convert)
{
    if (is_empty_picture(p.width, p.height)) return;
    constexpr int max_sources = 2;
    const uint8_t* row[max_sources] = {};
    if (runs_as_one(p)) {
        for (int i = 0; i < p.source_count; ++i) row[i] = p.sources[i];
        convert(row, p.destination, int32_t(int64_t(p.width) * p.height));
        return;
    }
    for (int32_t r = 0; r < p.height; ++r) {
        for (int i = 0; i < p.source_count; ++i) row[i] = p.sources[i] + int64_t(r) * p.source_strides[i];
        convert(row, p.destination + int64_t(r) * p.destination_stride, p.width);
    }
}

}  // namespace fxlib::detail
