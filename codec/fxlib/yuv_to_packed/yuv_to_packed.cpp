/*
 * Converts planar 4:2:0 and 4:2:2 pictures to UYVY or YUVA by choosing a code path and leaving the
 * byte moves to shared row code. Each entry drops empty pictures, reduces the alignment of source
 * and destination to one flag apiece and asks for the active instruction set. With AVX2 it hands
 * everything over and returns; otherwise the flags become template arguments of the baseline
 * kernel, which is passed to the picture walk for 4:2:0 or 4:2:2. No state is kept here between
 * calls.
 */
#include "codec/fxlib/yuv_to_packed/yuv_to_packed.h"

#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/yuv_to_packed/packed_422_rows.h"
#include "codec/fxlib/yuv_to_packed/yuv_to_packed_avx2.h"

namespace fxlib {

namespace {

using packed_rows::uyvy;
using packed_rows::yuva;

// The baseline path: 128-bit steps from the first sample.
template <class W, bool sa, bool da>
struct kernel {
    // The rows in one call share a single pair of chroma rows, so y and d are arrays of row
    // pointers while cb and cr are plain pointers. m counts chroma samples, that is pixel pairs,
    // not pixels.
    template <int rows>
    static void run(const uint8_t* const* y, const uint8_t* cb, const uint8_t* cr, uint8_t* const* d, ptrdiff_t m)
    {
        // Starts at sample 0 because no wider step ran before it; the AVX2 kernel calls the same
        // function with the sample it has reached.
        packed_rows::run_from<W, rows, sa, da>(y, cb, cr, d, 0, m);
    }
};

}  // namespace

void i420_to_uyvy(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cb,
                  int32_t source_cb_stride, const uint8_t* source_cr, int32_t source_cr_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    // Looks at the size only; a luma stride of 0 gets past this test and travels on with the other
    // arguments.
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = packed_rows::sources_aligned(source_y, source_y_stride, source_cb, source_cb_stride, source_cr,
                                                 source_cr_stride);
    const bool da = is_aligned16_packed(destination, destination_stride);
    if (active_isa() == isa::avx2) {
        avx2::i420_to_uyvy(source_y, source_y_stride, source_cb, source_cb_stride, source_cr, source_cr_stride,
                           destination, destination_stride, width, height, sa, da);
        return;
    }
    // Turns the two run-time flags into compile-time ones: sa true and da false run kernel<uyvy,
    // true, false>.
    simd::with_variant(sa, da, [&]<bool a, bool b>() {
        packed_rows::picture_420<kernel<uyvy, a, b>>(source_y, source_y_stride, source_cb, source_cb_stride,
                                                     source_cr, source_cr_stride, destination, destination_stride,
                                                     width, height);
    });
}

void i420_to_yuva(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cb,
                  int32_t source_cb_stride, const uint8_t* source_cr, int32_t source_cr_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    // One flag speaks for all three planes, so a single misaligned plane selects the unaligned
    // source variant for the whole picture.
    const bool sa = is_aligned16_2planes(source_cb, source_cb_stride, source_cr, source_cr_stride) &&
                    is_aligned16_packed(source_y, source_y_stride);
    const bool da = is_aligned16(destination, destination_stride);
    if (active_isa() == isa::avx2) {
        avx2::i420_to_yuva(source_y, source_y_stride, source_cb, source_cb_stride, source_cr, source_cr_stride,
                           destination, destination_stride, width, height, sa, da);
        return;
    }
    simd::with_variant(sa, da, [&]<bool a, bool b>() {
        packed_rows::picture_420<kernel<yuva, a, b>>(source_y, source_y_stride, source_cb, source_cb_stride,
                                                     source_cr, source_cr_stride, destination, destination_stride,
                                                     width, height);
    });
}

void i422_to_uyvy(const uint8_t* source_y, int32_t source_y_stride, const uint8_t* source_cb,
                  int32_t source_cb_stride, const uint8_t* source_cr, int32_t source_cr_stride,
                  uint8_t* destination, int32_t destination_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const bool sa = packed_rows::sources_aligned(source_y, source_y_stride, source_cb, source_cb_stride, source_cr,
                                                 source_cr_stride);
    const bool da = is_aligned16_packed(destination, destination_stride);
    if (active_isa() == isa::avx2) {
        avx2::i422_to_uyvy(source_y, source_y_stride, source_cb, source_cb_stride, source_cr, source_cr_stride,
                           destination, destination_stride, width, height, sa, da);
        return;
    }
    // Same kernel as i420_to_uyvy; only the walk differs, since here each row has its own chroma
    // row.
    simd::with_variant(sa, da, [&]<bool a, bool b>() {
        packed_rows::picture_422<kernel<uyvy, a, b>>(source_y, source_y_stride, source_cb, source_cb_stride,
                                                     source_cr, source_cr_stride, destination, destination_stride,
                                                     width, height);
    });
}

}  // namespace fxlib
