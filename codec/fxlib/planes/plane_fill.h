#pragma once
// Fills of whole planes: video black in UYVY, a byte value, a 16-bit value.
// Strides are signed byte counts; a picture whose rows lie back to back (or a
// single row) is filled as one run. A height or width of 0 or less writes
// nothing.
#include <cstdint>

namespace fxlib {

// Every 2-byte pixel becomes 128, 16 (the last pixel of an odd width too).
void fill_uyvy_black(uint8_t* destination, int32_t stride, int32_t width, int32_t height);

// Every byte of the width x height plane becomes the low 8 bits of value.
void fill_plane_u8(uint8_t* destination, int32_t stride, int32_t width, int32_t height, int32_t value);

// Every 16-bit little-endian sample of the plane becomes value.
void fill_plane_u16(uint8_t* destination, int32_t stride, int32_t width, int32_t height, uint16_t value);

}  // namespace fxlib
