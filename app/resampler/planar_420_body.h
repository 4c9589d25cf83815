#pragma once
// The row loop of every 4:2:0 body (three-plane and two-plane sources to
// UYVY, BGRA or RGBA): mapping and identity tests, the horizontal tables, the
// choice of luma and chroma rows with their weights, and the two-line cache
// per plane. The output step, the whole-picture conversion and the kind of
// chroma (two planes, or one plane of Cb, Cr pairs) come from the caller.
//
// Refused (nothing written): sizes outside 1..32767, a source smaller than
// 2 x 2 (no chroma sample), a source narrower than 4 pixels that has to be
// resampled horizontally (a table needs two taps per plane), and scales that
// are not positive or do not fit 16.16. Rows are read only within their
// width, so any stride, negative ones included, is served.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/resampler/resample_mapping.h"
#include "app/resampler/resample_plane.h"
#include "app/resampler/resample_scratch.h"
#include "app/resampler/resample_table.h"
#include "app/resampler/yuv_row_kernel.h"

namespace resampler::planar_420 {

// One line of the cache: the row it holds (-1 for none), where its bytes are
// (the line buffer, or the source row itself) and the buffer it owns.
struct line_slot {
  const uint8_t* data;
  int32_t row;
  uint8_t* buffer;
};

template <class Prepare>
void bring_upper(line_slot& first, line_slot& second, int32_t row, Prepare&& prepare) {
  if (first.row == row) return;
  if (second.row == row) {
    std::swap(first, second);
    second.row = -1;
    return;
  }
  first.row = row;
  first.data = prepare(row, first.buffer);
}

template <class Prepare>
void bring_lower(line_slot& second, int32_t row, Prepare&& prepare) {
  if (second.row == row) return;
  second.row = row;
  second.data = prepare(row, second.buffer);
}

// ChromaPlanes: 2 for Cb and Cr planes of one-byte samples, 1 for a plane of
// Cb, Cr pairs. identity(luma, chroma planes, destination) converts a whole
// picture of even size; output(lines, destination row, luma weight, chroma
// weight) writes one destination row, the weights 0 for an unblended row.
template <int ChromaPlanes, class Identity, class Output>
void run(const resample_plane& luma, const resample_plane* const* chroma, const resample_plane& dst,
         const float* scale, const float* offset, Identity&& identity, Output&& output) {
  constexpr int32_t sample_bytes = ChromaPlanes == 2 ? 1 : 2;
  const int32_t W = luma.width, H = luma.height, w = dst.width, h = dst.height;
  const int32_t chroma_width = chroma[0]->width, chroma_rows = chroma[0]->height;
  if (!size_usable(W, H) || !size_usable(w, h) || W < 2 || H < 2 || chroma_width < 1 || chroma_rows < 1) return;
  const resample_mapping m = choose_mapping(W, H, w, h, scale, offset);
  const bool identity_x = W == w && m.x.fitted;
  const bool identity_all = identity_x && H == h && m.y.fitted;
  if (identity_all && (w % 2) == 0 && (h % 2) == 0) {
    identity(luma, chroma, dst);
    return;
  }
  if (!identity_all && !m.usable) return;
  if (!identity_x && (W < 4 || chroma_width < 2)) return;

  // Chroma samples per destination row: the last pixel of an odd width
  // repeats sample w / 2 - 1, and a one-pixel row still has one.
  const int32_t dst_chroma = std::max(w / 2, 1);
  const int32_t chroma_bytes = dst_chroma * sample_bytes;
  const size_t luma_table_bytes = identity_x ? 0 : resample_table_bytes(w);
  const size_t chroma_table_bytes = identity_x ? 0 : resample_table_bytes(chroma_bytes);
  const size_t luma_line = identity_x ? 0 : round_up(size_t(w), 32);
  const size_t chroma_line = identity_x ? 0 : round_up(size_t(chroma_bytes), 32);
  resample_scratch scratch(round_up(luma_table_bytes, 32) + round_up(chroma_table_bytes, 32) + 2 * luma_line +
                           2 * ChromaPlanes * chroma_line);
  uint8_t* luma_table = scratch.take(luma_table_bytes);
  uint8_t* chroma_table = scratch.take(chroma_table_bytes);
  if (!identity_x) {
    build_resample_table(luma_table, m.x.scale, m.x.offset, W, w);
    if constexpr (ChromaPlanes == 2) {
      build_resample_table(chroma_table, m.x.scale, m.x.offset * 0.5f, chroma_width, dst_chroma);
    } else {
      build_cbcr_resample_table(chroma_table, m.x.scale, m.x.offset * 0.5f, chroma_width, dst_chroma);
    }
  }
  line_slot luma_lines[2] = {{nullptr, -1, scratch.take(luma_line)}, {nullptr, -1, scratch.take(luma_line)}};
  line_slot chroma_lines[ChromaPlanes][2];
  for (auto& plane : chroma_lines) {
    plane[0] = {nullptr, -1, scratch.take(chroma_line)};
    plane[1] = {nullptr, -1, scratch.take(chroma_line)};
  }
  const auto prepare_luma = [&](int32_t row, uint8_t* buffer) -> const uint8_t* {
    const uint8_t* source = resample_row(luma, row);
    if (identity_x) return source;
    resample_line(luma_table, buffer, source, w, W);
    return buffer;
  };
  const auto prepare_chroma = [&](int p) {
    return [&, p](int32_t row, uint8_t* buffer) -> const uint8_t* {
      const uint8_t* source = resample_row(*chroma[p], row);
      if (identity_x) return source;
      resample_line(chroma_table, buffer, source, chroma_bytes, chroma_width * sample_bytes);
      return buffer;
    };
  };

  // A whole-picture identity of odd size keeps whole rows exactly.
  const int64_t step = identity_all ? 65536 : row_table::fixed_16_16(m.y.scale);
  const int64_t first = identity_all ? 0 : row_table::fixed_16_16(m.y.offset);
  for (int32_t i = 0; i < h; ++i) {
    const int64_t position = first + step * i;
    const row_pick l = pick_rows(position, 16, H);
    const row_pick c = pick_rows(position, 17, chroma_rows);
    for (int p = 0; p < ChromaPlanes; ++p) bring_upper(chroma_lines[p][0], chroma_lines[p][1], c.upper, prepare_chroma(p));
    bring_upper(luma_lines[0], luma_lines[1], l.upper, prepare_luma);
    uint8_t* row = resample_row(dst, i);
    const uint8_t* c0[2] = {chroma_lines[0][0].data, chroma_lines[ChromaPlanes - 1][0].data};
    if (l.weight <= 2) {
      output(yuv_rows::row_lines{luma_lines[0].data, luma_lines[0].data, c0[0], c0[0], c0[1], c0[1]}, row, 0, 0);
      continue;
    }
    bring_lower(luma_lines[1], l.lower, prepare_luma);
    const uint8_t* c1[2] = {c0[0], c0[1]};
    if (c.weight != 0) {
      for (int p = 0; p < ChromaPlanes; ++p) bring_lower(chroma_lines[p][1], c.lower, prepare_chroma(p));
      c1[0] = chroma_lines[0][1].data;
      c1[1] = chroma_lines[ChromaPlanes - 1][1].data;
    }
    output(yuv_rows::row_lines{luma_lines[0].data, luma_lines[1].data, c0[0], c1[0], c0[1], c1[1]}, row, l.weight,
           c.weight);
  }
}

}  // namespace resampler::planar_420
