/*
 * Defines the named row kernels as thin wrappers: each one forwards to the single template row and
 * does no pixel work itself. The name's parts become template arguments, which fix the chroma
 * layout, the store form, the output order and the colour matrix at compile time, while lines,
 * weights and width stay run-time arguments. Two macro families write the bodies, one for UYVY
 * without a matrix and one for BGRA and RGBA with bt601 or bt709. Each family is expanded once for
 * aligned and once for unaligned stores, which gives 8 UYVY and 32 RGB functions.
 */
#include "app/resampler/yuv_row_kernels.h"

#include "app/resampler/yuv_row_kernel.h"

namespace resampler {
namespace {

using yuv_rows::chroma_layout;
using yuv_rows::output_format;
using yuv_rows::row;
using yuv_rows::row_lines;

// The macros below reach these two constants by pasting the store argument onto _store, so aligned
// becomes aligned_store. A search for the constants' full names finds no use, yet renaming either
// one breaks the expansions. True selects the form that needs the destination row on a 16-byte
// boundary.
constexpr bool aligned_store = true;
constexpr bool unaligned_store = false;

}  // namespace

#define ZAV_RESAMPLER_UYVY_KERNELS(store)                                                                      \
  void pack_planes_to_uyvy_##store(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* dst,    \
                                   int32_t width) {                                                          \
    row<chroma_layout::planar, store##_store, output_format::uyvy, yuv_rows::no_matrix>(                       \
        row_lines{luma, luma, cb, cb, cr, cr}, dst, 0, 0, width);                                             \
  }                                                                                                          \
  void blend_planes_to_uyvy_##store(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* cb0,            \
                                    const uint8_t* cb1, const uint8_t* cr0, const uint8_t* cr1, uint8_t* dst,  \
                                    int32_t luma_weight, int32_t chroma_weight, int32_t width) {              \
    row<chroma_layout::planar, store##_store, output_format::uyvy, yuv_rows::no_matrix>(                       \
        row_lines{luma0, luma1, cb0, cb1, cr0, cr1}, dst, luma_weight, chroma_weight, width);                 \
  }                                                                                                          \
  void pack_rows_to_uyvy_##store(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int32_t width) {    \
    row<chroma_layout::interleaved, store##_store, output_format::uyvy, yuv_rows::no_matrix>(                  \
        row_lines{luma, luma, chroma, chroma, nullptr, nullptr}, dst, 0, 0, width);                           \
  }                                                                                                          \
  void blend_rows_to_uyvy_##store(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* chroma0,          \
                                  const uint8_t* chroma1, uint8_t* dst, int32_t luma_weight,                  \
                                  int32_t chroma_weight, int32_t width) {                                     \
    row<chroma_layout::interleaved, store##_store, output_format::uyvy, yuv_rows::no_matrix>(                  \
        row_lines{luma0, luma1, chroma0, chroma1, nullptr, nullptr}, dst, luma_weight, chroma_weight, width); \
  }
// The header undefines its own macros of these names, which lets them be defined again here with
// bodies. Both sides must produce the same names and parameter lists, or a declared kernel is left
// without a definition at link time. The header passes bgra_bt601 as one token while the RGB macro
// here takes bgra and bt601 apart, because each selects its own template argument; both spell
// convert_planes_to_bgra_bt601_aligned.
ZAV_RESAMPLER_UYVY_KERNELS(aligned)
ZAV_RESAMPLER_UYVY_KERNELS(unaligned)
#undef ZAV_RESAMPLER_UYVY_KERNELS

#define ZAV_RESAMPLER_RGB_KERNELS_OF(order, matrix, store)                                                    \
  void convert_planes_to_##order##_##matrix##_##store(const uint8_t* luma, const uint8_t* cb,                  \
                                                       const uint8_t* cr, uint8_t* dst, int32_t width) {       \
    row<chroma_layout::planar, store##_store, output_format::order, yuv_rows::matrix>(                         \
        row_lines{luma, luma, cb, cb, cr, cr}, dst, 0, 0, width);                                             \
  }                                                                                                          \
  void blend_planes_to_##order##_##matrix##_##store(const uint8_t* luma0, const uint8_t* luma1,                \
                                                     const uint8_t* cb0, const uint8_t* cb1, const uint8_t* cr0, \
                                                     const uint8_t* cr1, uint8_t* dst, int32_t luma_weight,   \
                                                     int32_t chroma_weight, int32_t width) {                  \
    row<chroma_layout::planar, store##_store, output_format::order, yuv_rows::matrix>(                         \
        row_lines{luma0, luma1, cb0, cb1, cr0, cr1}, dst, luma_weight, chroma_weight, width);                 \
  }                                                                                                          \
  void convert_row_to_##order##_##matrix##_##store(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst,   \
                                                    int32_t width) {                                          \
    row<chroma_layout::interleaved, store##_store, output_format::order, yuv_rows::matrix>(                    \
        row_lines{luma, luma, chroma, chroma, nullptr, nullptr}, dst, 0, 0, width);                           \
  }                                                                                                          \
  void blend_rows_to_##order##_##matrix##_##store(const uint8_t* luma0, const uint8_t* luma1,                  \
                                                   const uint8_t* chroma0, const uint8_t* chroma1, uint8_t* dst, \
                                                   int32_t luma_weight, int32_t chroma_weight, int32_t width) { \
    row<chroma_layout::interleaved, store##_store, output_format::order, yuv_rows::matrix>(                    \
        row_lines{luma0, luma1, chroma0, chroma1, nullptr, nullptr}, dst, luma_weight, chroma_weight, width); \
  }
#define ZAV_RESAMPLER_RGB_KERNELS(store)            \
  ZAV_RESAMPLER_RGB_KERNELS_OF(bgra, bt601, store)  \
  ZAV_RESAMPLER_RGB_KERNELS_OF(bgra, bt709, store)  \
  ZAV_RESAMPLER_RGB_KERNELS_OF(rgba, bt601, store)  \
  ZAV_RESAMPLER_RGB_KERNELS_OF(rgba, bt709, store)
ZAV_RESAMPLER_RGB_KERNELS(aligned)
ZAV_RESAMPLER_RGB_KERNELS(unaligned)
#undef ZAV_RESAMPLER_RGB_KERNELS
#undef ZAV_RESAMPLER_RGB_KERNELS_OF

}  // namespace resampler
