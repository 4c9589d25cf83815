#pragma once
// The layout of a pool block: its total size in the first 8 bytes, written
// once when the block is made; the caller's address U lies at least 16 bytes
// past the start, aligned as asked, with the block's start in the 8 bytes
// just before U.
#include <cstdint>
#include <cstring>

namespace Zurudezave::ZAV::Plugins::Lib::memory::block_layout {

inline std::uint64_t size_of(const void* block)
{
    std::uint64_t size;
    std::memcpy(&size, block, sizeof size);
    return size;
}

inline void set_size(void* block, std::uint64_t size) { std::memcpy(block, &size, sizeof size); }

inline void* user_address(void* block, std::uint64_t align)
{
    const std::uint64_t start = reinterpret_cast<std::uintptr_t>(block);
    return reinterpret_cast<void*>((start + align + 15) & ~(align - 1));
}

inline void* start_of(const void* user)
{
    void* block;
    std::memcpy(&block, static_cast<const unsigned char*>(user) - sizeof block, sizeof block);
    return block;
}

inline void set_start(void* user, void* block)
{
    std::memcpy(static_cast<unsigned char*>(user) - sizeof block, &block, sizeof block);
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::memory::block_layout
