#include "kelvo/bitmaps/picture_read.h"

#include "kelvo/bitmaps/freeimage_picture.h"
#include "kelvo/bitmaps/image_limits.h"

namespace Kelvo::Bitmaps::io {

FIBITMAP* allocate_read_picture(unsigned width, unsigned height, unsigned bits_per_pixel)
{
    // The same cost the loader charges a decoded picture of another format:
    // pictures below 32 bits are counted with a 32-bit copy besides.
    const std::uint64_t cost = decoded_image_cost(width, height, bits_per_pixel, bits_per_pixel < 32);
    if (cost == 0 || cost > max_decoded_image_bytes()) return nullptr;
    return freeimage_allocate(FIT_BITMAP, static_cast<int>(width), static_cast<int>(height),
                              static_cast<int>(bits_per_pixel));
}

}  // namespace Kelvo::Bitmaps::io
