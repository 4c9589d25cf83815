/*
 * Public entries of the I010 conversions. Each one drops pictures with nothing to convert, gathers
 * the three source planes into one view, and hands it to the AVX2 walk or to the baseline walk
 * compiled for the alignment found. The five packed outputs share one route and differ only in the
 * packed_output value they pass; NV12 and P216 repeat the same steps because they write two
 * planes.
 */
#include "codec/fxlib/i010/i010_kernels.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/i010/i010_rows.h"

namespace fxlib {

namespace {

// A plane counts as aligned when its pointer and stride are multiples of 16;
// the source when all three planes are.
bool source_aligned(const i010_detail::source& s)
{
    // One flag speaks for all six values: a Cr stride of 1000 (1000 & 15 = 8) alone puts all three
    // planes on the unaligned variant.
    return is_aligned16_2planes_packed(s.cb, s.cb_stride, s.cr, s.cr_stride) && is_aligned16_packed(s.y, s.y_stride);
}

// The row-pair walk (and every kernel of the family) ends at once when
// height x luma stride is 0.
bool nothing_to_do(int32_t y_stride, int32_t width, int32_t height)
{
    // Only a luma stride of exactly 0 ends the call; a negative one, for a bottom-up picture, goes
    // on.
    return detail::is_empty_picture(width, height) || y_stride == 0;
}

// Common route of the packed outputs; out picks the pixel writer and plays no part in the choice
// of path beyond the name of the alignment test.
void packed(packed_output out, const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
            const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width, int32_t height)
{
    if (nothing_to_do(y_stride, width, height)) return;
    const i010_detail::source s{y, y_stride, cb, cb_stride, cr, cr_stride};
    // Decided before the alignment tests because the AVX2 walk takes no alignment flags. The set
    // is read on each call, so force_isa acts from the next conversion on.
    if (active_isa() == isa::avx2) return i010_detail::packed_avx2(out, s, dst, dst_stride, width, height);
    // The RGB outputs test with the plain names, UYVY with the packed ones; the tests are the same.
    const bool dst_aligned = out == packed_output::uyvy ? is_aligned16_packed(dst, dst_stride)
                                                        : is_aligned16(dst, dst_stride);
    // sa and da carry their values in their types, which lets them become template arguments of
    // sse_path.
    with_alignment(source_aligned(s), dst_aligned, [&](auto sa, auto da) {
        i010_packed<sse_path<decltype(sa)::value, decltype(da)::value>>(out, s, dst, dst_stride, width, height);
    });
}

}  // namespace

void i010_to_uyvy(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width, int32_t height)
{
    packed(packed_output::uyvy, y, y_stride, cb, cb_stride, cr, cr_stride, dst, dst_stride, width, height);
}

// With neutral chroma (512 >> 2 = 128, so u = v = 0) a luma of 940 gives 235, then 74 x 235 - 1192
// = 16198, and >> 6 makes 253 in all three colours.
void i010_to_bgra_bt2020(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                         const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                         int32_t height)
{
    packed(packed_output::bgra_bt2020, y, y_stride, cb, cb_stride, cr, cr_stride, dst, dst_stride, width, height);
}

void i010_to_rgba_bt2020(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                         const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                         int32_t height)
{
    packed(packed_output::rgba_bt2020, y, y_stride, cb, cb_stride, cr, cr_stride, dst, dst_stride, width, height);
}

// Differs from BT.2020 in the chroma factors only: for Y 502 and Cr 672 (y = 8058, v = 40) red is
// 197 here and 192 there.
void i010_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                        const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                        int32_t height)
{
    packed(packed_output::bgra_bt709, y, y_stride, cb, cb_stride, cr, cr_stride, dst, dst_stride, width, height);
}

void i010_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride,
                        const uint8_t* cr, int32_t cr_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                        int32_t height)
{
    packed(packed_output::rgba_bt709, y, y_stride, cb, cb_stride, cr, cr_stride, dst, dst_stride, width, height);
}

void i010_to_nv12(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* dst_y, uint8_t* dst_c, int32_t dst_stride, int32_t width,
                  int32_t height)
{
    // Past this test a height of 5 writes luma rows 0 to 4 and chroma rows 0 and 1; a height of 1
    // writes luma only.
    if (nothing_to_do(y_stride, width, height)) return;
    const i010_detail::source s{y, y_stride, cb, cb_stride, cr, cr_stride};
    if (active_isa() == isa::avx2) return i010_detail::nv12_avx2(s, dst_y, dst_c, dst_stride, width, height);
    // Both planes share dst_stride and one flag, so an unaligned dst_c makes the luma stores
    // unaligned too.
    with_alignment(source_aligned(s), is_aligned16_2planes_packed(dst_y, dst_stride, dst_c, dst_stride),
                   [&](auto sa, auto da) {
                       i010_nv12<sse_path<decltype(sa)::value, decltype(da)::value>>(s, dst_y, dst_c, dst_stride,
                                                                                     width, height);
                   });
}

// Each sample takes two bytes, so both strides must span 2 x width bytes. With a height of 5,
// chroma source row 0 fills rows 0 and 1, row 1 fills rows 2 and 3, and row 1 is used again for
// row 4.
void i010_to_p216(const uint8_t* y, int32_t y_stride, const uint8_t* cb, int32_t cb_stride, const uint8_t* cr,
                  int32_t cr_stride, uint8_t* dst_y, int32_t dst_y_stride, uint8_t* dst_c, int32_t dst_c_stride,
                  int32_t width, int32_t height)
{
    if (nothing_to_do(y_stride, width, height)) return;
    const i010_detail::source s{y, y_stride, cb, cb_stride, cr, cr_stride};
    if (active_isa() == isa::avx2)
        return i010_detail::p216_avx2(s, dst_y, dst_y_stride, dst_c, dst_c_stride, width, height);
    with_alignment(source_aligned(s), is_aligned16_2planes_packed(dst_y, dst_y_stride, dst_c, dst_c_stride),
                   [&](auto sa, auto da) {
                       i010_p216<sse_path<decltype(sa)::value, decltype(da)::value>>(
                           s, dst_y, dst_y_stride, dst_c, dst_c_stride, width, height);
                   });
}

}  // namespace fxlib
