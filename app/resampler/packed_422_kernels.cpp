// The packed 4:2:2 row table and its line kernels. A sub-block covers four
// output pixels (two pairs, bytes Cb Y Cr Y Cb Y Cr Y); chroma samples sit on
// the even pixels, so a chroma position is the luma position halved.
#include <algorithm>
#include <cstring>

#include "app/resampler/resampler_kernels.h"
#include "app/resampler/row_kernels.h"
#include "app/resampler/row_table_format.h"

namespace resampler {

namespace {

struct packed_tap {
  int32_t x;  // source pixel
  int32_t f;  // luma weight
  int32_t c;  // chroma weight
};

void put(uint8_t* idx, uint8_t* wts, int j, int i0, int i1, int w1) {
  idx[2 * j] = uint8_t(i0);
  idx[2 * j + 1] = uint8_t(i1);
  wts[2 * j] = uint8_t(64 - w1);
  wts[2 * j + 1] = uint8_t(w1);
}

// Fills sub-block s of grp; false when the one-window layout does not fit.
bool fill_sub_block(uint8_t* grp, int s, const packed_tap (&t)[4], bool two) {
  uint8_t* idx = grp + row_table::gather_offset(s);
  uint8_t* wts = grp + row_table::weight_offset(s);
  if (!two) {
    const int b = 4 * (t[0].x / 2);
    const int q = 4 * (t[2].x / 2) - b;
    if (2 * t[2].x - b > 13 || 2 * t[3].x - b > 13) return false;
    row_table::set_base(grp, s, uint32_t(b));
    put(idx, wts, 0, 0, 4, t[0].c);
    put(idx, wts, 1, 2 * t[0].x + 1 - b, 2 * t[0].x + 3 - b, t[0].f);
    put(idx, wts, 2, 2, 6, t[0].c);
    put(idx, wts, 3, 2 * t[1].x + 1 - b, 2 * t[1].x + 3 - b, t[1].f);
    // The second pair's chroma may start at the window's last pair; its
    // neighbour then lies outside the window and gets no weight.
    const int c2 = q + 4 >= 16 ? 0 : t[2].c;
    put(idx, wts, 4, q, q + 4, c2);
    put(idx, wts, 5, 2 * t[2].x + 1 - b, 2 * t[2].x + 3 - b, t[2].f);
    put(idx, wts, 6, q + 2, q + 6, c2);
    put(idx, wts, 7, 2 * t[3].x + 1 - b, 2 * t[3].x + 3 - b, t[3].f);
    return true;
  }
  const int b0 = 4 * (t[0].x / 2);
  const int b1 = 4 * (t[2].x / 2);
  row_table::set_base(grp, 2 * s, uint32_t(b0));
  row_table::set_base(grp, 2 * s + 1, uint32_t(b1));
  put(idx, wts, 0, 0, 4, t[0].c);
  put(idx, wts, 1, 2 * t[0].x + 1 - b0, 2 * t[0].x + 3 - b0, t[0].f);
  put(idx, wts, 2, 2, 6, t[0].c);
  // An odd pixel too far from its window takes the window's last luma.
  if (2 * t[1].x - b0 <= 13) put(idx, wts, 3, 2 * t[1].x + 1 - b0, 2 * t[1].x + 3 - b0, t[1].f);
  else put(idx, wts, 3, 15, 15, 32);
  put(idx, wts, 4, 0, 4, t[2].c);
  put(idx, wts, 5, 2 * t[2].x + 1 - b1, 2 * t[2].x + 3 - b1, t[2].f);
  put(idx, wts, 6, 2, 6, t[2].c);
  if (2 * t[3].x - b1 <= 13) put(idx, wts, 7, 2 * t[3].x + 1 - b1, 2 * t[3].x + 3 - b1, t[3].f);
  else put(idx, wts, 7, 15, 15, 32);
  return true;
}

bool fill_packed_table(uint8_t* table, int32_t step, int32_t pos, int32_t src_width, int32_t dst_width,
                       bool two) {
  const int32_t luma_max = row_table::luma_limit(src_width);
  const int32_t chroma_max = int32_t(uint32_t((int64_t(src_width) - 1) * 65536) & ~0x1FFFFu);
  table[0] = two ? row_table::two_windows : row_table::one_window;
  int64_t p = pos;
  for (int g = 0; 16 * g < dst_width; ++g) {
    uint8_t* grp = row_table::group(table, g);
    std::memset(grp, 0, row_table::group_bytes);
    for (int s = 0; s < 4; ++s) {
      packed_tap t[4];
      for (int k = 0; k < 4; ++k) {
        const int32_t pk = row_table::clamp_position(p + int64_t(k) * step, luma_max);
        t[k] = {pk >> 16, (pk >> 10) & 63, (std::min(pk, chroma_max) >> 11) & 63};
      }
      p += 4 * int64_t(step);
      if (!fill_sub_block(grp, s, t, two)) return false;
    }
  }
  return true;
}

}  // namespace

void build_packed_422_resample_table(uint8_t* table, float scale, float offset, int32_t src_width,
                                     int32_t dst_width) {
  const int32_t step = row_table::fixed_16_16(scale);
  const int32_t pos = row_table::fixed_16_16(offset);
  if (scale >= 2.01f || !fill_packed_table(table, step, pos, src_width, dst_width, false))
    fill_packed_table(table, step, pos, src_width, dst_width, true);
}

void resample_packed_422_line(const uint8_t* table, uint8_t* dst, const uint8_t* src_row, int32_t width) {
  if (width > 0) scale_row_u8_aligned(table, dst, src_row, 2 * width);
}

void resample_packed_422_line_unaligned(const uint8_t* table, uint8_t* dst, const uint8_t* src_row,
                                        int32_t width) {
  if (width > 0) scale_row_u8_u(table, dst, src_row, 2 * width);
}

void blend_packed_422_rows_aligned(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight,
                                   int32_t width) {
  if (width > 0) blend_rows_u8_aa(dst, upper, lower, weight, 2 * width);
}

void blend_packed_422_rows_unaligned(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int32_t weight,
                                     int32_t width) {
  if (width > 0) blend_rows_u8_au(dst, upper, lower, weight, 2 * width);
}

}  // namespace resampler
