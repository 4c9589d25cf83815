/*
 * Shrinks a picture to two thirds in both directions. Each group of three source rows is blended
 * into two rows, the middle one shared by both, and each blended row is then filtered horizontally
 * from 12 bytes to 8. The dispatching entries choose a body by destination alignment; the body
 * works out how many source bytes a row may use, then runs the AVX2 kernel where active, 16-byte
 * steps, and last the copied tail. The kernel holds its own copy of the tap tables, so the two
 * must change together.
 */
#include "app/resampler/downscale_3to2.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "app/resampler/resampler_kernels.h"
#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/cpu_flags.h"

namespace resampler {

namespace {

// One 16-byte load covers 12 bytes of the averaged row (two packed output
// pairs or eight plane samples); the shuffle puts each weighted pair side by
// side for one multiply-add.
struct taps {
  __m128i shuffle, weights;
};

inline taps taps_for(bool packed) {
  // Each weight pair sums to 64. Luma takes 48 and 16; chroma takes 56 and 8, then 24 and 40,
  // which puts its outputs at source positions 1/8 and 1 5/8, one and a half samples apart.
  if (packed)
    return {_mm_setr_epi8(0, 4, 1, 3, 2, 6, 3, 5, 4, 8, 7, 9, 6, 10, 9, 11),
            _mm_setr_epi8(56, 8, 48, 16, 56, 8, 16, 48, 24, 40, 48, 16, 24, 40, 16, 48)};
  // Samples 10, 20, 30 give (48 * 10 + 16 * 20) >> 6 = 12 and (16 * 20 + 48 * 30) >> 6 = 27; the
  // shift drops the fraction.
  return {_mm_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11),
          _mm_setr_epi8(48, 16, 16, 48, 48, 16, 16, 48, 48, 16, 16, 48, 48, 16, 16, 48)};
}

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i horizontal(__m128i t0, __m128i t12, const taps& t) {
  // A sum is at most 255 * 64 = 16320, so the signed 16-bit multiply-add cannot saturate and the
  // shifted result fits a byte.
  const __m128i a = _mm_srli_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(t0, t.shuffle), t.weights), 6);
  const __m128i b = _mm_srli_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(t12, t.shuffle), t.weights), 6);
  return _mm_packus_epi16(a, b);
}

// About 3/4 of near and 1/4 of far.
inline __m128i near_far(__m128i near, __m128i far) { return _mm_avg_epu8(near, _mm_avg_epu8(near, far)); }

template <bool aligned>
inline void store(uint8_t* p, __m128i v) {
  if constexpr (aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// 16 output bytes of both rows of a pair from 28 bytes of r0, r1, r2 (the
// last 4 are loaded but unused); r2 null makes one row from r0 alone.
inline void step(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const taps& t, __m128i& out0,
                 __m128i& out1) {
  // The second load starts at byte 12 because the shuffle uses only bytes 0 to 11 of each load.
  const __m128i a0 = load(r0), a12 = load(r0 + 12);
  if (!r2) {
    // A lone row gets no vertical blend, and out1 is left as it was.
    out0 = horizontal(a0, a12, t);
    return;
  }
  const __m128i b0 = load(r1), b12 = load(r1 + 12);
  const __m128i c0 = load(r2), c12 = load(r2 + 12);
  // The outer row is the near one in both calls, the shared middle row the far one. Near 10 and
  // far 20 give 15, then 13, as both averages round up.
  out0 = horizontal(near_far(a0, b0), near_far(a12, b12), t);
  out1 = horizontal(near_far(c0, b0), near_far(c12, b12), t);
}

template <bool aligned_dst>
void rows_3to2(bool packed, bool avx2, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d0,
               uint8_t* d1, int32_t out_bytes, int32_t used, const taps& t) {
  int32_t o = avx2 ? detail::downscale_3to2_rows_avx2(packed, r0, r1, r2, d0, d1, out_bytes, used) : 0;
  // Eight output bytes take twelve source bytes, so 32 bytes already written put s at 48.
  int32_t s = o / 2 * 3;
  __m128i v0, v1 = _mm_setzero_si128();
  for (; o + 16 <= out_bytes && s + 28 <= used; o += 16, s += 24) {
    step(r0 + s, r1 + s, r2 ? r2 + s : nullptr, t, v0, v1);
    store<aligned_dst>(d0 + o, v0);
    if (r2) store<aligned_dst>(d1 + o, v1);
  }
  // The rest goes through copies: nothing past the used bytes is read.
  for (; o < out_bytes; o += 16, s += 24) {
    // This can run twice: a plane row of 18 output bytes uses 27 source bytes, too few for one
    // 28-byte step, so the first pass writes 16 from copies and the second writes 2 from the last
    // 3 source bytes. The arrays are zeroed and large enough for the step's full loads.
    alignas(16) uint8_t a[32] = {}, b[32] = {}, c[32] = {}, out[16];
    // This is at least 1, since used is no less than one and a half times out_bytes.
    const size_t n = size_t(std::min(used - s, 28));
    std::memcpy(a, r0 + s, n);
    if (r2) {
      std::memcpy(b, r1 + s, n);
      std::memcpy(c, r2 + s, n);
    }
    step(a, b, r2 ? c : nullptr, t, v0, v1);
    const size_t rest = size_t(std::min(out_bytes - o, 16));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), v0);
    std::memcpy(d0 + o, out, rest);
    if (r2) {
      _mm_store_si128(reinterpret_cast<__m128i*>(out), v1);
      std::memcpy(d1 + o, out, rest);
    }
  }
}

template <bool aligned_dst>
void picture_3to2(bool packed, const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height) {
  if (height <= 0 || width <= 0) return;
  const taps t = taps_for(packed);
  const bool avx2 = fxlib::active_isa() == fxlib::isa::avx2;
  const int32_t out_bytes = packed ? 2 * width : width;
  // Packed rows count whole 4-byte pairs: width 6 uses (18 + 3) / 4 = 5 pairs, 20 bytes. A plane
  // of width 5 uses (15 + 1) / 2 = 8 bytes. The product is 64-bit so that 3 * width cannot
  // overflow.
  const int32_t used = packed ? 4 * int32_t((3 * int64_t(width) + 3) / 4) : int32_t((3 * int64_t(width) + 1) / 2);
  auto src_row = [&](int64_t r) { return src + r * src_stride; };
  auto dst_row = [&](int64_t r) { return dst + r * dst_stride; };
  // For height 5, k = 0 and 1 turn source rows 0 to 5 into output rows 0 to 3, and output row 4
  // comes from source row 6.
  int64_t k = 0;
  for (; 2 * k + 1 < height; ++k)
    rows_3to2<aligned_dst>(packed, avx2, src_row(3 * k), src_row(3 * k + 1), src_row(3 * k + 2), dst_row(2 * k),
                           dst_row(2 * k + 1), out_bytes, used, t);
  // An odd height ends on the last source row alone: its second row would
  // lie past the last used row and clamps back onto it.
  if (2 * k < height)
    rows_3to2<aligned_dst>(packed, avx2, src_row(3 * k), nullptr, nullptr, dst_row(2 * k), nullptr, out_bytes, used,
                           t);
}

}  // namespace

// Needs dst and dst_stride to be multiples of 16, as each row is stored with aligned instructions.
void downscale_packed_422_3to2_ua(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                                  int32_t width, int32_t height) {
  picture_3to2<true>(true, src, src_stride, dst, dst_stride, width, height);
}
void downscale_packed_422_3to2_uu(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                                  int32_t width, int32_t height) {
  picture_3to2<false>(true, src, src_stride, dst, dst_stride, width, height);
}
void downscale_plane_u8_3to2_ua(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                                int32_t width, int32_t height) {
  picture_3to2<true>(false, src, src_stride, dst, dst_stride, width, height);
}
void downscale_plane_u8_3to2_uu(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                                int32_t width, int32_t height) {
  picture_3to2<false>(false, src, src_stride, dst, dst_stride, width, height);
}

void downscale_packed_422_3to2(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                               int32_t width, int32_t height) {
  (fxlib::is_aligned16(dst, dst_stride) ? downscale_packed_422_3to2_ua : downscale_packed_422_3to2_uu)(
      src, src_stride, dst, dst_stride, width, height);
}

void downscale_plane_u8_3to2(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                             int32_t width, int32_t height) {
  (fxlib::is_aligned16(dst, dst_stride) ? downscale_plane_u8_3to2_ua : downscale_plane_u8_3to2_uu)(
      src, src_stride, dst, dst_stride, width, height);
}

}  // namespace resampler
