#pragma once
// The one heap for image and audio memory that crosses library boundaries:
// whatever one deliverable allocates here, another may release.
#include <cstddef>

#include "kelvo/bitmaps/export.h"

namespace Kelvo::Bitmaps {

struct KELVO_BITMAPS_API mem {
    // size bytes, always 32-byte aligned (align is accepted and ignored);
    // null when the memory is exhausted.
    static void* alloc(std::size_t size, std::size_t align);
    // Returns a block from alloc; null does nothing.
    static void free(void* p);
};

}  // namespace Kelvo::Bitmaps
