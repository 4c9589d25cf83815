/*
 * Turns a scale and an offset into a table of sample indices and weights for one row of 16-bit
 * samples, then runs that table over rows. The builder steps a 16.16 position along the output and
 * hands each sub-block's taps to a fill helper, which stores bases, gather indices and weights.
 * The layout byte at the front links the two halves: the builder writes it, and the row pass reads
 * it to find each sample's base, so a table must be built before it is run.
 */
#include "app/resampler/row_table_u16.h"

#include <algorithm>
#include <cstring>

#include "app/resampler/row_table_format.h"

namespace resampler {

namespace {

struct tap {
  int32_t x;
  int32_t f;
};

void put(uint8_t* grp, int s, int j, int i0, int i1, int w1) {
  const uint16_t idx[2] = {uint16_t(i0), uint16_t(i1)};
  const uint16_t wts[2] = {uint16_t(64 - w1), uint16_t(w1)};
  std::memcpy(grp + row_table::gather_offset(s) + 4 * j, idx, 4);
  std::memcpy(grp + row_table::weight_offset(s) + 4 * j, wts, 4);
}

// Sample j relative to a window base, or the window's last sample alone when
// it lies beyond the window.
void put_in_window(uint8_t* grp, int s, int j, int rel, int f) {
  // The second tap is rel + 1 and an index may not pass 7, so 6 is the last start that fits.
  // Beyond it both taps name sample 7 at 32 + 32 = 64, which gives that sample back unchanged.
  if (rel <= 6) put(grp, s, j, rel, rel + 1, f);
  else put(grp, s, j, 7, 7, 32);
}

// One channel: four pixels per sub-block.
bool fill_one(uint8_t* grp, int s, const tap (&t)[4], bool two) {
  if (!two) {
    // Pixel 3 also needs its right neighbour: a distance of 6 uses indices 6 and 7, a distance of
    // 7 would need index 8.
    if (t[3].x - t[0].x > 6) return false;
    row_table::set_base(grp, s, uint32_t(t[0].x));
    for (int j = 0; j < 4; ++j) put(grp, s, j, t[j].x - t[0].x, t[j].x - t[0].x + 1, t[j].f);
    return true;
  }
  row_table::set_base(grp, 2 * s, uint32_t(t[0].x));
  row_table::set_base(grp, 2 * s + 1, uint32_t(t[2].x));
  put(grp, s, 0, 0, 1, t[0].f);
  put_in_window(grp, s, 1, t[1].x - t[0].x, t[1].f);
  put(grp, s, 2, 0, 1, t[2].f);
  put_in_window(grp, s, 3, t[3].x - t[2].x, t[3].f);
  return true;
}

// Two channels: two pixels per sub-block. The one-window base is the first
// pixel's index used as a sample index, so it only serves rows whose
// positions all stay within the first few pixels.
bool fill_two(uint8_t* grp, int s, const tap (&t)[2], bool two) {
  if (!two) {
    const int b = t[0].x;
    // Both pixels' second-channel right taps must stay at or below 7: pixels 2 and 3 give 2 * 3 +
    // 3 - 2 = 7 and fit, pixels 3 and 4 give 8 and do not.
    if (t[0].x + 3 > 7 || 2 * t[1].x + 3 - b > 7) return false;
    row_table::set_base(grp, s, uint32_t(b));
    put(grp, s, 0, 2 * t[0].x - b, 2 * t[0].x + 2 - b, t[0].f);
    put(grp, s, 1, 2 * t[0].x + 1 - b, 2 * t[0].x + 3 - b, t[0].f);
    put(grp, s, 2, 2 * t[1].x - b, 2 * t[1].x + 2 - b, t[1].f);
    put(grp, s, 3, 2 * t[1].x + 1 - b, 2 * t[1].x + 3 - b, t[1].f);
    return true;
  }
  for (int k = 0; k < 2; ++k) {
    row_table::set_base(grp, 2 * s + k, uint32_t(2 * t[k].x));
    put(grp, s, 2 * k, 0, 2, t[k].f);
    put(grp, s, 2 * k + 1, 1, 3, t[k].f);
  }
  return true;
}

template <int pixels_per_sub_block>
bool fill(uint8_t* table, float scale, float offset, int32_t src_width, int32_t dst_width, bool two) {
  const int32_t step = row_table::fixed_16_16(scale);
  const int32_t limit = row_table::luma_limit(src_width);
  const int pixels_per_group = 4 * pixels_per_sub_block;
  table[0] = two ? row_table::two_windows : row_table::one_window;
  int64_t p = row_table::fixed_16_16(offset);
  for (int g = 0; int64_t(g) * pixels_per_group < dst_width; ++g) {
    uint8_t* grp = row_table::group(table, g);
    std::memset(grp, 0, row_table::group_bytes);
    for (int s = 0; s < 4; ++s) {
      tap t[pixels_per_sub_block];
      for (int k = 0; k < pixels_per_sub_block; ++k) {
        // Clamping acts on a copy while p runs on unclamped, so samples before the row do not
        // shift the later ones.
        const int32_t pk = row_table::clamp_position(p + int64_t(k) * step, limit);
        // Position 1.75 is 114688: shifted by 16 it gives pixel 1, and shifted by 10 and masked it
        // gives 48 of 64.
        t[k] = {pk >> 16, (pk >> 10) & 63};
      }
      p += int64_t(pixels_per_sub_block) * step;
      bool fits;
      if constexpr (pixels_per_sub_block == 4) fits = fill_one(grp, s, t, two);
      else fits = fill_two(grp, s, t, two);
      if (!fits) return false;
    }
  }
  return true;
}

template <int pixels_per_sub_block>
void build(uint8_t* table, float scale, float offset, int32_t src_width, int32_t dst_width) {
  // A failed one-window attempt leaves a partly written table, so the second fill starts again
  // from the layout byte; with two windows the helpers do not fail.
  if (scale >= 2.01f || !fill<pixels_per_sub_block>(table, scale, offset, src_width, dst_width, false))
    fill<pixels_per_sub_block>(table, scale, offset, src_width, dst_width, true);
}

uint16_t sample(const uint8_t* p, int i) {
  uint16_t v;
  std::memcpy(&v, p + 2 * i, 2);
  return v;
}

void row_pass(const uint8_t* table, uint8_t* dst, const uint8_t* src, int32_t count) {
  if (count <= 0) return;
  const bool two = table[0] == row_table::two_windows;
  for (int g = 0; 16 * g < count; ++g) {
    const uint8_t* grp = row_table::group(table, g);
    uint16_t out[16];
    for (int s = 0; s < 4; ++s) {
      const uint8_t* idx = grp + row_table::gather_offset(s);
      const uint8_t* wts = grp + row_table::weight_offset(s);
      for (int j = 0; j < 4; ++j) {
        const int b = two ? row_table::base(grp, 2 * s + (j >> 1)) : row_table::base(grp, s);
        const uint8_t* window = src + 2 * size_t(b);
        // Weights from the builder sum to 64, so v is at most 64 * 65535 and the shift brings it
        // back to 16 bits, dropping the fraction.
        const uint32_t v = uint32_t(sample(wts, 2 * j)) * sample(window, sample(idx, 2 * j) & 7) +
                           uint32_t(sample(wts, 2 * j + 1)) * sample(window, sample(idx, 2 * j + 1) & 7);
        out[4 * s + j] = uint16_t(std::min<uint32_t>(v >> 6, 65535));
      }
    }
    // The count is in samples, not pixels: 20 samples take one full group and then 4 from the
    // second.
    const int n = std::min(16, count - 16 * g);
    std::memcpy(dst + 32 * size_t(g), out, size_t(2 * n));
  }
}

}  // namespace

void build_row_table_u16(uint8_t* table, float scale, float offset, int32_t src_width, int32_t dst_width) {
  build<4>(table, scale, offset, src_width, dst_width);
}

void build_row_table_u16x2(uint8_t* table, float scale, float offset, int32_t src_width, int32_t dst_width) {
  build<2>(table, scale, offset, src_width, dst_width);
}

// Both stores are byte copies: the output is the same wherever dst lies.
void scale_row_u16_a(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t count) {
  row_pass(table, dst, src_row, count);
}
void scale_row_u16_u(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t count) {
  row_pass(table, dst, src_row, count);
}

}  // namespace resampler
