#include "kelvo/bitmaps/mem.h"

#include <cstdlib>

namespace Kelvo::Bitmaps {

void* mem::alloc(std::size_t size, std::size_t /*align*/)
{
    constexpr std::size_t block_alignment = 32;
    // aligned_alloc wants a multiple of the alignment; a size that cannot be
    // rounded up is memory we do not have.
    if (size > static_cast<std::size_t>(-1) - (block_alignment - 1)) return nullptr;
    const std::size_t rounded = (size + block_alignment - 1) & ~(block_alignment - 1);
    return std::aligned_alloc(block_alignment, rounded == 0 ? block_alignment : rounded);
}

void mem::free(void* p)
{
    std::free(p);
}

}  // namespace Kelvo::Bitmaps
