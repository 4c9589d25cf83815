#pragma once
// 4-byte pixels copied with their fourth byte (alpha) stretched from video
// range to full range: A' = min(255, max(0, (301 * A - 5117) >> 8)), so 17 and
// below give 0 and 234 and above 255; bytes 0 to 2 pass unchanged whatever
// they hold.
//
// alpha_video_to_full_range (source, source stride, destination, destination
// stride, width, height) picks the row variant by the 16-byte alignment of
// each side's pointer and stride, converts a picture of one row, or one with
// both strides width * 4, as one run (row by row when the run would not fit a
// 32-bit count), else row by row; a width or height of 0 or less converts
// nothing.
//
// expand_alpha_range_aa, _au, _ua, _uu (source, destination, count): blocks of
// 4, then single pixels, the same bytes either way; a count of 0 or less
// writes nothing.
#include <cstdint>

namespace fxlib {

void alpha_video_to_full_range(const uint8_t* source, int32_t source_stride, uint8_t* destination,
                               int32_t destination_stride, int32_t width, int32_t height);

void expand_alpha_range_aa(const uint8_t* source, uint8_t* destination, int32_t count);
void expand_alpha_range_au(const uint8_t* source, uint8_t* destination, int32_t count);
void expand_alpha_range_ua(const uint8_t* source, uint8_t* destination, int32_t count);
void expand_alpha_range_uu(const uint8_t* source, uint8_t* destination, int32_t count);

}  // namespace fxlib
