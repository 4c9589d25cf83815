// The half-size fast path's row in 256-bit registers: 32 output bytes from 64
// bytes of each source row per step. Compiled with AVX2 and run only when
// the kernel library's instruction-set switch says so.
#include <immintrin.h>

#include "app/resampler/downscale_2to1.h"

namespace resampler::detail {

int32_t downscale_2to1_row_avx2(bool packed, const uint8_t* upper, const uint8_t* lower, uint8_t* dst,
                                int32_t out_bytes) {
  const __m256i shuffle =
      packed ? _mm256_setr_epi8(0, 1, 2, 5, 8, 9, 10, 13, 4, 3, 6, 7, 12, 11, 14, 15, 0, 1, 2, 5, 8, 9, 10, 13, 4,
                                3, 6, 7, 12, 11, 14, 15)
             : _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14, 1,
                                3, 5, 7, 9, 11, 13, 15);
  int32_t k = 0;
  for (; k + 32 <= out_bytes; k += 32) {
    const uint8_t* u = upper + 2 * k;
    const uint8_t* l = lower + 2 * k;
    const __m256i a = _mm256_shuffle_epi8(
        _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l))),
        shuffle);
    const __m256i b = _mm256_shuffle_epi8(
        _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + 32)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + 32))),
        shuffle);
    // Each lane works alone: the low lane holds output quarters 0 and 2,
    // the high lane 1 and 3; the permute puts them back in row order.
    const __m256i r = _mm256_avg_epu8(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), _mm256_permute4x64_epi64(r, 0xD8));
  }
  return k;
}

}  // namespace resampler::detail
