/*
 * Turns UYVY pictures into 4-byte pixels by running one row template in sixteen forms: two
 * matrices, two channel orders and four alignment cases. A call with a matrix argument goes to the
 * entry for that matrix, which passes its table of four kernels to convert. That picks one kernel
 * for the whole picture and lets the pair walk call it on runs of pixels. The X-format entries
 * have no kernels or tables and end in the BGRA and RGBA ones.
 */
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgb.h"

#include "codec/fxlib/uyvy_to_rgb/pair_entry_walk.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_rgb_row.h"

namespace fxlib {
namespace {

using row_fn = void (*)(const uint8_t*, uint8_t*, int32_t);

// The four alignment variants of one entry, in the order of fxlib::variant.
struct row_set {
    // Indexed by the integer value of the variant, so a kernel listed out of place would be run on
    // pointers of another alignment.
    row_fn kernels[4];
};

// Shared by the four matrix-specific entries, which differ just in the table they pass. It tests
// neither size nor stride itself: empty pictures and the choice between one run and single rows
// are left to walk_pairs.
void convert(const row_set& set, const uint8_t* picture, int32_t picture_stride, uint8_t* output,
             int32_t output_stride, int32_t width, int32_t height)
{
    // The walk takes lists of source planes. UYVY is a single packed plane, so each list has one
    // element.
    const uint8_t* const sources[1] = {picture};
    const int32_t strides[1] = {picture_stride};
    // UYVY spends 4 bytes on 2 pixels, hence 2 per pixel; the output takes 4. A width of 1920
    // without padding therefore means strides of 3840 and 7680.
    const int32_t pixel_bytes[1] = {2};
    const detail::pair_picture p{sources, strides, pixel_bytes, 1, output, output_stride, 4, width, height};
    // Chosen once, from the full description with its strides, because the same kernel then serves
    // every run of the walk.
    const row_fn kernel = set.kernels[int(detail::variant_of(p))];
    detail::walk_pairs(p, [kernel](const uint8_t* const* row, uint8_t* out, int32_t count) {
        kernel(row[0], out, count);
    });
}

// Fixes what the sixteen kernels have in common: the third template argument is false and the
// second pointer is null, since there is no other source plane to pass. SA speaks for the picture
// and DA for the output.
template <rgb_matrix M, rgb_order O, bool SA, bool DA>
void row(const uint8_t* picture, uint8_t* output, int32_t count)
{
    uyvy_rgb_row<M, O, false, SA, DA>(picture, nullptr, output, count);
}

constexpr auto bt709 = rgb_matrix::bt709;
constexpr auto bt601 = rgb_matrix::bt601;
constexpr auto bgra = rgb_order::bgra;
constexpr auto rgba = rgb_order::rgba;

}  // namespace

// In the suffix the first letter stands for the picture and the second for the output, so _au
// passes true, false. Code that calls a kernel directly has to pick the suffix that fits its
// pointers; convert does this for whole pictures.
void uyvy_to_bgra_bt709_aa(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt709, bgra, true, true>(p, o, n);
}
void uyvy_to_bgra_bt709_au(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt709, bgra, true, false>(p, o, n);
}
void uyvy_to_bgra_bt709_ua(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt709, bgra, false, true>(p, o, n);
}
void uyvy_to_bgra_bt709_uu(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt709, bgra, false, false>(p, o, n);
}
void uyvy_to_bgra_bt601_aa(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt601, bgra, true, true>(p, o, n);
}
void uyvy_to_bgra_bt601_au(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt601, bgra, true, false>(p, o, n);
}
void uyvy_to_bgra_bt601_ua(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt601, bgra, false, true>(p, o, n);
}
void uyvy_to_bgra_bt601_uu(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt601, bgra, false, false>(p, o, n);
}
// The RGBA kernels change the order argument and nothing else, so a change to the arithmetic
// belongs in the shared row template.
void uyvy_to_rgba_bt709_aa(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt709, rgba, true, true>(p, o, n);
}
void uyvy_to_rgba_bt709_au(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt709, rgba, true, false>(p, o, n);
}
void uyvy_to_rgba_bt709_ua(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt709, rgba, false, true>(p, o, n);
}
void uyvy_to_rgba_bt709_uu(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt709, rgba, false, false>(p, o, n);
}
void uyvy_to_rgba_bt601_aa(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt601, rgba, true, true>(p, o, n);
}
void uyvy_to_rgba_bt601_au(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt601, rgba, true, false>(p, o, n);
}
void uyvy_to_rgba_bt601_ua(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt601, rgba, false, true>(p, o, n);
}
void uyvy_to_rgba_bt601_uu(const uint8_t* p, uint8_t* o, int32_t n)
{
    row<bt601, rgba, false, false>(p, o, n);
}

namespace {

// Each list must run aa, au, ua, uu, and must not mix matrices or orders: all sixteen kernels have
// the same signature, so the compiler would accept a wrong one.
constexpr row_set bgra_bt709{{uyvy_to_bgra_bt709_aa, uyvy_to_bgra_bt709_au,
                              uyvy_to_bgra_bt709_ua, uyvy_to_bgra_bt709_uu}};
constexpr row_set bgra_bt601{{uyvy_to_bgra_bt601_aa, uyvy_to_bgra_bt601_au,
                              uyvy_to_bgra_bt601_ua, uyvy_to_bgra_bt601_uu}};
constexpr row_set rgba_bt709{{uyvy_to_rgba_bt709_aa, uyvy_to_rgba_bt709_au,
                              uyvy_to_rgba_bt709_ua, uyvy_to_rgba_bt709_uu}};
constexpr row_set rgba_bt601{{uyvy_to_rgba_bt601_aa, uyvy_to_rgba_bt601_au,
                              uyvy_to_rgba_bt601_ua, uyvy_to_rgba_bt601_uu}};

}  // namespace

void uyvy_to_bgra_bt709(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h)
{
    convert(bgra_bt709, p, ps, o, os, w, h);
}
void uyvy_to_bgra_bt601(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h)
{
    convert(bgra_bt601, p, ps, o, os, w, h);
}
void uyvy_to_rgba_bt709(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h)
{
    convert(rgba_bt709, p, ps, o, os, w, h);
}
void uyvy_to_rgba_bt601(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h)
{
    convert(rgba_bt601, p, ps, o, os, w, h);
}

// The X formats: the fourth byte carries no value, so the opaque conversions serve them.
void uyvy_to_bgrx_bt709(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h)
{
    uyvy_to_bgra_bt709(p, ps, o, os, w, h);
}
void uyvy_to_bgrx_bt601(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h)
{
    uyvy_to_bgra_bt601(p, ps, o, os, w, h);
}
void uyvy_to_rgbx_bt709(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h)
{
    uyvy_to_rgba_bt709(p, ps, o, os, w, h);
}
void uyvy_to_rgbx_bt601(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h)
{
    uyvy_to_rgba_bt601(p, ps, o, os, w, h);
}

// The matrix is a plain integer: 601 leads to BT.601, while 709, 0 or any other number leads to
// BT.709, so an unknown value still converts.
void uyvy_to_bgra(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h, int32_t matrix)
{
    if (matrix_from_argument(matrix) == bt601) uyvy_to_bgra_bt601(p, ps, o, os, w, h);
    else uyvy_to_bgra_bt709(p, ps, o, os, w, h);
}
void uyvy_to_rgba(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h, int32_t matrix)
{
    if (matrix_from_argument(matrix) == bt601) uyvy_to_rgba_bt601(p, ps, o, os, w, h);
    else uyvy_to_rgba_bt709(p, ps, o, os, w, h);
}
void uyvy_to_bgrx(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h, int32_t matrix)
{
    // The matrix goes on unchanged, so the fallback for unknown values is decided in one place.
    uyvy_to_bgra(p, ps, o, os, w, h, matrix);
}
void uyvy_to_rgbx(const uint8_t* p, int32_t ps, uint8_t* o, int32_t os, int32_t w, int32_t h, int32_t matrix)
{
    uyvy_to_rgba(p, ps, o, os, w, h, matrix);
}

}  // namespace fxlib
