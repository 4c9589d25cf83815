#pragma once
// What the mDNS code's containers hold on the heap, counted the way the
// allocator hands it out: every block its capacity plus a header. The bounds
// on messages, the response cache, assembly and the listener's table are
// kept in these bytes, so that names of many small labels or lists of short
// strings cost what they really cost.
#include <cstddef>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// The allocator's own header and rounding per block, roughly.
inline constexpr std::size_t heap_block_overhead = 16;

inline std::size_t heap_block(std::size_t n) { return n ? n + heap_block_overhead : 0; }

// A string's own block; short strings live inside the object.
inline std::size_t heap_bytes(const std::string& s)
{
    static const std::size_t inline_capacity = std::string().capacity();
    return s.capacity() > inline_capacity ? heap_block(s.capacity() + 1) : 0;
}

// A vector's block, without what its elements hold.
template <class T>
std::size_t vector_block_bytes(const std::vector<T>& v)
{
    return heap_block(v.capacity() * sizeof(T));
}

// The block a vector grows into on its next push_back, less the one it has:
// libstdc++ doubles the capacity (from 1).
template <class T>
std::size_t vector_growth_bytes(const std::vector<T>& v)
{
    if (v.size() < v.capacity()) return 0;
    const std::size_t next = v.capacity() ? 2 * v.capacity() : 1;
    return heap_block(next * sizeof(T)) - heap_block(v.capacity() * sizeof(T));
}

// A list of strings (a name's labels, TXT strings) and everything in it.
inline std::size_t heap_bytes(const std::vector<std::string>& v)
{
    std::size_t n = vector_block_bytes(v);
    for (const auto& s : v) n += heap_bytes(s);
    return n;
}

}  // namespace Zurudezave::ZAV::Zivurav
