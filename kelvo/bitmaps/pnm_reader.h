#pragma once
// Portable anymaps (P1 to P6: bitmaps, grey maps and pixmaps, plain or raw),
// read from bytes in memory. Every count in the header is checked against
// the bytes that follow it and against the decoded-image bound before a
// pixel is allocated.
#include <cstddef>
#include <cstdint>

#include "kelvo/bitmaps/picture_read.h"

namespace Kelvo::Bitmaps::io {

// The first picture of the bytes (a file may hold several; the rest is not
// read): bitmaps and grey maps as 8-bit grey (a bitmap's 1 is black), pixmaps
// as 24-bit BGR, samples of any maximum value from 1 to 65535 scaled to 8
// bits and rounded.
picture_read read_pnm(const std::uint8_t* data, std::size_t size);

}  // namespace Kelvo::Bitmaps::io
