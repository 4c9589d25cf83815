/*
 * Converts a plane from one sample depth to another through a single driver, depth_plane, into
 * which a kernel type is plugged. The kernel supplies a vector block, a scalar sample and their
 * sizes; depth_plane picks the alignment variant and the run shape, and depth_run walks the
 * samples. A kernel's block and sample must agree bit for bit, as row length and strides decide
 * which of the two a sample goes through.
 */
#include "codec/fxlib/planes/plane_depth.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"

#include <emmintrin.h>

#include <cstring>

namespace fxlib {
namespace {

inline uint16_t word_at(const uint8_t* p, int64_t i)
{
    uint16_t w;
    std::memcpy(&w, p + 2 * i, 2);
    return w;
}

inline void put_word(uint8_t* p, int64_t i, uint16_t w) { std::memcpy(p + 2 * i, &w, 2); }

// 16-bit words to bytes: two vectors of eight words, each shifted right, then
// one saturating pack into sixteen bytes.
template <int Shift>
struct narrow {
    static constexpr int source_bytes = 2;
    static constexpr int destination_bytes = 1;

    template <bool SA, bool DA>
    static void block(const uint8_t* s, uint8_t* d)
    {
        // The pack reads its words as signed, so the shift must be at least 1 to keep them below
        // 0x8000; an unshifted 0x8000 would pack to 0.
        const __m128i lo = _mm_srli_epi16(simd::load<SA>(s), Shift);
        const __m128i hi = _mm_srli_epi16(simd::load<SA>(s + 16), Shift);
        simd::store<DA>(d, _mm_packus_epi16(lo, hi));
    }
    static constexpr int block_samples = 16;

    static void sample(const uint8_t* s, uint8_t* d, int64_t i)
    {
        // Clamps as the pack does: with a shift of 2, 1023 gives 255, while an out-of-range 1024
        // gives 256 and is held at 255.
        const int v = word_at(s, i) >> Shift;
        d[i] = uint8_t(v > 255 ? 255 : v);
    }
};

// Words to words: (x << Up) | (x >> Down), eight at a time.
template <int Up, int Down>
struct widen {
    static constexpr int source_bytes = 2;
    static constexpr int destination_bytes = 2;
    static constexpr int block_samples = 8;

    template <bool SA, bool DA>
    static void block(const uint8_t* s, uint8_t* d)
    {
        const __m128i v = simd::load<SA>(s);
        simd::store<DA>(d, _mm_or_si128(_mm_slli_epi16(v, Up), _mm_srli_epi16(v, Down)));
    }

    static void sample(const uint8_t* s, uint8_t* d, int64_t i)
    {
        const uint16_t x = word_at(s, i);
        // With Up 6 and Down 4, 1023 gives 65472 | 63 = 65535 and 512 gives 32768 | 32 = 32800.
        // The cast drops bits shifted past 15, as the 16-bit lanes do in block.
        put_word(d, i, uint16_t((x << Up) | (x >> Down)));
    }
};

// n samples: four blocks per step, then single blocks, then sample by sample.
template <class K, bool SA, bool DA>
void depth_run(const uint8_t* s, uint8_t* d, int64_t n)
{
    // For narrow, b is 16: 100 samples go as 64 in one step, 32 in two single blocks and 4 one by
    // one.
    constexpr int64_t b = K::block_samples;
    int64_t i = 0;
    for (; n - i >= 4 * b; i += 4 * b)
        for (int64_t j = i; j < i + 4 * b; j += b)
            K::template block<SA, DA>(s + j * K::source_bytes, d + j * K::destination_bytes);
    for (; n - i >= b; i += b) K::template block<SA, DA>(s + i * K::source_bytes, d + i * K::destination_bytes);
    for (; i < n; ++i) K::sample(s, d, i);
}

template <class K>
void depth_plane(const uint8_t* source, int32_t source_stride, uint8_t* destination, int32_t destination_stride,
                 int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    // Gaps between rows rule out a single run, which would convert the padding as samples and put
    // later rows in the wrong place.
    const bool one_run = height == 1 || (int64_t(source_stride) == int64_t(width) * K::source_bytes &&
                                         int64_t(destination_stride) == int64_t(width) * K::destination_bytes);
    simd::with_variant(is_aligned16(source, source_stride), is_aligned16(destination, destination_stride),
                       [&]<bool sa, bool da>() {
                           if (one_run) {
                               depth_run<K, sa, da>(source, destination, int64_t(width) * height);
                               return;
                           }
                           for (int32_t r = 0; r < height; ++r)
                               depth_run<K, sa, da>(simd::row(source, source_stride, r),
                                                    simd::row(destination, destination_stride, r), width);
                       });
}

}  // namespace

void plane_u16_to_u8(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    // The high byte is at most 255, so the clamp has no effect at this shift.
    depth_plane<narrow<8>>(s, ss, d, ds, w, h);
}

void reduce_plane_u16_to_u8(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    plane_u16_to_u8(s, ss, d, ds, w, h);
}

void plane_u10_to_u8(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    depth_plane<narrow<2>>(s, ss, d, ds, w, h);
}

void plane_u10_to_u16(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    depth_plane<widen<6, 4>>(s, ss, d, ds, w, h);
}

void plane_u12_to_u16(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    // The largest value, 4095, gives 65520 | 15 = 65535.
    depth_plane<widen<4, 8>>(s, ss, d, ds, w, h);
}

}  // namespace fxlib
