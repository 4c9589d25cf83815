// Planes of 16-bit samples (one or two channels per pixel) scaled into
// 16-bit planes, vertical pass first: the two source rows of each output row
// are blended into one line of source width, which the 16-bit row pass then
// scales into the output row.
#include "app/resampler/plane_body.h"
#include "app/resampler/resampler_kernels.h"
#include "app/resampler/row_table_u16.h"

namespace resampler {

namespace {

using plane_body::load_u16;
using plane_body::store_u16;

// The bulk (whole groups of 8) truncates the two products separately; the
// last n mod 8 samples sum first, so the two parts can differ by one.
void blend_samples(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int32_t weight, int32_t n) {
  if (weight <= 2) {
    std::memcpy(out, upper, size_t(2 * n));
    return;
  }
  const uint32_t a = uint32_t(64 - weight), b = uint32_t(weight);
  const int32_t bulk = n & ~7;
  for (int32_t k = 0; k < bulk; ++k)
    store_u16(out + 2 * k, uint16_t(((load_u16(upper + 2 * k) * a) >> 6) + ((load_u16(lower + 2 * k) * b) >> 6)));
  for (int32_t k = bulk; k < n; ++k)
    store_u16(out + 2 * k, uint16_t((load_u16(upper + 2 * k) * a + load_u16(lower + 2 * k) * b) >> 6));
}

template <int channels, bool src_aligned, bool dst_aligned>
void resample_u16(const resample_plane* src, const resample_plane* dst, const float* scale, const float* offset) {
  const int32_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const resample_mapping m = choose_mapping(sw, sh, dw, dh, scale, offset);
  if (!m.usable || !size_usable(sw, sh) || !size_usable(dw, dh)) return;
  const bool direct = sw == dw && m.x.fitted;
  const int32_t n = sw * channels;
  const int32_t count = dw * channels;
  const size_t table_size = direct ? 0 : 32 + 160 * size_t((count + 15) / 16);
  // Windows are 8 samples from their bases, up to 12 bytes past the line.
  const size_t line_size = direct ? 0 : round_up(size_t(2 * n), 32) + 32;
  resample_scratch scratch(round_up(table_size, 32) + line_size);
  uint8_t* table = direct ? nullptr : scratch.take(table_size);
  uint8_t* line = direct ? nullptr : scratch.take(line_size);
  if (!direct) {
    if (channels == 1) build_row_table_u16(table, m.x.scale, m.x.offset, sw, dw);
    else build_row_table_u16x2(table, m.x.scale, m.x.offset, sw, dw);
    std::memset(line, 0, line_size);
  }
  plane_body::vertical_walk y = plane_body::vertical_for(sh, dh, scale, offset);
  for (int32_t r = 0; r < dh; ++r, y.position += y.step) {
    const row_pick pick = pick_rows(y.position, 16, sh);
    uint8_t* out = resample_row(*dst, r);
    blend_samples(direct ? out : line, resample_row(*src, pick.upper), resample_row(*src, pick.lower), pick.weight,
                  n);
    if (direct) continue;
    if (dst_aligned) scale_row_u16_a(table, out, line, count);
    else scale_row_u16_u(table, out, line, count);
  }
}

template <bool sa, bool da>
void one_channel(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {
  resample_u16<1, sa, da>(s, d, sc, of);
}
template <bool sa, bool da>
void two_channels(const resample_plane* s, const resample_plane* d, const float* sc, const float* of) {
  resample_u16<2, sa, da>(s, d, sc, of);
}

}  // namespace

ZAV_PLANE_BODY_VARIANTS(resample_plane_u16, one_channel)
ZAV_PLANE_BODY_VARIANTS(resample_plane_u16x2, two_channels)

}  // namespace resampler
