#pragma once
// What one of the library's own file readers gives: a FreeImage picture of a
// layout the loaded image adopts as it is (8-bit grey with the grey palette,
// 24-bit BGR or 32-bit BGRA, lines bottom-up), or the first fault found in the
// bytes and where it lies.
#include <FreeImage.h>

#include <cstddef>
#include <memory>

namespace Kelvo::Bitmaps::io {

struct freeimage_unload {
    void operator()(FIBITMAP* image) const { FreeImage_Unload(image); }
};
using freeimage_ptr = std::unique_ptr<FIBITMAP, freeimage_unload>;

struct picture_read {
    freeimage_ptr image;          // null exactly when error is set
    const char* error = nullptr;  // what was wrong with the bytes
    std::size_t offset = 0;       // where it was found, from the first byte
};

// A reader's refusal: what was wrong with the bytes, and where.
inline picture_read refused(const char* what, std::size_t offset)
{
    picture_read r;
    r.error = what;
    r.offset = offset;
    return r;
}

// The picture for a reader that checked the header: null when the size is
// past the decoded-image bound or memory is exhausted.
FIBITMAP* allocate_read_picture(unsigned width, unsigned height, unsigned bits_per_pixel);

}  // namespace Kelvo::Bitmaps::io
