#pragma once
// FreeImage pictures for the library's pixel types: which FreeImage image
// holds each type, allocation with the size checked first, the grey palette,
// and the red/blue exchange between our blue-first order and FreeImage's
// red-first 16-bit and float layouts.
#include <FreeImage.h>

#include <cstring>
#include <utility>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/pixel_types.h"

namespace Kelvo::Bitmaps::io {

struct freeimage_layout {
    FREE_IMAGE_TYPE image_type;
    int bits;
    // Whether FreeImage puts red first, so the channels are exchanged on the way.
    bool red_first;
};
template <typename T> constexpr freeimage_layout freeimage_layout_of();
template <> constexpr freeimage_layout freeimage_layout_of<pixel_y_u8>() { return {FIT_BITMAP, 8, false}; }
template <> constexpr freeimage_layout freeimage_layout_of<pixel_bgr_u8>() { return {FIT_BITMAP, 24, false}; }
template <> constexpr freeimage_layout freeimage_layout_of<pixel_bgr_u16>() { return {FIT_RGB16, 48, true}; }
template <> constexpr freeimage_layout freeimage_layout_of<pixel_bgr_f32>() { return {FIT_RGBF, 96, true}; }
template <> constexpr freeimage_layout freeimage_layout_of<pixel_bgra_u8>() { return {FIT_BITMAP, 32, false}; }
template <> constexpr freeimage_layout freeimage_layout_of<pixel_bgra_u16>() { return {FIT_RGBA16, 64, true}; }
template <> constexpr freeimage_layout freeimage_layout_of<pixel_bgra_f32>() { return {FIT_RGBAF, 128, true}; }

// Whether a picture of this size may be allocated at all (the decoded-image bound).
bool freeimage_size_fits(int xres, int yres, int bits);

// A new picture, null when the size does not fit or memory is exhausted;
// 8-bit bitmaps get the grey palette (entry i = i, i, i).
FIBITMAP* freeimage_allocate(FREE_IMAGE_TYPE image_type, int xres, int yres, int bits);

// Swaps the first and third channel of every pixel of a 16-bit or float RGB
// or RGBA picture; other pictures are left alone.
void freeimage_exchange_red_blue(FIBITMAP* image);

// A picture holding source, line i in FreeImage scan line yres - 1 - i; with
// freeimage_order, 16-bit and float channels are put red first.
template <typename T>
FIBITMAP* freeimage_picture(const bitmap<T>& source, bool freeimage_order)
{
    constexpr freeimage_layout l = freeimage_layout_of<T>();
    if (source.m_data == nullptr) return nullptr;
    FIBITMAP* image = freeimage_allocate(l.image_type, source.xres(), source.yres(), l.bits);
    if (image == nullptr) return nullptr;
    const std::size_t row = static_cast<std::size_t>(source.xres()) * sizeof(T);
    for (int i = 0; i < source.yres(); ++i)
        std::memcpy(FreeImage_GetScanLine(image, source.yres() - 1 - i), source.ptr(i), row);
    if (l.red_first && freeimage_order) freeimage_exchange_red_blue(image);
    return image;
}

// A top-down view of a picture's pixels.
template <typename T>
void freeimage_view(bitmap<T>& target, FIBITMAP* image)
{
    const int w = static_cast<int>(FreeImage_GetWidth(image));
    const int h = static_cast<int>(FreeImage_GetHeight(image));
    auto* top = FreeImage_GetScanLine(image, h - 1);
    int stride = w * static_cast<int>(sizeof(T));
    if (h > 1) stride = static_cast<int>(FreeImage_GetScanLine(image, h - 2) - top);
    target.reference_in_bytes(reinterpret_cast<T*>(top), w, h, stride);
}

}  // namespace Kelvo::Bitmaps::io
