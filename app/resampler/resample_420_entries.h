/*
 * Turns a family name and a kernel class into a full set of scaling functions for 4:2:0 sources. A
 * call enters through the plain or the scaled entry, which wraps raw pointers into planes; the
 * dispatcher picks a body from the alignment of sources and destination, and the body passes two
 * lambdas to run. run then either converts the picture with one call of the first lambda or walks
 * the destination rows, handing prepared lines and weights to the second. The body templates hold
 * no state between calls, and refused sizes or scales are left entirely to run.
 */
#pragma once
// The entries, dispatchers and alignment variants of one 4:2:0 family,
// written once: the variants differ only in the destination stores of their
// row kernels (source rows are always read with loads that need no
// alignment), so all four give the same bytes.
#include "app/resampler/planar_420_body.h"
#include "app/resampler/resample_dispatch.h"
#include "app/resampler/resampler.h"

namespace resampler::planar_420 {

// Kernels names the family's whole-picture conversion and its single-row
// and blend kernels for aligned and unaligned destinations.
template <class Kernels, bool AlignedDst>
void three_plane_body(const resample_plane* y, const resample_plane* cb, const resample_plane* cr,
                      const resample_plane* dst, const float* scale, const float* offset) {
  // The order is fixed: run hands back plane 0 as cb0 and cb1 and plane 1 as cr0 and cr1, so
  // swapping the two here would swap the colours. run takes the chroma size from the first plane
  // alone, so the second must hold at least as many samples and rows. The scaled entry meets this
  // by giving both planes width / 2 by height / 2.
  const resample_plane* chroma[2] = {cb, cr};
  // The kernels get the full destination width, odd widths included, although the chroma lines
  // hold fewer samples. For a width of 5, run prepares max(5 / 2, 1) = 2 chroma samples, so a
  // kernel must itself reuse the second one for the fifth pixel and not read a third.
  const int32_t width = dst->width;
  // The template argument 2 means one byte per chroma sample and a separate pair of cached lines
  // for each chroma plane. run calls both lambdas before it returns and doesn't keep them, so the
  // local chroma array lives long enough.
  run<2>(
      *y, chroma, *dst, scale, offset,
      [](const resample_plane& l, const resample_plane* const* c, const resample_plane& d) {
        // Reached only when the destination has the luma plane's size, both dimensions are even
        // and the mapping is the fitted one, so passing the destination size describes the source
        // as well. A 7 x 4 picture at its own size takes the row loop instead. The same conversion
        // serves both values of AlignedDst, so it has to accept a destination of any alignment.
        Kernels::identity(l.data, l.stride, c[0]->data, c[0]->stride, c[1]->data, c[1]->stride, d.data, d.stride,
                          d.width, d.height);
      },
      [width](const yuv_rows::row_lines& lines, uint8_t* row, int32_t luma_weight, int32_t chroma_weight) {
        // Zero is an exact test for an unblended row: run replaces luma weights up to 2 by 0 and
        // drops the chroma weight with them, even if chroma lay between two rows. A luma weight of
        // 2 thus arrives as 0, 0 and one of 3 as 3. In the blend branch the chroma weight can
        // still be 0, and then the second chroma lines are the same pointers as the first.
        if (luma_weight == 0) {
          (AlignedDst ? Kernels::single_aligned : Kernels::single_unaligned)(lines.luma0, lines.cb0, lines.cr0, row,
                                                                             width);
        } else {
          (AlignedDst ? Kernels::blend_aligned : Kernels::blend_unaligned)(lines.luma0, lines.luma1, lines.cb0,
                                                                           lines.cb1, lines.cr0, lines.cr1, row,
                                                                           luma_weight, chroma_weight, width);
        }
      });
}

// The counterpart for chroma stored as Cb, Cr pairs. Kernels needs the same five function names as
// in the three-plane body, but with shorter parameter lists, so a kernel class fits only one of
// the two templates.
template <class Kernels, bool AlignedDst>
void two_plane_body(const resample_plane* y, const resample_plane* cbcr, const resample_plane* dst,
                    const float* scale, const float* offset) {
  // The plane's width counts pairs, not bytes; run doubles it wherever it needs a byte length. A
  // width of 960 therefore stands for 1920 bytes per row.
  const resample_plane* chroma[1] = {cbcr};
  const int32_t width = dst->width;
  // With the argument 1 a chroma sample is two bytes, and the horizontal table is built by
  // build_cbcr_resample_table, which keeps Cb and Cr apart. Passing 2 here would make run read a
  // second array entry that doesn't exist.
  run<1>(
      *y, chroma, *dst, scale, offset,
      [](const resample_plane& l, const resample_plane* const* c, const resample_plane& d) {
        Kernels::identity(l.data, l.stride, c[0]->data, c[0]->stride, d.data, d.stride, d.width, d.height);
      },
      [width](const yuv_rows::row_lines& lines, uint8_t* row, int32_t luma_weight, int32_t chroma_weight) {
        // The cb lines carry whole pairs here. run fills the cr fields with the same pointers,
        // since its last chroma plane is also its first, so they add nothing and are not passed
        // on.
        if (luma_weight == 0) {
          (AlignedDst ? Kernels::single_aligned : Kernels::single_unaligned)(lines.luma0, lines.cb0, row, width);
        } else {
          (AlignedDst ? Kernels::blend_aligned : Kernels::blend_unaligned)(
              lines.luma0, lines.luma1, lines.cb0, lines.cb1, row, luma_weight, chroma_weight, width);
        }
      });
}

}  // namespace resampler::planar_420

// Bodies _aa, _au (unaligned destination), _ua, _uu (unaligned destination),
// the dispatcher and the two entries of a three-plane family.
#define ZAV_RESAMPLER_THREE_PLANE_FAMILY(family, kernels)                                                       \
  void family##_aa(const resample_plane* y, const resample_plane* cb, const resample_plane* cr,                \
                   const resample_plane* dst, const float* scale, const float* offset) {                      \
    planar_420::three_plane_body<kernels, true>(y, cb, cr, dst, scale, offset);                                \
  }                                                                                                          \
  void family##_au(const resample_plane* y, const resample_plane* cb, const resample_plane* cr,                \
                   const resample_plane* dst, const float* scale, const float* offset) {                      \
    planar_420::three_plane_body<kernels, false>(y, cb, cr, dst, scale, offset);                               \
  }                                                                                                          \
  void family##_ua(const resample_plane* y, const resample_plane* cb, const resample_plane* cr,                \
                   const resample_plane* dst, const float* scale, const float* offset) {                      \
    planar_420::three_plane_body<kernels, true>(y, cb, cr, dst, scale, offset);                                \
  }                                                                                                          \
  void family##_uu(const resample_plane* y, const resample_plane* cb, const resample_plane* cr,                \
                   const resample_plane* dst, const float* scale, const float* offset) {                      \
    planar_420::three_plane_body<kernels, false>(y, cb, cr, dst, scale, offset);                               \
  }                                                                                                          \
  void family##_dispatch(const resample_plane* y, const resample_plane* cb, const resample_plane* cr,          \
                         const resample_plane* dst, const float* scale, const float* offset) {                \
    call_alignment_variant(                                                                                  \
        planes_aligned({y, cb, cr}), resample_plane_aligned(*dst),                                           \
        [&] { family##_aa(y, cb, cr, dst, scale, offset); }, [&] { family##_au(y, cb, cr, dst, scale, offset); }, \
        [&] { family##_ua(y, cb, cr, dst, scale, offset); }, [&] { family##_uu(y, cb, cr, dst, scale, offset); }); \
  }                                                                                                          \
  void family##_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,               \
                       const uint8_t* cr, int32_t cr_stride, int32_t width, int32_t height, uint8_t* dst,      \
                       int32_t dst_stride, int32_t dst_width, int32_t dst_height, const float* scale,          \
                       const float* offset) {                                                                 \
    const resample_plane luma = source_plane(y, y_stride, width, height);                                    \
    const resample_plane cb_plane = source_plane(cb, cb_stride, width / 2, height / 2);                      \
    const resample_plane cr_plane = source_plane(cr, cr_stride, width / 2, height / 2);                      \
    const resample_plane out{dst, dst_stride, dst_width, dst_height};                                        \
    family##_dispatch(&luma, &cb_plane, &cr_plane, &out, scale, offset);                                     \
  }                                                                                                          \
  void family(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,     \
              int32_t cr_stride, int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride,               \
              int32_t dst_width, int32_t dst_height) {                                                       \
    family##_scaled(y, y_stride, cb, cb_stride, cr, cr_stride, width, height, dst, dst_stride, dst_width,      \
                    dst_height, nullptr, nullptr);                                                           \
  }

// Defines the same seven functions for a luma plane and one plane of pairs. Both macros must be
// expanded inside namespace resampler, where planar_420 resolves, and in a single source file per
// family, as the functions are not inline. The four lambdas are matched by position, aa, au, ua,
// uu: exchanging the first two would send unaligned destinations to the aligned stores. The chroma
// size is halved rounding down, so a 7 x 5 source has 3 x 2 pairs, while cbcr_stride is passed on
// unchanged.
#define ZAV_RESAMPLER_TWO_PLANE_FAMILY(family, kernels)                                                         \
  void family##_aa(const resample_plane* y, const resample_plane* cbcr, const resample_plane* dst,             \
                   const float* scale, const float* offset) {                                                 \
    planar_420::two_plane_body<kernels, true>(y, cbcr, dst, scale, offset);                                    \
  }                                                                                                          \
  void family##_au(const resample_plane* y, const resample_plane* cbcr, const resample_plane* dst,             \
                   const float* scale, const float* offset) {                                                 \
    planar_420::two_plane_body<kernels, false>(y, cbcr, dst, scale, offset);                                   \
  }                                                                                                          \
  void family##_ua(const resample_plane* y, const resample_plane* cbcr, const resample_plane* dst,             \
                   const float* scale, const float* offset) {                                                 \
    planar_420::two_plane_body<kernels, true>(y, cbcr, dst, scale, offset);                                    \
  }                                                                                                          \
  void family##_uu(const resample_plane* y, const resample_plane* cbcr, const resample_plane* dst,             \
                   const float* scale, const float* offset) {                                                 \
    planar_420::two_plane_body<kernels, false>(y, cbcr, dst, scale, offset);                                   \
  }                                                                                                          \
  void family##_dispatch(const resample_plane* y, const resample_plane* cbcr, const resample_plane* dst,       \
                         const float* scale, const float* offset) {                                           \
    call_alignment_variant(                                                                                  \
        planes_aligned({y, cbcr}), resample_plane_aligned(*dst), [&] { family##_aa(y, cbcr, dst, scale, offset); }, \
        [&] { family##_au(y, cbcr, dst, scale, offset); }, [&] { family##_ua(y, cbcr, dst, scale, offset); },  \
        [&] { family##_uu(y, cbcr, dst, scale, offset); });                                                  \
  }                                                                                                          \
  void family##_scaled(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride,           \
                       int32_t width, int32_t height, uint8_t* dst, int32_t dst_stride, int32_t dst_width,      \
                       int32_t dst_height, const float* scale, const float* offset) {                         \
    const resample_plane luma = source_plane(y, y_stride, width, height);                                    \
    const resample_plane chroma = source_plane(cbcr, cbcr_stride, width / 2, height / 2);                    \
    const resample_plane out{dst, dst_stride, dst_width, dst_height};                                        \
    family##_dispatch(&luma, &chroma, &out, scale, offset);                                                  \
  }                                                                                                          \
  void family(const uint8_t* y, int32_t y_stride, const uint8_t* cbcr, int32_t cbcr_stride, int32_t width,      \
              int32_t height, uint8_t* dst, int32_t dst_stride, int32_t dst_width, int32_t dst_height) {        \
    family##_scaled(y, y_stride, cbcr, cbcr_stride, width, height, dst, dst_stride, dst_width, dst_height,    \
                    nullptr, nullptr);                                                                       \
  }
