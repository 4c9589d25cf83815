#pragma once
// Unaligned 16- and 32-bit samples of a byte row, for the scalar tails and
// the reference walks of the 16-bit layouts. Internal linkage, like the
// vector accessors, so AVX2 units keep their own copies.
#include <cstdint>
#include <cstring>

namespace fxlib {
namespace {

inline uint16_t get16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace
}  // namespace fxlib
