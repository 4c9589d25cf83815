#pragma once
// The ITU-T H.273 colour-primaries and transfer-characteristics codes of a
// FreeImage image, which FreeImage itself has no place for. They live in the
// image's own custom metadata, so they go wherever FreeImage copies the image
// (FreeImage_Clone) and are released with it; no file format carries them.
#include <FreeImage.h>

#include <cstdint>

namespace Kelvo::Bitmaps::io {

void set_h273_color_primaries(FIBITMAP* image, std::uint8_t code);
void set_h273_transfer_characteristics(FIBITMAP* image, std::uint8_t code);
// 0 when none was set, or without an image.
std::uint8_t get_h273_color_primaries(FIBITMAP* image);
std::uint8_t get_h273_transfer_characteristics(FIBITMAP* image);

}  // namespace Kelvo::Bitmaps::io
