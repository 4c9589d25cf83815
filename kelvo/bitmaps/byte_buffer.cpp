/*
 * Keeps an aligned block of bytes and presents it to FreeImage as a read-only file. The callbacks
 * receive the buffer as their handle and share its position. allocate() leaves size at 0, and
 * reads stop at size, so it has to be set to the number of valid bytes before anything can be
 * read.
 */
#include "kelvo/bitmaps/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Kelvo::Bitmaps::io {

bool byte_buffer::allocate(std::size_t bytes, std::size_t alignment)
{
    release();
    // aligned_alloc() wants a multiple of the alignment: with 64, a request for 100 bytes becomes
    // 128 and one for 0 becomes 64.
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
    data = static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rounded));
    position = 0;
    return data != nullptr;
}

// Moves the contents to a new block. On failure the old block stays in place and valid; size and
// position are not touched in either case, and bytes past old_bytes are uninitialised.
bool byte_buffer::grow(std::size_t old_bytes, std::size_t bytes, std::size_t alignment)
{
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    auto* block = static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rounded));
    if (block == nullptr) return false;
    if (data != nullptr) std::memcpy(block, data, std::min(old_bytes, bytes));
    std::free(data);
    data = block;
    return true;
}

void byte_buffer::release()
{
    std::free(data);
    data = nullptr;
    size = 0;
    position = 0;
}

unsigned DLL_CALLCONV byte_buffer_read(void* destination, unsigned item_size, unsigned item_count, fi_handle handle)
{
    auto* b = static_cast<byte_buffer*>(handle);
    if (b == nullptr || b->data == nullptr) return 0;
    const std::uint64_t wanted = static_cast<std::uint64_t>(item_size) * item_count;
    // The position may lie past the end after a seek, which counts as nothing left.
    const std::int64_t left = b->position < 0 || b->position >= b->size ? 0 : b->size - b->position;
    const std::uint64_t n = std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(left));
    if (n > 0) std::memcpy(destination, b->data + b->position, n);
    b->position += static_cast<std::int64_t>(n);
    // An item size of 0 also returns here, before the division. A short read moves past a partial
    // item too: with 10 bytes left and items of 4, it advances 10 and returns 2.
    if (n == wanted) return item_count;
    return static_cast<unsigned>(n / item_size);
}

int DLL_CALLCONV byte_buffer_seek(fi_handle handle, long offset, int origin)
{
    auto* b = static_cast<byte_buffer*>(handle);
    if (b == nullptr) return 0;
    // Offsets are 32-bit values, as in the decoders' own file interface.
    const std::int64_t delta = static_cast<std::int32_t>(offset);
    std::int64_t target = delta;
    // Any origin other than SEEK_CUR and SEEK_END counts from the start.
    if (origin == SEEK_CUR) target = b->position + delta;
    else if (origin == SEEK_END) target = static_cast<std::int64_t>(b->size) + delta;
    // A position before the first byte would let the next read copy memory
    // that is not ours; such a seek fails and the position stays.
    if (target < 0) return -1;
    b->position = target;
    return 0;
}

long DLL_CALLCONV byte_buffer_tell(fi_handle handle)
{
    auto* b = static_cast<byte_buffer*>(handle);
    if (b == nullptr) return 0;
    return static_cast<std::int32_t>(b->position);
}

FreeImageIO byte_buffer_reader()
{
    FreeImageIO io{};
    io.read_proc = byte_buffer_read;
    // No write callback, as the buffer only serves loading.
    io.write_proc = nullptr;
    io.seek_proc = byte_buffer_seek;
    io.tell_proc = byte_buffer_tell;
    return io;
}

}  // namespace Kelvo::Bitmaps::io
