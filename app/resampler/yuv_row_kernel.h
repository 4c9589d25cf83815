#pragma once
// The one body behind every row kernel of yuv_row_kernels.h: eight pixels
// per step, the vertical blend fused in, the output step chosen by the
// format, and a last partial step run from small zero-padded copies so that
// no line is read and no destination byte written past the row.
#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace resampler::yuv_rows {

enum class chroma_layout { planar, interleaved };
enum class output_format { uyvy, bgra, rgba };

struct bt601 {
  static constexpr int kr = 102, kgb = 25, kgr = 52, kb = 128;
};
struct bt709 {
  static constexpr int kr = 115, kgb = 14, kgr = 34, kb = 128;
};
struct no_matrix {
  static constexpr int kr = 0, kgb = 0, kgr = 0, kb = 0;
};

struct rgb_constants {
  __m128i chroma_bias;   // 128 in every byte
  __m128i luma_factor;   // 74 in every word
  __m128i luma_offset;   // 1192 in every word; packed with saturation it is alpha 255
  __m128i red;           // byte pairs (0, kR): Cb, Cr factors
  __m128i green;         // (kGb, kGr)
  __m128i blue;          // (kB, 0)
};

template <class Matrix>
const rgb_constants& constants() {
  static const rgb_constants k = {
      _mm_set1_epi8(char(128)),
      _mm_set1_epi16(74),
      _mm_set1_epi16(1192),
      _mm_set1_epi16(short(Matrix::kr << 8)),
      _mm_set1_epi16(short((Matrix::kgr << 8) | Matrix::kgb)),
      _mm_set1_epi16(short(Matrix::kb)),
  };
  return k;
}

// Lines of one row: the upper and lower luma lines and chroma lines (for
// interleaved chroma only cb0 and cb1 are used, holding the pairs).
struct row_lines {
  const uint8_t* luma0;
  const uint8_t* luma1;
  const uint8_t* cb0;
  const uint8_t* cb1;
  const uint8_t* cr0;
  const uint8_t* cr1;
};

inline __m128i weight_pairs(int32_t weight) { return _mm_set1_epi16(short((weight << 8) | (64 - weight))); }
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
// Blended bytes as words: (a (64 - w) + b w) >> 6 for byte pairs (a, b).
inline __m128i blend(__m128i a, __m128i b, __m128i weights) {
  return _mm_srli_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), weights), 6);
}

template <bool Aligned>
inline void store16(uint8_t* p, __m128i v) {
  if constexpr (Aligned) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
}

template <output_format Format>
constexpr int32_t bytes_per_pixel = Format == output_format::uyvy ? 2 : 4;

// Eight pixels starting at x (x even): luma as eight words, chroma as the
// four Cb, Cr byte pairs in the low half.
template <chroma_layout Chroma, bool Aligned, output_format Format, class Matrix>
inline void step(const row_lines& l, int32_t x, uint8_t* out, __m128i luma_weights, __m128i chroma_weights) {
  const __m128i luma = blend(load8(l.luma0 + x), load8(l.luma1 + x), luma_weights);
  __m128i cbcr;
  if constexpr (Chroma == chroma_layout::planar) {
    const int32_t c = x / 2;
    const __m128i pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi8(load4(l.cb0 + c), load4(l.cb1 + c)),
                                             _mm_unpacklo_epi8(load4(l.cr0 + c), load4(l.cr1 + c)));
    const __m128i words = _mm_srli_epi16(_mm_maddubs_epi16(pairs, chroma_weights), 6);
    cbcr = _mm_shuffle_epi8(_mm_packus_epi16(words, words),
                            _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
  } else {
    const __m128i words = blend(load8(l.cb0 + x), load8(l.cb1 + x), chroma_weights);
    cbcr = _mm_packus_epi16(words, words);
  }
  if constexpr (Format == output_format::uyvy) {
    store16<Aligned>(out, _mm_unpacklo_epi8(cbcr, _mm_packus_epi16(luma, luma)));
  } else {
    const rgb_constants& k = constants<Matrix>();
    const __m128i t = _mm_sub_epi16(_mm_mullo_epi16(luma, k.luma_factor), k.luma_offset);
    const __m128i c = _mm_xor_si128(
        _mm_shuffle_epi8(cbcr, _mm_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7)), k.chroma_bias);
    const __m128i red = _mm_srai_epi16(_mm_adds_epi16(t, _mm_maddubs_epi16(k.red, c)), 6);
    const __m128i green = _mm_srai_epi16(_mm_subs_epi16(t, _mm_maddubs_epi16(k.green, c)), 6);
    const __m128i blue = _mm_srai_epi16(_mm_adds_epi16(t, _mm_maddubs_epi16(k.blue, c)), 6);
    const __m128i first = Format == output_format::bgra ? blue : red;
    const __m128i third = Format == output_format::bgra ? red : blue;
    const __m128i fg = _mm_unpacklo_epi8(_mm_packus_epi16(first, first), _mm_packus_epi16(green, green));
    const __m128i ta = _mm_unpacklo_epi8(_mm_packus_epi16(third, third), _mm_packus_epi16(k.luma_offset, k.luma_offset));
    store16<Aligned>(out, _mm_unpacklo_epi16(fg, ta));
    store16<Aligned>(out + 16, _mm_unpackhi_epi16(fg, ta));
  }
}

template <chroma_layout Chroma, bool Aligned, output_format Format, class Matrix>
void row(const row_lines& l, uint8_t* dst, int32_t luma_weight, int32_t chroma_weight, int32_t width) {
  if (width <= 0) return;
  constexpr int32_t bpp = bytes_per_pixel<Format>;
  const __m128i luma_weights = weight_pairs(luma_weight);
  const __m128i chroma_weights = weight_pairs(chroma_weight);
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) step<Chroma, Aligned, Format, Matrix>(l, x, dst + x * bpp, luma_weights, chroma_weights);
  const int32_t left = width - x;
  if (left == 0) return;
  // The last one to seven pixels, from copies padded with zeros; an odd last
  // pixel repeats the row's last chroma sample.
  alignas(16) uint8_t luma[2][8] = {};
  alignas(16) uint8_t chroma[4][8] = {};
  std::memcpy(luma[0], l.luma0 + x, size_t(left));
  std::memcpy(luma[1], l.luma1 + x, size_t(left));
  const int32_t samples = std::max(width / 2, 1);
  for (int32_t k = 0; k < (left + 1) / 2; ++k) {
    const int32_t m = std::min(x / 2 + k, samples - 1);
    if constexpr (Chroma == chroma_layout::planar) {
      chroma[0][k] = l.cb0[m];
      chroma[1][k] = l.cb1[m];
      chroma[2][k] = l.cr0[m];
      chroma[3][k] = l.cr1[m];
    } else {
      std::memcpy(&chroma[0][2 * k], l.cb0 + 2 * m, 2);
      std::memcpy(&chroma[1][2 * k], l.cb1 + 2 * m, 2);
    }
  }
  const row_lines tail{luma[0], luma[1], chroma[0], chroma[1], chroma[2], chroma[3]};
  alignas(16) uint8_t out[32];
  step<Chroma, true, Format, Matrix>(tail, 0, out, luma_weights, chroma_weights);
  std::memcpy(dst + x * bpp, out, size_t(left * bpp));
}

}  // namespace resampler::yuv_rows
