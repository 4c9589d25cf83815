// The corner detector's row kernels in 256-bit registers, 32 pixels at a
// time. Compiled with AVX2 and run only when the processor and the
// operating system support it.
#include <immintrin.h>

#include <cstdint>

#include "vision/corner_row_kernels.h"
#include "vision/corner_row_test.h"

namespace Zurudezave::Optic::corner::detail {

namespace {

// Thirty-two pixels at a time.
struct lanes_avx2 {
    using vec = __m256i;
    static constexpr int width = 32;

    static vec load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint8_t* p, vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static vec set1(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static vec subs(vec a, vec b) { return _mm256_subs_epi8(a, b); }
    static vec adds(vec a, vec b) { return _mm256_adds_epi8(a, b); }
    static vec min(vec a, vec b) { return _mm256_min_epi8(a, b); }
    static vec max(vec a, vec b) { return _mm256_max_epi8(a, b); }
    static vec gt(vec a, vec b) { return _mm256_cmpgt_epi8(a, b); }
    static vec either(vec a, vec b) { return _mm256_or_si256(a, b); }
    static bool none(vec a) { return _mm256_testz_si256(a, a) != 0; }
    // The sign bits of the bytes, bit i for pixel i.
    static std::uint32_t bits(vec a) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(a)); }
    // Each 16-bit chroma-luma unit shifted right by 9 leaves Y >> 1; the pack
    // works within 128-bit lanes, so the quarters are put back in order.
    static vec half_luma(const std::uint8_t* p)
    {
        const __m256i a = _mm256_srli_epi16(load(p), 9), b = _mm256_srli_epi16(load(p + 32), 9);
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    }
};

}  // namespace

row_kernels avx2_row_kernels() { return {&fill_row<lanes_avx2>, &scan_row<lanes_avx2>}; }

}  // namespace Zurudezave::Optic::corner::detail
