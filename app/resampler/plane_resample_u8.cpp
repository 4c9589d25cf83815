// Planes of 8-bit samples, one or two interleaved channels per pixel, scaled
// horizontal pass first: each source row needed is scaled once into a line
// and every output row is a copy of one line or a blend of two. The
// one-channel planes hand exact 2:1 and 3:2 reductions to the fast paths.
#include <utility>

#include "app/resampler/downscale_2to1.h"
#include "app/resampler/downscale_3to2.h"
#include "app/resampler/plane_body.h"
#include "app/resampler/resample_table.h"
#include "app/resampler/resampler_kernels.h"
#include "app/resampler/row_kernels.h"
#include "codec/fxlib/planes/plane_copy.h"

namespace resampler {

namespace {

using plane_body::output_row;
using plane_body::source_row;

using blend_fn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, int32_t, int32_t);

template <int bytes_per_pixel, bool src_aligned, bool dst_aligned>
void resample_u8(const resample_plane* src, const resample_plane* dst, const float* scale, const float* offset) {
  const int32_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const resample_mapping m = choose_mapping(sw, sh, dw, dh, scale, offset);
  if (bytes_per_pixel == 1 && m.x.fitted && m.y.fitted) {
    if (dw == half_size(sw) && dh == half_size(sh)) {
      downscale_plane_u8_2to1(src->data, src->stride, dst->data, dst->stride, dw, dh);
      return;
    }
    if (dw == two_thirds_size(sw) && dh == two_thirds_size(sh)) {
      downscale_plane_u8_3to2(src->data, src->stride, dst->data, dst->stride, dw, dh);
      return;
    }
  }
  const bool x_identity = m.x.fitted && sw == dw;
  const bool y_identity = m.y.fitted && sh == dh;
  if (x_identity && y_identity) {
    fxlib::copy_plane_u8(src->data, src->stride, dst->data, dst->stride, dw * bytes_per_pixel, dh);
    return;
  }
  if (!m.usable || !size_usable(sw, sh) || !size_usable(dw, dh)) return;

  const int32_t row_bytes = dw * bytes_per_pixel;
  const int32_t src_bytes = sw * bytes_per_pixel;
  const size_t table_size = x_identity ? 0 : resample_table_bytes(row_bytes);
  const size_t line_size = round_up(size_t(row_bytes), 32) + 32;
  resample_scratch scratch(round_up(table_size, 32) + 2 * line_size);
  uint8_t* table = x_identity ? nullptr : scratch.take(table_size);
  if (table) {
    if (bytes_per_pixel == 1) build_resample_table(table, m.x.scale, m.x.offset, sw, dw);
    else build_cbcr_resample_table(table, m.x.scale, m.x.offset, sw, dw);
  }
  // The row pass reads nothing past a source row's end, whichever row it is
  // and wherever the plane lies.
  const auto scale_into = [&](uint8_t* out, bool out_aligned, int32_t r) {
    scale_row_u8_bounded(table, out, out_aligned, source_row(src, r), src_bytes, row_bytes);
  };

  if (y_identity) {
    for (int32_t r = 0; r < dh; ++r) scale_into(output_row(dst, r), dst_aligned, r);
    return;
  }

  struct line {
    uint8_t* buffer;
    const uint8_t* bytes;
    int32_t row;
  };
  line a{scratch.take(line_size), nullptr, -1};
  line b{scratch.take(line_size), nullptr, -1};
  const auto fill = [&](line& l, int32_t r) {
    if (x_identity) {
      l.bytes = source_row(src, r);
    } else {
      scale_into(l.buffer, true, r);
      l.bytes = l.buffer;
    }
    l.row = r;
  };
  // Lines in the body's own buffers are aligned; source rows used in place
  // are as aligned as the source. Every blend reads only count bytes.
  const blend_fn blend = !x_identity ? (dst_aligned ? blend_rows_u8_aa : blend_rows_u8_au)
                         : src_aligned ? (dst_aligned ? blend_rows_u8_aa : blend_rows_u8_au)
                                       : (dst_aligned ? blend_rows_u8_ua : blend_rows_u8_uu);

  const int32_t step = row_table::fixed_16_16(m.y.scale);
  int64_t position = row_table::fixed_16_16(m.y.offset);
  for (int32_t r = 0; r < dh; ++r, position += step) {
    const row_pick pick = pick_rows(position, 16, sh);
    if (a.row != pick.upper) {
      if (b.row == pick.upper) {
        std::swap(a, b);
        b.row = -1;
      } else {
        fill(a, pick.upper);
      }
    }
    uint8_t* out = output_row(dst, r);
    if (pick.weight <= 2) {
      std::memcpy(out, a.bytes, size_t(row_bytes));
      continue;
    }
    if (b.row != pick.lower) fill(b, pick.lower);
    blend(out, a.bytes, b.bytes, pick.weight, row_bytes);
  }
}

template <bool sa, bool da>
void one_channel(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {
  resample_u8<1, sa, da>(s, d, sc, of);
}
template <bool sa, bool da>
void two_channels(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {
  resample_u8<2, sa, da>(s, d, sc, of);
}

}  // namespace

ZAV_PLANE_BODY_VARIANTS(resample_plane_u8, one_channel)
ZAV_PLANE_BODY_VARIANTS(resample_plane_u8x2, two_channels)

}  // namespace resampler
