/*
 * Applies the UYVY row kernels to whole pictures described by pointers, byte strides and a size.
 * Each public entry only names constant sets of four kernels; uyvy_entry or uyva_entry picks one
 * by alignment, then calls it once for a gapless picture or once per row. For alpha pictures the
 * caller's result pointer decides between the sets with and without the opacity test, and the row
 * results are combined into it. The sets are constant, so calls share no mutable state.
 */
#include "codec/fxlib/rgb_to_yuv/rgb_to_uyvy_entries.h"

#include "codec/fxlib/frame/alignment.h"
#include "codec/fxlib/frame/empty_picture.h"
#include "codec/fxlib/rgb_to_yuv/rgb_to_uyvy.h"

#include <limits>
#include <type_traits>

namespace fxlib {

namespace {

using uyvy_fn = void (*)(const uint8_t*, uint8_t*, int32_t);
using uyva_fn = bool (*)(const uint8_t*, uint8_t*, uint8_t*, int32_t);

struct uyvy_set {
    // The first letter stands for the source, the second for the destination, a being aligned. All
    // four share one type, so braces filled in another order would compile and send unaligned data
    // to an aligned kernel.
    uyvy_fn aa, au, ua, uu;
};
struct uyva_set {
    uyva_fn aa, au, ua, uu;
};

template <class Set>
auto pick(const Set& k, variant v)
{
    switch (v) {
    case variant::aa: return k.aa;
    case variant::au: return k.au;
    case variant::ua: return k.ua;
    case variant::uu: break;
    }
    // Reached for uu by way of the break, and for any value outside the four, so the fallback is
    // the kernel without alignment needs.
    return k.uu;
}

// The red-first kernels without test return nothing; the entry ignores the
// result of a kernel without test anyway.
template <auto F>
bool as_test(const uint8_t* s, uint8_t* d, uint8_t* a, int32_t n)
{
    // decltype inspects the call without making it. Void kernels get a constant true, which gives
    // every wrapper the uyva_fn signature a uyva_set needs.
    if constexpr (std::is_void_v<decltype(F(s, d, a, n))>) {
        F(s, d, a, n);
        return true;
    } else {
        return F(s, d, a, n);
    }
}

#define FXLIB_SET_OF(NAME) {NAME##_aa, NAME##_au, NAME##_ua, NAME##_uu}
#define FXLIB_TEST_SET_OF(NAME) {as_test<NAME##_aa>, as_test<NAME##_au>, as_test<NAME##_ua>, as_test<NAME##_uu>}

constexpr int32_t max_run = std::numeric_limits<int32_t>::max();

void uyvy_entry(const uyvy_set& k, const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t width, int32_t height)
{
    if (detail::is_empty_picture(width, height)) return;
    const uyvy_fn f = pick(k, pick_variant(is_aligned16(src, src_stride), is_aligned16(dst, dst_stride)));
    const int64_t pixels = int64_t(width) * height;
    // Width 3, height 2 and strides 12 and 6 give one run of 6 pixels, whose middle pair spans
    // both rows. With padded strides the third pixel of each row stays unconverted instead.
    if (height == 1 || (src_stride == int64_t(width) * 4 && dst_stride == int64_t(width) * 2 && pixels <= max_run)) {
        f(src, dst, int32_t(pixels));
        return;
    }
    // For the premultiply kernels the split can show: 12 by 2 pixels as one run are three blocks,
    // while here each row ends with 4 pixels in the pair form.
    for (int32_t r = 0; r < height; ++r) f(src + int64_t(r) * src_stride, dst + int64_t(r) * dst_stride, width);
}

void uyva_entry(const uyva_set& plain, const uyva_set& tested, const uint8_t* src, int32_t src_stride, uint8_t* uyvy,
                int32_t uyvy_stride, uint8_t* alpha, int32_t alpha_stride, int32_t width, int32_t height,
                bool* opaque)
{
    if (detail::is_empty_picture(width, height)) {
        if (opaque) *opaque = true;
        return;
    }
    // The destination counts as aligned only with both planes aligned, so an unaligned alpha plane
    // alone selects the unaligned UYVY stores.
    const variant v =
        pick_variant(is_aligned16(src, src_stride), is_aligned16_2planes(uyvy, uyvy_stride, alpha, alpha_stride));
    const uyva_fn f = pick(opaque ? tested : plain, v);
    const int64_t pixels = int64_t(width) * height;
    if (height == 1 || (src_stride == int64_t(width) * 4 && uyvy_stride == int64_t(width) * 2 &&
                        alpha_stride == width && pixels <= max_run)) {
        const bool all = f(src, uyvy, alpha, int32_t(pixels));
        // A run too short for a pair converts nothing and so holds nothing
        // that is not opaque; the kernel's false only says it converted nothing.
        if (opaque) *opaque = pixels < 2 || all;
        return;
    }
    bool all = true;
    // The call stands to the left of && so that every row is converted. The other way round, the
    // first row that is not opaque would stop the conversion of the rows after it.
    for (int32_t r = 0; r < height; ++r)
        all = f(src + int64_t(r) * src_stride, uyvy + int64_t(r) * uyvy_stride, alpha + int64_t(r) * alpha_stride,
                width) && all;
    // Below width 2 each row returned false without converting anything, so that result is
    // overridden.
    if (opaque) *opaque = width < 2 || all;
}

const uyvy_set bgra_709 = FXLIB_SET_OF(bgra_to_uyvy_bt709);
const uyvy_set bgra_601 = FXLIB_SET_OF(bgra_to_uyvy_bt601);
const uyvy_set rgba_709 = FXLIB_SET_OF(rgba_to_uyvy_bt709);
const uyvy_set rgba_601 = FXLIB_SET_OF(rgba_to_uyvy_bt601);
const uyvy_set bgra_over_black = FXLIB_SET_OF(bgra_to_uyvy_premultiply_bt709);
const uyvy_set rgba_over_black = FXLIB_SET_OF(rgba_to_uyvy_premultiply_bt709);

// The red-first kernels return void and need as_test to fit the set; the blue-first ones pass
// through it with their own result. The tested sets below hold bool kernels and take them
// directly.
const uyva_set bgra_alpha_709 = FXLIB_TEST_SET_OF(bgra_to_uyva_bt709);
const uyva_set bgra_alpha_601 = FXLIB_TEST_SET_OF(bgra_to_uyva_bt601);
const uyva_set rgba_alpha_709 = FXLIB_TEST_SET_OF(rgba_to_uyva_bt709);
const uyva_set rgba_alpha_601 = FXLIB_TEST_SET_OF(rgba_to_uyva_bt601);
const uyva_set bgra_tested_709 = FXLIB_SET_OF(bgra_to_uyva_opaque_test_bt709);
const uyva_set bgra_tested_601 = FXLIB_SET_OF(bgra_to_uyva_opaque_test_bt601);
const uyva_set rgba_tested_709 = FXLIB_SET_OF(rgba_to_uyva_opaque_test_bt709);
const uyva_set rgba_tested_601 = FXLIB_SET_OF(rgba_to_uyva_opaque_test_bt601);

#undef FXLIB_SET_OF
#undef FXLIB_TEST_SET_OF

}  // namespace

#define FXLIB_UYVY_ENTRY(NAME, SET)                                                               \
    void NAME(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, int32_t w, int32_t h)         \
    {                                                                                             \
        uyvy_entry(SET, s, ss, d, ds, w, h);                                                      \
    }
#define FXLIB_UYVA_ENTRY(NAME, PLAIN, TESTED)                                                                    \
    void NAME(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint8_t* a, int32_t as, int32_t w, int32_t h, \
              bool* opaque)                                                                                      \
    {                                                                                                            \
        uyva_entry(PLAIN, TESTED, s, ss, d, ds, a, as, w, h, opaque);                                            \
    }

// Several names can share a set, as the alias entries do, so a change to a set reaches each name
// built on it.
FXLIB_UYVY_ENTRY(bgra_to_uyvy_bt709, bgra_709)
FXLIB_UYVY_ENTRY(bgra_to_uyvy_bt601, bgra_601)
FXLIB_UYVY_ENTRY(rgba_to_uyvy_bt709, rgba_709)
FXLIB_UYVY_ENTRY(rgba_to_uyvy_bt601, rgba_601)
FXLIB_UYVY_ENTRY(bgra_to_uyvy_over_black_bt709, bgra_over_black)
FXLIB_UYVY_ENTRY(rgba_to_uyvy_over_black_bt709, rgba_over_black)

FXLIB_UYVA_ENTRY(bgra_to_uyva_bt709, bgra_alpha_709, bgra_tested_709)
FXLIB_UYVA_ENTRY(bgra_to_uyva_bt709_alias, bgra_alpha_709, bgra_tested_709)
FXLIB_UYVA_ENTRY(bgra_to_uyva_bt601, bgra_alpha_601, bgra_tested_601)
FXLIB_UYVA_ENTRY(rgba_to_uyva_bt709, rgba_alpha_709, rgba_tested_709)
FXLIB_UYVA_ENTRY(rgba_to_uyva_bt709_alias, rgba_alpha_709, rgba_tested_709)
FXLIB_UYVA_ENTRY(rgba_to_uyva_bt601, rgba_alpha_601, rgba_tested_601)

}  // namespace fxlib
