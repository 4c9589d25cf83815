/*
 * Halves a picture in both directions, 16 output bytes at a time in SSE registers. Each
 * dispatching entry checks the alignment of source and destination once per picture and picks one
 * of four bodies, which differ only in their load and store instructions. A body walks the output
 * rows, lets the AVX2 kernel write the front of each row when that instruction set is active, and
 * finishes the row in 16-byte steps and a copied tail.
 */
#include "app/resampler/downscale_2to1.h"

#include <immintrin.h>

#include <cstring>

#include "app/resampler/resampler_kernels.h"
#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/cpu_flags.h"

namespace resampler {

namespace {

// Sends the two members of every horizontal pair to the two halves: for
// packed 4:2:2 Cb(2m) Y Cr(2m) Y(4m+1) | Cb(2m+1) Y Cr(2m+1) Y(4m+3), so that
// averaging the halves mixes luma with luma and chroma with chroma.
inline __m128i pair_shuffle(bool packed) {
  // In packed bytes 0 to 7 the pairs are 0 with 4, 1 with 3, 2 with 6 and 5 with 7, so the first
  // members 0, 1, 2, 5 already stand in the output's Cb Y Cr Y order.
  return packed ? _mm_setr_epi8(0, 1, 2, 5, 8, 9, 10, 13, 4, 3, 6, 7, 12, 11, 14, 15)
                : _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
}

template <bool aligned>
inline __m128i load(const uint8_t* p) {
  if constexpr (aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 16 output bytes from 32 bytes of each row.
template <bool aligned>
inline __m128i step(const uint8_t* up, const uint8_t* lo, __m128i shuffle) {
  // Rows are averaged before columns and each average rounds up, so a block of 1, 0, 0, 0 gives 1,
  // not 0. The AVX2 row must keep the same order to give the same bytes.
  const __m128i t0 = _mm_shuffle_epi8(_mm_avg_epu8(load<aligned>(up), load<aligned>(lo)), shuffle);
  const __m128i t1 = _mm_shuffle_epi8(_mm_avg_epu8(load<aligned>(up + 16), load<aligned>(lo + 16)), shuffle);
  // The low halves of t0 and t1 hold the first members of the pairs, the high halves the second
  // members.
  return _mm_avg_epu8(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
}

template <bool aligned_src, bool aligned_dst>
void row_2to1(bool packed, bool avx2, const uint8_t* up, const uint8_t* lo, uint8_t* dst, int32_t out_bytes) {
  const __m128i shuffle = pair_shuffle(packed);
  // For 50 output bytes the AVX2 row writes 32, the loop 16 and the tail 2. k stays a multiple of
  // 16, so aligned row starts stay aligned at every step.
  int32_t k = avx2 ? detail::downscale_2to1_row_avx2(packed, up, lo, dst, out_bytes) : 0;
  for (; k + 16 <= out_bytes; k += 16) {
    const __m128i r = step<aligned_src>(up + 2 * k, lo + 2 * k, shuffle);
    if constexpr (aligned_dst) _mm_store_si128(reinterpret_cast<__m128i*>(dst + k), r);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), r);
  }
  const int32_t rest = out_bytes - k;
  if (rest > 0) {
    // The tail goes through copies: nothing past the row's used bytes is read.
    alignas(16) uint8_t u[32] = {}, l[32] = {}, out[16];
    // Here rest is 1 to 15, and each output byte takes two bytes of each row. The zeros behind
    // them reach only output bytes that are not copied out.
    std::memcpy(u, up + 2 * k, size_t(2 * rest));
    std::memcpy(l, lo + 2 * k, size_t(2 * rest));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), step<true>(u, l, shuffle));
    std::memcpy(dst + k, out, size_t(rest));
  }
}

template <bool aligned_src, bool aligned_dst>
void picture_2to1(bool packed, const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height) {
  if (height <= 0 || width <= 0) return;
  const int32_t out_bytes = packed ? 2 * width : width;
  const bool avx2 = fxlib::active_isa() == fxlib::isa::avx2;
  for (int32_t r = 0; r < height; ++r) {
    // The offset is formed in 64 bits because 2 * r * src_stride can pass the 32-bit range.
    const uint8_t* up = src + int64_t(2 * int64_t(r)) * src_stride;
    row_2to1<aligned_src, aligned_dst>(packed, avx2, up, up + src_stride, dst + int64_t(r) * dst_stride,
                                       out_bytes);
  }
}

}  // namespace

#define ZAV_DOWNSCALE_2TO1_DEFINE(name, packed, sa, da)                                                     \
  void name(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width,       \
            int32_t height) {                                                                              \
    picture_2to1<sa, da>(packed, src, src_stride, dst, dst_stride, width, height);                          \
  }
ZAV_DOWNSCALE_2TO1_DEFINE(downscale_packed_422_2to1_aa, true, true, true)
ZAV_DOWNSCALE_2TO1_DEFINE(downscale_packed_422_2to1_au, true, true, false)
ZAV_DOWNSCALE_2TO1_DEFINE(downscale_packed_422_2to1_ua, true, false, true)
ZAV_DOWNSCALE_2TO1_DEFINE(downscale_packed_422_2to1_uu, true, false, false)
ZAV_DOWNSCALE_2TO1_DEFINE(downscale_plane_u8_2to1_aa, false, true, true)
ZAV_DOWNSCALE_2TO1_DEFINE(downscale_plane_u8_2to1_au, false, true, false)
ZAV_DOWNSCALE_2TO1_DEFINE(downscale_plane_u8_2to1_ua, false, false, true)
ZAV_DOWNSCALE_2TO1_DEFINE(downscale_plane_u8_2to1_uu, false, false, false)
#undef ZAV_DOWNSCALE_2TO1_DEFINE

void downscale_packed_422_2to1(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                               int32_t width, int32_t height) {
  // The stride counts as well as the pointer: every row start goes through the aligned
  // instructions, which fault on other addresses.
  const bool sa = fxlib::is_aligned16(src, src_stride), da = fxlib::is_aligned16(dst, dst_stride);
  if (sa) (da ? downscale_packed_422_2to1_aa : downscale_packed_422_2to1_au)(src, src_stride, dst, dst_stride, width, height);
  else (da ? downscale_packed_422_2to1_ua : downscale_packed_422_2to1_uu)(src, src_stride, dst, dst_stride, width, height);
}

void downscale_plane_u8_2to1(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                             int32_t width, int32_t height) {
  const bool sa = fxlib::is_aligned16(src, src_stride), da = fxlib::is_aligned16(dst, dst_stride);
  if (sa) (da ? downscale_plane_u8_2to1_aa : downscale_plane_u8_2to1_au)(src, src_stride, dst, dst_stride, width, height);
  else (da ? downscale_plane_u8_2to1_ua : downscale_plane_u8_2to1_uu)(src, src_stride, dst, dst_stride, width, height);
}

}  // namespace resampler
