#pragma once
// The whole encoded file of an image in one aligned block, and the input
// procedures through which FreeImage decodes it from memory.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

namespace Kelvo::Bitmaps::io {

// Largest encoded image we hold in memory, from a download or a file. An
// uncompressed 8192 x 8192 picture of 32 bits is 256 MiB, and photographs or
// screenshots compress far below that; anything larger is refused before a
// byte of it is allocated.
inline constexpr std::uint32_t max_encoded_image_bytes = 256u << 20;

struct byte_buffer {
    std::uint32_t size = 0;        // valid bytes
    std::uint8_t* data = nullptr;  // aligned block; null when nothing was fetched
    std::int64_t position = 0;     // read offset from data; may lie past the end after a seek

    byte_buffer() = default;
    byte_buffer(const byte_buffer&) = delete;
    byte_buffer& operator=(const byte_buffer&) = delete;
    ~byte_buffer() { release(); }

    // Takes a new block of at least bytes (rounded up to the alignment); false,
    // with the buffer empty, when the memory is exhausted.
    bool allocate(std::size_t bytes, std::size_t alignment);
    // Grows the block to bytes, keeping its contents; false leaves it as it was.
    bool grow(std::size_t old_bytes, std::size_t bytes, std::size_t alignment);
    void release();
};

// FreeImage's input procedures over a byte_buffer; the write procedure is null.
FreeImageIO byte_buffer_reader();

unsigned DLL_CALLCONV byte_buffer_read(void* destination, unsigned item_size, unsigned item_count, fi_handle handle);
int DLL_CALLCONV byte_buffer_seek(fi_handle handle, long offset, int origin);
long DLL_CALLCONV byte_buffer_tell(fi_handle handle);

}  // namespace Kelvo::Bitmaps::io
