/*
 * Converts P016 pictures to UYVY, to BGRA or RGBA with the BT.2020 or BT.709 matrix, to NV12 and
 * to P216. The packed outputs share one helper, NV12 runs a plane helper separately for luma and
 * chroma, and P216 dispatches on its own. Each route drops empty pictures first, then uses the
 * AVX2 function when that set is active and an SSE template otherwise.
 */
#include "codec/fxlib/p016/p016_kernels.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/p016/p016_rows.h"

namespace fxlib {

namespace {

// The output format stays a run-time value passed down to the row code, while on the SSE path the
// alignments become template arguments.
void packed(packed_output out, const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride,
            uint8_t* dst, int32_t dst_stride, int32_t width, int32_t height)
{
    // The row-pair walk ends at once when height x luma stride is 0.
    if (detail::is_empty_picture(width, height) || y_stride == 0) return;
    const p016_detail::source s{y, y_stride, c, c_stride};
    // Returns ahead of the alignment tests, whose results only the SSE path uses.
    if (active_isa() == isa::avx2) return p016_detail::packed_avx2(out, s, dst, dst_stride, width, height);
    // UYVY tests with the packed names, RGB with the plain ones; the tests are the same.
    const bool uyvy = out == packed_output::uyvy;
    const bool src_aligned = uyvy ? is_aligned16_2planes_packed(c, c_stride, y, y_stride)
                                  : is_aligned16_2planes(c, c_stride, y, y_stride);
    const bool dst_aligned = uyvy ? is_aligned16_packed(dst, dst_stride) : is_aligned16(dst, dst_stride);
    // The flags arrive as the types of sa and da, so their values can be template arguments: an
    // aligned source with an unaligned destination runs sse_path<true, false>.
    with_alignment(src_aligned, dst_aligned, [&](auto sa, auto da) {
        p016_packed<sse_path<decltype(sa)::value, decltype(da)::value>>(out, s, dst, dst_stride, width, height);
    });
}

// One plane of NV12: each plane picks its own loop copy by its own source and
// destination alignment.
void high_byte_plane(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t words,
                     int32_t rows)
{
    if (active_isa() == isa::avx2) return p016_detail::high_bytes_avx2(src, src_stride, dst, dst_stride, words, rows);
    with_alignment(is_aligned16_packed(src, src_stride), is_aligned16_packed(dst, dst_stride), [&](auto sa, auto da) {
        p016_high_byte_rows<sse_path<decltype(sa)::value, decltype(da)::value>>(src, src_stride, dst, dst_stride,
                                                                                words, rows);
    });
}

}  // namespace

void p016_to_uyvy(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                  int32_t dst_stride, int32_t width, int32_t height)
{
    packed(packed_output::uyvy, y, y_stride, c, c_stride, dst, dst_stride, width, height);
}

void p016_to_bgra_bt2020(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                         int32_t dst_stride, int32_t width, int32_t height)
{
    packed(packed_output::bgra_bt2020, y, y_stride, c, c_stride, dst, dst_stride, width, height);
}

void p016_to_rgba_bt2020(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                         int32_t dst_stride, int32_t width, int32_t height)
{
    packed(packed_output::rgba_bt2020, y, y_stride, c, c_stride, dst, dst_stride, width, height);
}

void p016_to_bgra_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                        int32_t dst_stride, int32_t width, int32_t height)
{
    packed(packed_output::bgra_bt709, y, y_stride, c, c_stride, dst, dst_stride, width, height);
}

void p016_to_rgba_bt709(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst,
                        int32_t dst_stride, int32_t width, int32_t height)
{
    packed(packed_output::rgba_bt709, y, y_stride, c, c_stride, dst, dst_stride, width, height);
}

// Both destination planes share dst_stride, whereas the source planes have a stride each.
void p016_to_nv12(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst_y,
                  uint8_t* dst_c, int32_t dst_stride, int32_t width, int32_t height)
{
    // Has to come first, because high_byte_plane does not check its sizes.
    if (detail::is_empty_picture(width, height)) return;
    // Each plane is skipped on its own when height x its stride (halved for
    // chroma) is 0; the chroma loop counts its height/2 rows.
    if (y_stride != 0) high_byte_plane(y, y_stride, dst_y, dst_stride, width, height);
    // The product is widened to 64 bits since 60000 rows of 40000 bytes already exceed int32_t. A
    // height of 1 can pass this test, but then asks for 0 rows. The word count is width again,
    // because width / 2 pairs hold two samples each.
    if (int64_t(height) * c_stride / 2 != 0) high_byte_plane(c, c_stride, dst_c, dst_stride, width, height / 2);
}

void p016_to_p216(const uint8_t* y, int32_t y_stride, const uint8_t* c, int32_t c_stride, uint8_t* dst_y,
                  int32_t dst_y_stride, uint8_t* dst_c, int32_t dst_c_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const p016_detail::source s{y, y_stride, c, c_stride};
    if (active_isa() == isa::avx2) return p016_detail::p216_avx2(s, dst_y, dst_y_stride, dst_c, dst_c_stride, width, height);
    // There is a single SSE path here, with no alignment tests, unlike the packed and NV12
    // conversions.
    p016_p216<sse_copy>(s, dst_y, dst_y_stride, dst_c, dst_c_stride, width, height);
}

}  // namespace fxlib
