/*
 * Converts UYVY pictures to packed 24-bit BGR in BT.601 or BT.709. The selector calls a picture
 * entry, which passes its baseline and AVX2 row tables to bgr24_picture. That picks one row
 * function by instruction set and alignment, then runs it once over a contiguous picture or once
 * per row. The baseline rows are all bgr24_row, which combines the vector steps and the scalar
 * pairs of uyvy_bgr24_row.h.
 */
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_bgr24.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/frame/vector_access.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_bgr24_paths.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_bgr24_row.h"

#include <limits>

namespace fxlib {

namespace {

using namespace bgr24_detail;

// Takes 16 pixels a step, then at most one step of 8, then pairs: 30 pixels go as 16 + 8 + 3
// pairs. All three give the same bytes, so the split does not show in the output.
template <const matrix& M, bool source_aligned>
void bgr24_row(const uint8_t* src, uint8_t* dst, int32_t count)
{
    if (count < 2) return;
    const ptrdiff_t n = count;
    ptrdiff_t i = 0;
    if (n >= 8) {
        // Built only when a vector step will run; shorter runs go straight to the pairs.
        const step_constants<lanes128> c = make_constants<lanes128, M>();
        for (; n - i >= 16; i += 16) {
            __m128i o0, o1, o2;
            step16<lanes128, M>(c, simd::load<source_aligned>(src + 2 * i),
                                simd::load<source_aligned>(src + 2 * i + 16), o0, o1, o2);
            store48(dst + 3 * i, o0, o1, o2);
        }
        // An if is enough, as fewer than 16 pixels remain after the loop.
        if (n - i >= 8) {
            __m128i out0, out1;
            step8<M>(c, simd::load<source_aligned>(src + 2 * i), out0, out1);
            store24(dst + 3 * i, out0, out1);
            i += 8;
        }
    }
    // The halving drops an odd last pixel, whose output bytes stay as they were.
    pairs<M>(src + 2 * i, dst + 3 * i, (n - i) / 2);
}

using row_fn = void (*)(const uint8_t*, uint8_t*, int32_t);

void bgr24_picture(const row_fn (&rows)[4], const row_fn (&wide)[4], const uint8_t* src, int32_t src_stride,
                   uint8_t* dst, int32_t dst_stride, int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    // One index serves both tables, so they must share the _aa, _au, _ua, _uu order.
    const int v = int(pick_variant(is_aligned16(src, src_stride), is_aligned16(dst, dst_stride)));
    const row_fn f = active_isa() == isa::avx2 ? wide[v] : rows[v];
    // Taken in 64 bits because 65536 x 32768 is already 2^31, one more than the int32_t count of a
    // row function holds; such a picture goes row by row.
    const int64_t pixels = int64_t(width) * height;
    if (height == 1 || (src_stride == int64_t(width) * 2 && dst_stride == int64_t(width) * 3 &&
                        pixels <= std::numeric_limits<int32_t>::max())) {
        f(src, dst, int32_t(pixels));
        return;
    }
    // The offsets are widened before the multiply, so a large row times stride cannot overflow.
    for (int32_t r = 0; r < height; ++r) f(src + int64_t(r) * src_stride, dst + int64_t(r) * dst_stride, width);
}

const row_fn rows601[4] = {uyvy_to_bgr24_bt601_aa, uyvy_to_bgr24_bt601_au, uyvy_to_bgr24_bt601_ua,
                           uyvy_to_bgr24_bt601_uu};
const row_fn rows709[4] = {uyvy_to_bgr24_bt709_aa, uyvy_to_bgr24_bt709_au, uyvy_to_bgr24_bt709_ua,
                           uyvy_to_bgr24_bt709_uu};

}  // namespace

// The _aa and _au rows share one body, as do _ua and _uu: store48 and store24 always store
// unaligned, so only the source letter matters.
void uyvy_to_bgr24_bt601_aa(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<bt601, true>(s, d, n); }
void uyvy_to_bgr24_bt601_au(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<bt601, true>(s, d, n); }
void uyvy_to_bgr24_bt601_ua(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<bt601, false>(s, d, n); }
void uyvy_to_bgr24_bt601_uu(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<bt601, false>(s, d, n); }
void uyvy_to_bgr24_bt709_aa(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<bt709, true>(s, d, n); }
void uyvy_to_bgr24_bt709_au(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<bt709, true>(s, d, n); }
void uyvy_to_bgr24_bt709_ua(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<bt709, false>(s, d, n); }
void uyvy_to_bgr24_bt709_uu(const uint8_t* s, uint8_t* d, int32_t n) { bgr24_row<bt709, false>(s, d, n); }

void uyvy_to_bgr24_bt601(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    bgr24_picture(rows601, bgr24_detail::rows601_avx2, s, ss, d, ds, w, h);
}

void uyvy_to_bgr24_bt709(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)
{
    bgr24_picture(rows709, bgr24_detail::rows709_avx2, s, ss, d, ds, w, h);
}

void uyvy_to_bgr24(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h, int32_t matrix)
{
    // Only 601 selects BT.601; any other value gets BT.709.
    if (matrix == 601) uyvy_to_bgr24_bt601(s, ss, d, ds, w, h);
    else uyvy_to_bgr24_bt709(s, ss, d, ds, w, h);
}

}  // namespace fxlib
