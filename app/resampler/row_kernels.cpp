/*
 * Provides the two steps of byte scaling: a horizontal pass that gathers and weights source bytes
 * by a prebuilt row table, and a vertical blend of two lines. Each step is one template, and the
 * exported functions only choose its alignment and, for the row pass, whether reads are bounded by
 * the row's length. Both steps use weights summing to 64 and drop the fraction with a shift by 6.
 * Tables must be on a 16-byte boundary, since their indices and weights are read with aligned
 * loads.
 */
#include "app/resampler/row_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "app/resampler/row_table_format.h"

namespace resampler {

namespace {

// Eight output bytes of sub-block s as eight 16-bit sums shifted by 6;
// window(base) gives the address of the 16 bytes at a window base.
template <class Window>
inline __m128i sub_block(const uint8_t* grp, const Window& window, bool two, int s) {
  const __m128i idx = _mm_load_si128(reinterpret_cast<const __m128i*>(grp + row_table::gather_offset(s)));
  const __m128i wts = _mm_load_si128(reinterpret_cast<const __m128i*>(grp + row_table::weight_offset(s)));
  __m128i pairs;
  if (!two) {
    // The window itself is loaded unaligned because a base can be any byte of the row.
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window(row_table::base(grp, s))));
    pairs = _mm_shuffle_epi8(w, idx);
  } else {
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window(row_table::base(grp, 2 * s))));
    const __m128i w1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(window(row_table::base(grp, 2 * s + 1))));
    // Output bytes 0 to 3 (pairs 0 to 3) from the first window, 4 to 7 from the second.
    pairs = _mm_blend_epi16(_mm_shuffle_epi8(w0, idx), _mm_shuffle_epi8(w1, idx), 0xF0);
  }
  // Each lane holds one output byte's two products. Weights totalling 64 keep the sum at or below
  // 16320, so it neither saturates nor exceeds 255 after the shift.
  return _mm_srli_epi16(_mm_maddubs_epi16(pairs, wts), 6);
}

// Sub-blocks are packed in order, so lo holds output bytes 0 to 15 of the group and hi holds 16 to
// 31.
template <class Window>
inline void group_bytes(const uint8_t* grp, const Window& window, bool two, __m128i& lo, __m128i& hi) {
  lo = _mm_packus_epi16(sub_block(grp, window, two, 0), sub_block(grp, window, two, 1));
  hi = _mm_packus_epi16(sub_block(grp, window, two, 2), sub_block(grp, window, two, 3));
}

template <bool aligned>
inline void store16(uint8_t* p, __m128i v) {
  if constexpr (aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Tests just the bases the layout uses, four or eight. One window past the end is enough to send
// the whole group through the padded copy.
inline bool group_fits(const uint8_t* grp, bool two, int32_t src_bytes) {
  for (int i = 0; i < (two ? 8 : 4); ++i)
    if (int32_t(row_table::base(grp, i)) + 16 > src_bytes) return false;
  return true;
}

// src_bytes < 0: the caller vouches that every window is readable. Otherwise
// windows reaching past src_bytes read a zero-padded copy of the row's end,
// so nothing outside the row is touched.
template <bool aligned_dst>
void table_row_pass(const uint8_t* table, uint8_t* dst, const uint8_t* src, int32_t count, int32_t src_bytes) {
  if (count <= 0) return;
  const bool two = table[0] == row_table::two_windows;
  const auto in_place = [src](uint32_t base) { return src + base; };
  constexpr int32_t tail_bytes = 64;
  alignas(16) uint8_t tail_copy[tail_bytes + 32];
  // A negative value means the copy has not been made yet. The padded lambda captures it by
  // reference and may be called only once it is set.
  int32_t tail_start = -1;
  const auto padded = [&](uint32_t base) -> const uint8_t* {
    if (int32_t(base) < tail_start) return src + base;
    // The cap keeps a far base inside the buffer: at 64 the load covers bytes 64 to 79 of 96, all
    // zero. For a 100-byte row tail_start is 36, so base 90 reads from 54 and gets ten row bytes,
    // then six zeros.
    const int32_t at = std::min(int32_t(base) - tail_start, tail_bytes);
    return tail_copy + at;
  };
  const int groups = (count + 31) / 32;
  for (int g = 0; g < groups; ++g) {
    const uint8_t* grp = row_table::group(table, g);
    __m128i lo, hi;
    // Decided for each group, so groups well inside the row read the source directly. A negative
    // src_bytes skips the check altogether.
    if (src_bytes < 0 || group_fits(grp, two, src_bytes)) {
      group_bytes(grp, in_place, two, lo, hi);
    } else {
      // Later groups reuse the copy, so it is made at most once per call, and not at all when
      // every window fits.
      if (tail_start < 0) {
        tail_start = std::max(0, src_bytes - tail_bytes);
        std::memset(tail_copy, 0, sizeof tail_copy);
        std::memcpy(tail_copy, src + tail_start, size_t(src_bytes - tail_start));
      }
      group_bytes(grp, padded, two, lo, hi);
    }
    const int rest = count - 32 * g;
    if (rest >= 32) {
      store16<aligned_dst>(dst + 32 * g, lo);
      store16<aligned_dst>(dst + 32 * g + 16, hi);
    } else {
      // The last group still computes 32 bytes, but only the remaining ones may reach dst.
      alignas(16) uint8_t out[32];
      _mm_store_si128(reinterpret_cast<__m128i*>(out), lo);
      _mm_store_si128(reinterpret_cast<__m128i*>(out + 16), hi);
      std::memcpy(dst + 32 * g, out, size_t(rest));
    }
  }
}

// Interleaving puts each upper byte beside the lower byte of the same column, so w must hold the
// upper weight in its low byte and the lower weight in its high byte.
inline __m128i blend16(__m128i u, __m128i l, __m128i w) {
  const __m128i a = _mm_srli_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(u, l), w), 6);
  const __m128i b = _mm_srli_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(u, l), w), 6);
  return _mm_packus_epi16(a, b);
}

template <bool aligned_lines, bool aligned_dst>
void blend_lines(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count) {
  if (count <= 0) return;
  // The weight runs from 0, which returns the upper line unchanged, to 64, which returns the
  // lower. With weight 16, bytes 10 and 20 give (480 + 320) >> 6 = 12.
  const __m128i w = _mm_set1_epi16(int16_t(((weight & 0xFF) << 8) | ((64 - weight) & 0xFF)));
  auto load = [](const uint8_t* p) {
    if constexpr (aligned_lines) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  int32_t k = 0;
  // Each 16 bytes are loaded before they are stored, so dst may be the same line as upper or
  // lower. The step of 32 keeps aligned pointers aligned.
  for (; k + 32 <= count; k += 32) {
    store16<aligned_dst>(dst + k, blend16(load(upper + k), load(lower + k), w));
    store16<aligned_dst>(dst + k + 16, blend16(load(upper + k + 16), load(lower + k + 16), w));
  }
  const int rest = count - k;
  if (rest > 0) {
    // The tail goes through copies so that no line is read past count.
    alignas(16) uint8_t u[32] = {}, l[32] = {}, out[32];
    // Columns past rest stay zero in both copies and are not copied out.
    std::memcpy(u, upper + k, size_t(rest));
    std::memcpy(l, lower + k, size_t(rest));
    for (int h = 0; h < 32; h += 16) {
      const __m128i r = blend16(_mm_load_si128(reinterpret_cast<const __m128i*>(u + h)),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(l + h)), w);
      _mm_store_si128(reinterpret_cast<__m128i*>(out + h), r);
    }
    std::memcpy(dst + k, out, size_t(rest));
  }
}

}  // namespace

// Passing -1 turns off the row-end check, so the caller must make sure that every window in the
// table can be read.
void scale_row_u8_u(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t count) {
  table_row_pass<false>(table, dst, src_row, count, -1);
}
void scale_row_u8_aligned(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t count) {
  table_row_pass<true>(table, dst, src_row, count, -1);
}
// The alignment is a run-time flag here and selects the template instance once per row. A
// src_bytes below zero would lift the bound.
void scale_row_u8_bounded(const uint8_t* table, uint8_t* dst, bool dst_aligned, const uint8_t* src_row,
                          int32_t src_bytes, int32_t count) {
  if (dst_aligned) table_row_pass<true>(table, dst, src_row, count, src_bytes);
  else table_row_pass<false>(table, dst, src_row, count, src_bytes);
}

// The template arguments follow the letters of the name, lines first and dst second. An aligned
// variant given a misaligned pointer can fault, while the results are the same for all four.
void blend_rows_u8_aa(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count) {
  blend_lines<true, true>(dst, upper, lower, weight, count);
}
void blend_rows_u8_au(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count) {
  blend_lines<true, false>(dst, upper, lower, weight, count);
}
void blend_rows_u8_ua(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count) {
  blend_lines<false, true>(dst, upper, lower, weight, count);
}
void blend_rows_u8_uu(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t count) {
  blend_lines<false, false>(dst, upper, lower, weight, count);
}

}  // namespace resampler
