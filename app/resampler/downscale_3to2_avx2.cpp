// The two-thirds fast path's rows in 256-bit registers: each lane does what
// one 128-bit step does, the low lane for output bytes 0 to 15 and the high
// lane for 16 to 31, from 48 bytes of each source row. Compiled with AVX2 and
// run only when the kernel library's instruction-set switch says so.
#include <immintrin.h>

#include "app/resampler/downscale_3to2.h"

namespace resampler::detail {

namespace {

inline __m256i load_pair(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

inline __m256i near_far(__m256i near, __m256i far) { return _mm256_avg_epu8(near, _mm256_avg_epu8(near, far)); }

inline __m256i horizontal(__m256i t0, __m256i t12, __m256i shuffle, __m256i weights) {
  const __m256i a = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(t0, shuffle), weights), 6);
  const __m256i b = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(t12, shuffle), weights), 6);
  return _mm256_packus_epi16(a, b);
}

}  // namespace

int32_t downscale_3to2_rows_avx2(bool packed, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                 uint8_t* d0, uint8_t* d1, int32_t out_bytes, int32_t used) {
  const __m256i shuffle =
      packed ? _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 4, 1, 3, 2, 6, 3, 5, 4, 8, 7, 9, 6, 10, 9, 11))
             : _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11));
  const __m256i weights =
      packed ? _mm256_broadcastsi128_si256(_mm_setr_epi8(56, 8, 48, 16, 56, 8, 16, 48, 24, 40, 48, 16, 24, 40, 16, 48))
             : _mm256_broadcastsi128_si256(_mm_setr_epi8(48, 16, 16, 48, 48, 16, 16, 48, 48, 16, 16, 48, 48, 16, 16, 48));
  int32_t o = 0, s = 0;
  for (; o + 32 <= out_bytes && s + 52 <= used; o += 32, s += 48) {
    const __m256i a0 = load_pair(r0 + s, r0 + s + 24), a12 = load_pair(r0 + s + 12, r0 + s + 36);
    if (!r2) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + o), horizontal(a0, a12, shuffle, weights));
      continue;
    }
    const __m256i b0 = load_pair(r1 + s, r1 + s + 24), b12 = load_pair(r1 + s + 12, r1 + s + 36);
    const __m256i c0 = load_pair(r2 + s, r2 + s + 24), c12 = load_pair(r2 + s + 12, r2 + s + 36);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + o),
                        horizontal(near_far(a0, b0), near_far(a12, b12), shuffle, weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + o),
                        horizontal(near_far(c0, b0), near_far(c12, b12), shuffle, weights));
  }
  return o;
}

}  // namespace resampler::detail
