/*
 * Allocates FreeImage pictures whose size passes the decoded-image bound, and swaps the first and
 * third channels of 16-bit and float pictures in place. The allocator consults the size check
 * before FreeImage reserves memory. The swap is its own inverse, so running it twice restores the
 * picture.
 */
#include "kelvo/bitmaps/freeimage_picture.h"

#include "kelvo/bitmaps/image_limits.h"

namespace Kelvo::Bitmaps::io {

namespace {

template <typename C, int channels>
void exchange_first_and_third(FIBITMAP* image)
{
    const unsigned w = FreeImage_GetWidth(image);
    const unsigned h = FreeImage_GetHeight(image);
    for (unsigned y = 0; y < h; ++y) {
        // Each row starts again from its scan line pointer, because FreeImage pads rows and the
        // pitch can exceed w * channels samples.
        auto* p = reinterpret_cast<C*>(FreeImage_GetScanLine(image, static_cast<int>(y)));
        for (unsigned x = 0; x < w; ++x, p += channels) std::swap(p[0], p[2]);
    }
}

}  // namespace

bool freeimage_size_fits(int xres, int yres, int bits)
{
    // A cost of 0 means a size that is not positive, so it is refused here rather than passing as
    // small.
    const std::uint64_t cost = decoded_image_cost(xres, yres, static_cast<unsigned>(bits), false);
    return cost != 0 && cost <= max_decoded_image_bytes();
}

FIBITMAP* freeimage_allocate(FREE_IMAGE_TYPE image_type, int xres, int yres, int bits)
{
    if (!freeimage_size_fits(xres, yres, bits)) return nullptr;
    FIBITMAP* image = FreeImage_AllocateT(image_type, xres, yres, bits);
    // A failed allocation leaves here too, so the palette code sees only a valid 8-bit bitmap.
    if (image == nullptr || image_type != FIT_BITMAP || bits != 8) return image;
    if (RGBQUAD* palette = FreeImage_GetPalette(image)) {
        for (unsigned i = 0; i < 256; ++i) {
            palette[i].rgbBlue = palette[i].rgbGreen = palette[i].rgbRed = static_cast<BYTE>(i);
            palette[i].rgbReserved = 0;
        }
    }
    return image;
}

void freeimage_exchange_red_blue(FIBITMAP* image)
{
    if (image == nullptr) return;
    switch (FreeImage_GetImageType(image)) {
    case FIT_RGB16: exchange_first_and_third<std::uint16_t, 3>(image); break;
    case FIT_RGBA16: exchange_first_and_third<std::uint16_t, 4>(image); break;
    case FIT_RGBF: exchange_first_and_third<float, 3>(image); break;
    case FIT_RGBAF: exchange_first_and_third<float, 4>(image); break;
    default: break;
    }
}

}  // namespace Kelvo::Bitmaps::io
