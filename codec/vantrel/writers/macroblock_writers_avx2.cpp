// The full 4:2:2 macroblock into UYVY or YUY2 with AVX2: two lines at a
// time, since each 16-byte quarter of an 8-bit block holds two lines, so one
// load gives both lines of a block and one 32-byte store a whole output
// line. The same bytes as the SSE writer. Built with AVX2 and chosen only
// where the processor has it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "codec/vantrel/writers/macroblock_writers.h"

namespace vantrel {

namespace {

// Lines 2q and 2q + 1 of 8-bit block b: (b's quarter | b2's quarter).
inline __m256i two_blocks(const kernel_context& k, int b, int b2, int q)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(k.blocks[b].data()) + 32 * q;
    const auto* p2 = reinterpret_cast<const std::uint8_t*>(k.blocks[b2].data()) + 32 * q;
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2)), 1);
}

template <bool YFirst>
void write_422_packed(kernel_context& k)
{
    // Cb and Cr bytes of one line's halves to Cb,Cr pairs.
    const __m256i pairs = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                           0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    for (int n = 0; n < 16; n += 2) {
        const int half = n >> 3, q = (n & 7) >> 1;
        // Y: (left lines n, n+1 | right lines n, n+1) to (line n | line n+1).
        const __m256i y = _mm256_permute4x64_epi64(two_blocks(k, half, half + 2, q), 0xD8);
        // (Cb | Cr) to (Cb, Cr of line n | of line n+1), then interleaved.
        const __m256i c = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(two_blocks(k, 4 + half, 6 + half, q), 0xD8),
                                              pairs);
        const __m256i lo = YFirst ? _mm256_unpacklo_epi8(y, c) : _mm256_unpacklo_epi8(c, y);
        const __m256i hi = YFirst ? _mm256_unpackhi_epi8(y, c) : _mm256_unpackhi_epi8(c, y);
        std::uint8_t* line = k.plane0 + std::ptrdiff_t(n) * k.stride0;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + k.stride0), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    k.plane0 += 32;
}

}  // namespace

void write_mb_422_uyvy_avx2(kernel_context& k) { write_422_packed<false>(k); }
void write_mb_422_yuy2_avx2(kernel_context& k) { write_422_packed<true>(k); }

}  // namespace vantrel
