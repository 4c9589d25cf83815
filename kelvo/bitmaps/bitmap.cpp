/*
 * Instantiates the bitmap template for the two pixel types declared extern.
 */
#include "kelvo/bitmaps/bitmap.h"

namespace Kelvo::Bitmaps {

template class bitmap<pixel_y_u8>;
template class bitmap<pixel_bgra_u8>;

}  // namespace Kelvo::Bitmaps
