#pragma once
// 16-byte loads and stores whose alignment is a template flag, and row
// addressing with sign-extended strides, for the plane, repacking and packed
// 4:2:2 kernels. Internal linkage on purpose: the header is also compiled into
// AVX2 translation units, and an out-of-line copy built there must never be
// the one the baseline path calls.
#include <smmintrin.h>

#include <cstddef>
#include <cstdint>

namespace fxlib::sse {
namespace {

template <bool aligned>
inline __m128i load(const uint8_t* p)
{
    if constexpr (aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool aligned>
inline void store(uint8_t* p, __m128i v)
{
    if constexpr (aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Row r of a plane; the stride is widened before the product so that a
// negative stride walks upwards and a large picture does not wrap.
template <class T>
inline T* row(T* first, int32_t stride, ptrdiff_t r)
{
    return first + ptrdiff_t(stride) * r;
}

// Runs f.template operator()<source_aligned, destination_aligned>() for the
// variant the two alignment facts name, so that each entry states its loop
// once and gets the four copies.
template <class F>
inline void with_variant(bool source_aligned, bool destination_aligned, F&& f)
{
    if (source_aligned) {
        if (destination_aligned) f.template operator()<true, true>();
        else f.template operator()<true, false>();
    } else {
        if (destination_aligned) f.template operator()<false, true>();
        else f.template operator()<false, false>();
    }
}

}  // namespace
}  // namespace fxlib::sse
