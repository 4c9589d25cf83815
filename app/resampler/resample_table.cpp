/*
 * Turns a scale and an offset into a table of byte shuffles and weights, then runs source rows
 * through it 32 output bytes at a time. A builder computes each output's position, splits it into
 * a sample index and a weight, and stores both relative to a 16-byte window. It tries the
 * one-window layout first and falls back to two windows, and the layout byte tells resample_line
 * how to read the groups. The table must be built first and sit on a 16-byte boundary, and a pair
 * table is run with a count in bytes, twice its number of pairs.
 */
#include "app/resampler/resample_table.h"

#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

#include "app/resampler/row_table_format.h"

namespace resampler {
namespace {

using row_table::gather_offset;
using row_table::weight_offset;

struct tap {
  int32_t index;
  int32_t weight;
};

// Linear mapping from output number to source position in 16.16 fixed point. The limit lies just
// below the last sample, so index + 1 is still in the row: for 8 samples it is 458751, which gives
// index 6 and weight 63.
struct position_rule {
  int32_t first;
  int32_t step;
  int32_t limit;
  tap at(int64_t k) const {
    // The product is taken in 64 bits because k times step can pass 32 bits before the clamp. With
    // first 16384 (0.25) and step 98304 (1.5), k = 1 gives 114688, or 1.75: index 1, weight 48.
    const int32_t p = row_table::clamp_position(int64_t(first) + k * step, limit);
    return {p >> 16, (p >> 10) & 63};
  }
};

position_rule rule_for(float scale, float offset, int32_t source_samples) {
  return {row_table::fixed_16_16(offset), row_table::fixed_16_16(scale), row_table::luma_limit(source_samples)};
}

// The two taps must be neighbours, first one first, because the multiply-add in resample_line sums
// adjacent bytes. The weights have to total 64 for the shift by 6 to restore the byte range.
void set_pair(uint8_t* index, uint8_t* weight, int j, int32_t first, int32_t w0, int32_t w1) {
  index[2 * j] = uint8_t(first);
  index[2 * j + 1] = uint8_t(first + 1);
  weight[2 * j] = uint8_t(w0);
  weight[2 * j + 1] = uint8_t(w1);
}

// One attempt at a layout; false when layout 0 cannot hold a tap.
bool fill_one_byte(uint8_t* table, const position_rule& rule, int32_t groups, uint8_t layout) {
  table[0] = layout;
  for (int32_t g = 0; g < groups; ++g) {
    uint8_t* grp = row_table::group(table, g);
    for (int s = 0; s < 4; ++s) {
      uint8_t* index = grp + gather_offset(s);
      uint8_t* weight = grp + weight_offset(s);
      int32_t base = 0;
      for (int j = 0; j < 8; ++j) {
        const tap t = rule.at(int64_t(g) * 32 + s * 8 + j);
        // Layout 0 anchors one window at output 0 of the eight; layout 1 anchors a second at
        // output 4, so each window spans only four taps.
        if (j == 0 || (layout == 1 && j == 4)) {
          base = t.index;
          row_table::set_base(grp, layout == 0 ? s : 2 * s + (j >> 2), uint32_t(base));
        }
        const int32_t r = t.index - base;
        // The second tap is byte r + 1, and 15 is the last byte of a window. At scale 2 from
        // offset 0 the eighth tap has r = 14 and just fits.
        if (r <= 14) {
          set_pair(index, weight, j, r, 64 - t.weight, t.weight);
        } else if (layout == 0) {
          return false;
        } else {
          // Four samples spread over more than a window: the last byte alone.
          index[2 * j] = index[2 * j + 1] = 15;
          // Equal halves of the same byte give it back unchanged: (32v + 32v) >> 6 = v.
          weight[2 * j] = weight[2 * j + 1] = 32;
        }
      }
    }
  }
  return true;
}

bool fill_pairs(uint8_t* table, const position_rule& rule, int32_t groups, uint8_t layout) {
  table[0] = layout;
  for (int32_t g = 0; g < groups; ++g) {
    uint8_t* grp = row_table::group(table, g);
    for (int s = 0; s < 4; ++s) {
      uint8_t* index = grp + gather_offset(s);
      uint8_t* weight = grp + weight_offset(s);
      int32_t first_pair = 0;
      int32_t window = 0;
      for (int p = 0; p < 4; ++p) {
        const tap t = rule.at(int64_t(g) * 16 + s * 4 + p);
        uint8_t* idx = index + 4 * p;
        uint8_t* wt = weight + 4 * p;
        int32_t cb = 0;
        bool whole = true;
        if (layout == 0) {
          if (p == 0) {
            // The window offset is the first pair's index taken as a byte
            // offset, so layout 0 only holds near the row's start.
            window = t.index;
            row_table::set_base(grp, s, uint32_t(window));
          }
          // Undoes the window's byte offset so that window + cb is the pair's first byte. For a
          // first pair 5 the window starts at byte 5 and cb is 5, reaching byte 10; four bytes
          // from cb must fit in the window.
          cb = 2 * t.index - window;
          if (cb < 0 || cb + 3 > 15) return false;
        } else {
          if (p == 0 || p == 2) {
            first_pair = t.index;
            row_table::set_base(grp, 2 * s + (p >> 1), uint32_t(2 * first_pair));
          }
          const int32_t k = t.index - first_pair;
          // Pair k and its successor take bytes 2k to 2k + 3, so k = 6 ends exactly at byte 15.
          whole = k <= 6;
          cb = 2 * k;
        }
        if (whole) {
          // The order is first byte of both pairs, then second byte of both, so adjacent products
          // mix Cb with Cb and Cr with Cr.
          idx[0] = uint8_t(cb);
          idx[1] = uint8_t(cb + 2);
          idx[2] = uint8_t(cb + 1);
          idx[3] = uint8_t(cb + 3);
          wt[0] = wt[2] = uint8_t(64 - t.weight);
          wt[1] = wt[3] = uint8_t(t.weight);
        } else {
          // More than six pairs past the window's start: its pair 7 alone.
          idx[0] = idx[1] = 14;
          idx[2] = idx[3] = 15;
          wt[0] = wt[1] = wt[2] = wt[3] = 32;
        }
      }
    }
  }
  return true;
}

}  // namespace

void build_resample_table(uint8_t* table, float scale, float offset, int32_t source_width, int32_t output_count) {
  const position_rule rule = rule_for(scale, offset, source_width);
  const int32_t groups = (output_count + 31) / 32;
  std::memset(table, 0, resample_table_bytes(output_count));
  // The negated test also sends a NaN scale to layout 1. A failed layout 0 attempt leaves a partly
  // filled table, which needs no clearing because layout 1 rewrites the layout byte and every
  // base, index and weight.
  if (!(scale < 2.01f) || !fill_one_byte(table, rule, groups, 0)) fill_one_byte(table, rule, groups, 1);
}

void build_cbcr_resample_table(uint8_t* table, float scale, float offset, int32_t source_pairs,
                               int32_t output_pairs) {
  const position_rule rule = rule_for(scale, offset, source_pairs);
  const int32_t groups = (output_pairs + 15) / 16;
  std::memset(table, 0, resample_table_bytes(2 * output_pairs));
  if (!(scale < 2.01f) || !fill_pairs(table, rule, groups, 0)) fill_pairs(table, rule, groups, 1);
}

void resample_line(const uint8_t* table, uint8_t* line, const uint8_t* source_row, int32_t count,
                   int32_t source_bytes) {
  if (count <= 0) return;
  // Windows starting in the row's last 16 bytes are read from this copy.
  alignas(16) uint8_t tail[64] = {};
  // For a 100-byte row the copy starts at byte 68. A window at 90 then reads copy bytes 22 to 37:
  // the row's last ten bytes and six zeros.
  const int32_t tail_base = std::max(0, source_bytes - 32);
  std::memcpy(tail, source_row + tail_base, size_t(source_bytes - tail_base));
  const auto window = [&](const uint8_t* grp, int i) {
    const int32_t at = row_table::base(grp, i);
    const uint8_t* p = at + 16 <= source_bytes ? source_row + at : tail + (at - tail_base);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const bool two_windows = table[0] != 0;
  const int32_t groups = (count + 31) / 32;
  for (int32_t g = 0; g < groups; ++g) {
    const uint8_t* grp = row_table::group(table, g);
    __m128i sums[4];
    for (int s = 0; s < 4; ++s) {
      const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(grp + gather_offset(s)));
      const __m128i weight = _mm_load_si128(reinterpret_cast<const __m128i*>(grp + weight_offset(s)));
      __m128i taps;
      if (!two_windows) {
        taps = _mm_shuffle_epi8(window(grp, s), index);
      } else {
        // Both windows are shuffled with the same indices; the mask 0xF0 keeps lanes 0 to 3 of the
        // first and 4 to 7 of the second, matching the base change at output 4.
        taps = _mm_blend_epi16(_mm_shuffle_epi8(window(grp, 2 * s), index),
                               _mm_shuffle_epi8(window(grp, 2 * s + 1), index), 0xF0);
      }
      // A sum is at most 255 x 64 = 16320, so the signed 16-bit lanes cannot saturate. Bytes 100
      // and 200 with weights 16 and 48 give 11200 >> 6 = 175.
      sums[s] = _mm_srli_epi16(_mm_maddubs_epi16(taps, weight), 6);
    }
    const __m128i low = _mm_packus_epi16(sums[0], sums[1]);
    const __m128i high = _mm_packus_epi16(sums[2], sums[3]);
    uint8_t* out = line + size_t(g) * 32;
    const int32_t left = count - g * 32;
    if (left >= 32) {
      _mm_store_si128(reinterpret_cast<__m128i*>(out), low);
      _mm_store_si128(reinterpret_cast<__m128i*>(out + 16), high);
    } else {
      // A short last group goes through a local buffer so that nothing past count is written to
      // line.
      alignas(16) uint8_t last[32];
      _mm_store_si128(reinterpret_cast<__m128i*>(last), low);
      _mm_store_si128(reinterpret_cast<__m128i*>(last + 16), high);
      std::memcpy(out, last, size_t(left));
    }
  }
}

}  // namespace resampler
