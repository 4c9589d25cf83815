// Planes of 16-bit samples (one or two channels per pixel) scaled into 8-bit
// planes, vertical pass first: the two source rows of each output row are
// blended and reduced to their high bytes in one line of source width, which
// a byte row table then scales into the output row.
#include "app/resampler/plane_body.h"
#include "app/resampler/resample_table.h"
#include "app/resampler/resampler_kernels.h"
#include "app/resampler/row_kernels.h"

namespace resampler {

namespace {

using plane_body::load_u16;

// n samples of the upper and lower rows into n bytes. The bulk blends the
// reduced bytes; the last n mod 16 samples blend at 16 bits and reduce after,
// so the two parts can differ by one.
void blend_reduce(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t n) {
  if (weight <= 2) {
    for (int32_t k = 0; k < n; ++k) out[k] = upper[2 * k + 1];
    return;
  }
  const int32_t a = 64 - weight, b = weight;
  const int32_t bulk = n & ~15;
  for (int32_t k = 0; k < bulk; ++k) out[k] = uint8_t((upper[2 * k + 1] * a + lower[2 * k + 1] * b) >> 6);
  for (int32_t k = bulk; k < n; ++k)
    out[k] = uint8_t((int32_t(load_u16(upper + 2 * k)) * a + int32_t(load_u16(lower + 2 * k)) * b) >> 14);
}

template <int channels, bool src_aligned, bool dst_aligned>
void resample_u16_to_u8(const resample_plane* src, const resample_plane* dst, const float* scale,
                        const float* offset) {
  const int32_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const resample_mapping m = choose_mapping(sw, sh, dw, dh, scale, offset);
  if (!m.usable || !size_usable(sw, sh) || !size_usable(dw, dh)) return;
  const bool direct = sw == dw && m.x.fitted;
  const int32_t n = sw * channels;
  const int32_t row_bytes = dw * channels;
  const size_t table_size = direct ? 0 : resample_table_bytes(row_bytes);
  // The row pass reads windows up to 16 bytes from their bases: the line has room.
  const size_t line_size = direct ? 0 : round_up(size_t(n), 32) + 32;
  resample_scratch scratch(round_up(table_size, 32) + line_size);
  uint8_t* table = direct ? nullptr : scratch.take(table_size);
  uint8_t* line = direct ? nullptr : scratch.take(line_size);
  if (!direct) {
    if (channels == 1) build_resample_table(table, m.x.scale, m.x.offset, sw, dw);
    else build_cbcr_resample_table(table, m.x.scale, m.x.offset, sw, dw);
    std::memset(line, 0, line_size);
  }
  plane_body::vertical_walk y = plane_body::vertical_for(sh, dh, scale, offset);
  for (int32_t r = 0; r < dh; ++r, y.position += y.step) {
    const row_pick pick = pick_rows(y.position, 16, sh);
    uint8_t* out = resample_row(*dst, r);
    uint8_t* target = direct ? out : line;
    blend_reduce(target, resample_row(*src, pick.upper), resample_row(*src, pick.lower), pick.weight, n);
    if (direct) continue;
    if (dst_aligned) scale_row_u8_aligned(table, out, line, row_bytes);
    else scale_row_u8_u(table, out, line, row_bytes);
  }
}

template <bool sa, bool da>
void one_channel(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {
  resample_u16_to_u8<1, sa, da>(s, d, sc, of);
}
template <bool sa, bool da>
void two_channels(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {
  resample_u16_to_u8<2, sa, da>(s, d, sc, of);
}

}  // namespace

ZAV_PLANE_BODY_VARIANTS(resample_plane_u16_to_u8, one_channel)
ZAV_PLANE_BODY_VARIANTS(resample_plane_u16x2_to_u8x2, two_channels)

}  // namespace resampler
