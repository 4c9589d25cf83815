#pragma once
// The 16-byte alignment tests that choose a kernel's aligned or unaligned
// loads and stores. Only the low four bits count, so a negative stride that
// is a multiple of 16 passes.
#include <cstdint>

namespace fxlib {

inline bool is_aligned16(const void* p, int32_t stride)
{
    return ((reinterpret_cast<uintptr_t>(p) | uintptr_t(uint32_t(stride))) & 15) == 0;
}

inline bool is_aligned16_2planes(const void* p1, int32_t s1, const void* p2, int32_t s2)
{
    return is_aligned16(p1, s1) && is_aligned16(p2, s2);
}

inline bool is_aligned16_3planes(const void* p1, int32_t s1, const void* p2, int32_t s2, const void* p3, int32_t s3)
{
    return is_aligned16(p1, s1) && is_aligned16(p2, s2) && is_aligned16(p3, s3);
}

// The names under which the packed and semi-planar writers call the same tests.
inline bool is_aligned16_packed(const void* p, int32_t stride) { return is_aligned16(p, stride); }
inline bool is_aligned16_2planes_packed(const void* p1, int32_t s1, const void* p2, int32_t s2)
{
    return is_aligned16_2planes(p1, s1, p2, s2);
}

// The row-kernel variant for the two facts: _aa, _au, _ua or _uu.
enum class variant : uint8_t { aa, au, ua, uu };

inline variant pick_variant(bool source_aligned, bool destination_aligned)
{
    if (source_aligned) return destination_aligned ? variant::aa : variant::au;
    return destination_aligned ? variant::ua : variant::uu;
}

}  // namespace fxlib
