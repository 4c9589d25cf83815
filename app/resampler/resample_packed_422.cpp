// Packed 4:2:2 (UYVY) to UYVY of another size: the 2:1 and 3:2 reductions,
// a plain copy, a horizontal-only pass, or the general bilinear path with a
// two-line cache.
//
// The packed line resampler and the line blend read up to 32 bytes past the
// row they work on. A row that ends that close to the end of the source
// plane (the last row, or row 0 for a negative stride) is therefore read
// from a zero-padded copy, so nothing past the caller's buffer is read.
// Refused (nothing written): sizes outside 1..32767, a source narrower than 2
// pixels that has to be resampled horizontally, and scales that are not
// positive or do not fit 16.16. The half pair at the end of an odd source
// width (Cb and Y without Cr) is never sampled by the horizontal pass.
#include <cstring>

#include "app/resampler/resample_dispatch.h"
#include "app/resampler/resample_mapping.h"
#include "app/resampler/resample_scratch.h"
#include "app/resampler/resampler.h"
#include "app/resampler/resampler_kernels.h"
#include "codec/fxlib/planes/plane_copy.h"

namespace resampler {
namespace {

// Reads of the packed kernels past a row's last byte stay below this.
constexpr int32_t packed_read_slack = 32;

size_t packed_table_bytes(int32_t dst_width) { return 32 + 160 * size_t((dst_width + 15) / 16); }

struct line_slot {
  const uint8_t* data;
  int32_t row;
  uint8_t* buffer;
};

template <bool AlignedSrc, bool AlignedDst>
void packed_422_body(const resample_plane& src, const resample_plane& dst, const float* scale, const float* offset) {
  const int32_t W = src.width, H = src.height, w = dst.width, h = dst.height;
  if (!size_usable(W, H) || !size_usable(w, h)) return;
  const resample_mapping m = choose_mapping(W, H, w, h, scale, offset);
  if (m.x.fitted && m.y.fitted) {
    if (w == ((W / 2) & ~1) && h == H / 2) {
      downscale_packed_422_2to1(src.data, src.stride, dst.data, dst.stride, w, h);
      return;
    }
    if (w == ((2 * W / 3) & ~1) && h == 2 * H / 3) {
      downscale_packed_422_3to2(src.data, src.stride, dst.data, dst.stride, w, h);
      return;
    }
  }
  const bool identity_x = W == w && m.x.fitted;
  const bool identity_y = H == h && m.y.fitted;
  if (identity_x && identity_y) {
    fxlib::copy_plane_u16(src.data, src.stride, dst.data, dst.stride, w, h);
    return;
  }
  const int32_t table_width = W & ~1;
  if (!m.usable || (!identity_x && table_width < 2)) return;

  const int32_t row_bytes = 2 * W;
  const size_t table_bytes = identity_x ? 0 : packed_table_bytes(w);
  const size_t line_bytes = round_up(size_t(2) * w, 32) + 32;
  const size_t padded_bytes = round_up(size_t(row_bytes) + packed_read_slack, 32);
  resample_scratch scratch(round_up(table_bytes, 32) + 2 * line_bytes + padded_bytes);
  uint8_t* table = scratch.take(table_bytes);
  line_slot lines[2] = {{nullptr, -1, scratch.take(line_bytes)}, {nullptr, -1, scratch.take(line_bytes)}};
  uint8_t* padded = scratch.take(padded_bytes);
  int32_t padded_row = -1;
  if (!identity_x) build_packed_422_resample_table(table, m.x.scale, m.x.offset, table_width, w);

  // The source row to run the line resampler over: in place, or its padded
  // copy when the resampler's reads would pass the plane's end.
  const auto readable_row = [&](int32_t row) -> const uint8_t* {
    const uint8_t* source = resample_row(src, row);
    if (!row_ends_near_plane_end(src, row, row_bytes, packed_read_slack)) return source;
    if (padded_row != row) {
      std::memset(padded, 0, padded_bytes);
      std::memcpy(padded, source, size_t(row_bytes));
      padded_row = row;
    }
    return padded;
  };

  if (identity_y) {
    for (int32_t i = 0; i < h; ++i) {
      uint8_t* out = resample_row(dst, i);
      if constexpr (AlignedDst) {
        resample_packed_422_line(table, out, readable_row(i), w);
      } else {
        resample_packed_422_line_unaligned(table, out, readable_row(i), w);
      }
    }
    return;
  }

  // A line is the row resampled, or with a horizontal identity the row
  // itself where the blend may read it in place (aligned, away from the end).
  const auto prepare = [&](int32_t row, uint8_t* buffer) -> const uint8_t* {
    if (!identity_x) {
      resample_packed_422_line(table, buffer, readable_row(row), w);
      return buffer;
    }
    const uint8_t* source = resample_row(src, row);
    if (AlignedSrc && !row_ends_near_plane_end(src, row, row_bytes, packed_read_slack)) return source;
    std::memcpy(buffer, source, size_t(row_bytes));
    return buffer;
  };
  const auto bring = [&](line_slot& slot, int32_t row) {
    if (slot.row == row) return;
    slot.row = row;
    slot.data = prepare(row, slot.buffer);
  };

  const int64_t step = row_table::fixed_16_16(m.y.scale);
  const int64_t first = row_table::fixed_16_16(m.y.offset);
  for (int32_t i = 0; i < h; ++i) {
    const row_pick r = pick_rows(first + step * i, 16, H);
    if (lines[0].row != r.upper && lines[1].row == r.upper) {
      std::swap(lines[0], lines[1]);
      lines[1].row = -1;
    }
    bring(lines[0], r.upper);
    uint8_t* out = resample_row(dst, i);
    if (r.weight <= 2) {
      std::memcpy(out, lines[0].data, size_t(2) * w);
      continue;
    }
    bring(lines[1], r.lower);
    if constexpr (AlignedDst) {
      blend_packed_422_rows_aligned(out, lines[0].data, lines[1].data, r.weight, w);
    } else {
      blend_packed_422_rows_unaligned(out, lines[0].data, lines[1].data, r.weight, w);
    }
  }
}

}  // namespace

void resample_packed_422_aa(const resample_plane* src, const resample_plane* dst, const float* scale,
                            const float* offset) {
  packed_422_body<true, true>(*src, *dst, scale, offset);
}
void resample_packed_422_au(const resample_plane* src, const resample_plane* dst, const float* scale,
                            const float* offset) {
  packed_422_body<true, false>(*src, *dst, scale, offset);
}
void resample_packed_422_ua(const resample_plane* src, const resample_plane* dst, const float* scale,
                            const float* offset) {
  packed_422_body<false, true>(*src, *dst, scale, offset);
}
void resample_packed_422_uu(const resample_plane* src, const resample_plane* dst, const float* scale,
                            const float* offset) {
  packed_422_body<false, false>(*src, *dst, scale, offset);
}

void resample_packed_422_scaled(const uint8_t* src, int32_t src_stride, int32_t src_width, int32_t src_height,
                                uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height,
                                const float* scale, const float* offset) {
  const resample_plane in = source_plane(src, src_stride, src_width, src_height);
  const resample_plane out{dst, dst_stride, dst_width, dst_height};
  call_alignment_variant(
      resample_plane_aligned(in), resample_plane_aligned(out), [&] { resample_packed_422_aa(&in, &out, scale, offset); },
      [&] { resample_packed_422_au(&in, &out, scale, offset); }, [&] { resample_packed_422_ua(&in, &out, scale, offset); },
      [&] { resample_packed_422_uu(&in, &out, scale, offset); });
}

void resample_packed_422(const uint8_t* src, int32_t src_stride, int32_t src_width, int32_t src_height, uint8_t* dst,
                         int32_t dst_stride, int32_t dst_width, int32_t dst_height) {
  resample_packed_422_scaled(src, src_stride, src_width, src_height, dst, dst_stride, dst_width, dst_height, nullptr,
                             nullptr);
}

}  // namespace resampler
