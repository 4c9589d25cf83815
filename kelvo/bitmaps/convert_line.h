#pragma once
// convert_line<From, To>(source, destination, count): converts one line of
// pixels (or plain samples) from one type to another. Source and destination
// must not overlap; a count of 0 or less writes nothing. What count counts and
// the rule of each conversion belong to the instance; only the instances the
// library defines exist (any other pair fails to link).
//
// Table-driven 4:2:2 instances (count is the number of source pixels for
// conversions to pixel_ycbcr_u8 pairs, of destination pixels from them):
//   bgr_u8, bgra_u8, y_u8 -> ycbcr_u8;  bgr_u8, bgra_u8 -> y_u8;
//   ycbcr_u8 -> bgr_u8, bgra_u8, y_u8;  y_u8 -> bgra_u8.
// Per-pixel instances: 8/16-bit channel copies and depth changes, integer to
// float, float to 8 bits, luma by formula, 4:4:4 Y'CbCr bytes, plain samples
// (int, short, unsigned short, unsigned char, float).
#include "kelvo/bitmaps/export.h"
#include "kelvo/bitmaps/pixel_types.h"

namespace Kelvo::Bitmaps {

template <typename From, typename To>
KELVO_BITMAPS_API void convert_line(const From* source, To* destination, int count);

}  // namespace Kelvo::Bitmaps
