#pragma once
// TGA pictures, read from bytes in memory: colour-mapped, true-colour and
// grey, stored plainly or run-length coded. The header's sizes, the colour
// map and every run-length packet are checked against the bytes that hold
// them, and the picture against the decoded-image bound before a pixel is
// allocated.
#include <cstddef>
#include <cstdint>

#include "kelvo/bitmaps/picture_read.h"

namespace Kelvo::Bitmaps::io {

// The picture the header describes, turned upright whatever corner its first
// pixel names. Grey pictures give 8-bit grey; the others 24-bit BGR, or
// 32-bit BGRA when the descriptor gives the pixels (or the map entries)
// alpha bits. The image ID field and anything after the pixels (such as a
// footer) are not read.
picture_read read_tga(const std::uint8_t* data, std::size_t size);

}  // namespace Kelvo::Bitmaps::io
