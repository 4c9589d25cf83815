#pragma once
// Decoding through FreeImage with the picture's size checked first: formats
// that can read their header alone are asked for it, and pictures whose
// decoded bytes pass max_decoded_image_bytes are refused before their pixels
// are allocated. The others are checked as soon as they are decoded.
#include <FreeImage.h>

#include <string>

#include "kelvo/bitmaps/byte_buffer.h"

namespace Kelvo::Bitmaps::io {

// The format a file name's extension names for reading: FreeImage's, and
// the portable anymap's own extension .pnm, which FreeImage does not know.
FREE_IMAGE_FORMAT format_from_name(const std::string& utf8_name);
// The format of a reply's content type: FreeImage's lookup of the whole
// value, and failing that the usual media types of portable anymaps and TGA.
FREE_IMAGE_FORMAT format_from_media_type(const char* content_type);

// The load flags for a format: accurate decoding with EXIF rotation for JPEG.
int load_flags(FREE_IMAGE_FORMAT format);

// Each returns an image owned by the caller, or null.
FIBITMAP* decode_buffer(FREE_IMAGE_FORMAT format, byte_buffer& buffer);
FIBITMAP* decode_memory(FREE_IMAGE_FORMAT format, const void* data, std::uint32_t size);
FIBITMAP* decode_file(FREE_IMAGE_FORMAT format, const std::string& utf8_path);

// True when a decoded (or header-only) image fits the bound.
bool fits_decoded_bound(FIBITMAP* image);

}  // namespace Kelvo::Bitmaps::io
