// The per-pixel conversions: each instance applies its own formula to every
// pixel or sample. Floating-point rules are single precision, evaluated left to
// right as written; every float to integer step is bounded first, so no value
// from a file (NaN, infinities, huge numbers) reaches an out-of-range cast.
#include <cmath>
#include <cstdint>

#include "kelvo/bitmaps/convert_line_rule.h"

namespace Kelvo::Bitmaps::detail {
namespace {

// r limited to lo..hi; NaN counts as 0 (or lo when 0 is out of range).
template <typename I>
I saturate(double r, double lo, double hi)
{
    // Only NaN differs from itself. This test must come first: both comparisons below are false
    // for NaN, which would then reach the cast, where the result is undefined.
    if (r != r) return static_cast<I>(lo > 0 ? lo : 0);
    if (r <= lo) return static_cast<I>(lo);
    if (r >= hi) return static_cast<I>(hi);
    // The cast drops any fraction, so callers round before they call. Infinities have already been
    // caught by the two bounds.
    return static_cast<I>(r);
}

// floor(v + 0.5) clamped to lo..hi.
template <typename I>
I round_half_up(float v, double lo, double hi)
{
    // The half is added in single precision and only the sum is widened, so 2.5 gives 3 and -2.5
    // gives -2 before the clamp. Adding in double instead could change results for values just
    // below a half.
    return saturate<I>(std::floor(static_cast<double>(v + 0.5f)), lo, hi);
}

// For example 127.5 gives 128, 300 gives 255, and both -3 and NaN give 0.
std::uint8_t to_u8(float v) { return round_half_up<std::uint8_t>(v, 0, 255); }
std::uint8_t clamp_u8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Multiplying by a rounded reciprocal is not bit for bit the same as dividing by 255 or 65535, so
// replacing it with a division may change the last bit of a result.
constexpr float inv_255 = 0.003921569f;
constexpr float inv_65535 = 1.5259022e-05f;
// Scales passed to the rule templates by reference: clang takes no float
// template arguments by value.
constexpr float scale_255 = 255.0f;
// A power of two, so the multiplication adds no rounding error of its own. An input of 1.0 gives
// 32768, one above the largest short, and depends on the clamp to become 32767.
constexpr float scale_32768 = 32768.0f;
// This is 2 to the power 31. A float cannot hold 2147483647, so the upper limit is applied later,
// in double, where it is exact.
constexpr float scale_2147483648 = 2147483648.0f;

// A rule applied to each pixel on its own.
template <typename From, typename To, void (*Pixel)(const From&, To&)>
struct per_pixel {
    // Pixel is a template argument, so each instance has its own loop with the rule known at
    // compile time. A count of 0 or less never enters the loop.
    static void run(const From* s, To* d, int n)
    {
        for (int i = 0; i < n; ++i) Pixel(s[i], d[i]);
    }
};

// Channel copies, alpha and depth changes ------------------------------------

void bgr8_bgra8(const pixel_bgr_u8& s, pixel_bgra_u8& d) { d = {s.b, s.g, s.r, 255}; }
// Keeps the high byte without rounding: 65535 gives 255, while 255 gives 0.
void bgr16_bgra8(const pixel_bgr_u16& s, pixel_bgra_u8& d)
{
    d = {std::uint8_t(s.b >> 8), std::uint8_t(s.g >> 8), std::uint8_t(s.r >> 8), 255};
}
// Colour weighted by alpha, as over black.
void bgra8_bgr8(const pixel_bgra_u8& s, pixel_bgr_u8& d)
{
    // Stretches alpha from 0..255 to 0..256 so that the shift by 8 leaves opaque colours
    // unchanged: 255 becomes 256, and 127 stays 127. With b = 200 and alpha 128, a is 129 and the
    // result is 25800 >> 8 = 100.
    const int a = s.a + (s.a >> 7);
    d = {std::uint8_t((s.b * a) >> 8), std::uint8_t((s.g * a) >> 8), std::uint8_t((s.r * a) >> 8)};
}
void bgra16_bgr8(const pixel_bgra_u16& s, pixel_bgr_u8& d)
{
    // Rounds 16-bit alpha to 0..256, so alpha 65535 gives 256 and the colour keeps exactly its
    // high byte: (40000 * 256) >> 16 = 156. The largest product, 65535 * 256, fits an int.
    const int a = (s.a + 128) >> 8;
    d = {std::uint8_t((s.b * a) >> 16), std::uint8_t((s.g * a) >> 16), std::uint8_t((s.r * a) >> 16)};
}
void y8_bgr8(const pixel_y_u8& s, pixel_bgr_u8& d) { d = {s.y, s.y, s.y}; }
void bgra8_a8(const pixel_bgra_u8& s, pixel_a_u8& d) { d.a = s.a; }
// The low byte stays zero, so 255 becomes 65280 and not 65535.
void bgra8_bgra16(const pixel_bgra_u8& s, pixel_bgra_u16& d)
{
    d = {std::uint16_t(s.b << 8), std::uint16_t(s.g << 8), std::uint16_t(s.r << 8), std::uint16_t(s.a << 8)};
}
void y8_y16(const pixel_y_u8& s, pixel_y_u16& d) { d.y = std::uint16_t(s.y << 8); }
// Undoes the widening of y8_y16 exactly, since that leaves the low byte zero.
void u16_u8(const unsigned short& s, unsigned char& d) { d = static_cast<unsigned char>(s >> 8); }

// Integer channels to float -------------------------------------------------

template <typename P, const float& Scale>
void to_bgr_f32(const P& s, pixel_bgr_f32& d)
{
    // A source with alpha loses it here, and its colour is not weighted by it, unlike in
    // bgra8_bgr8.
    d = {s.b * Scale, s.g * Scale, s.r * Scale};
}
// For sources that have no alpha member; the fourth channel becomes 1, fully opaque.
template <typename P, const float& Scale>
void to_bgra_f32_opaque(const P& s, pixel_bgra_f32& d)
{
    d = {s.b * Scale, s.g * Scale, s.r * Scale, 1.0f};
}
// Alpha takes the same scale as the colours, which are not multiplied by it.
template <typename P, const float& Scale>
void to_bgra_f32(const P& s, pixel_bgra_f32& d)
{
    d = {s.b * Scale, s.g * Scale, s.r * Scale, s.a * Scale};
}
void y8_yf(const pixel_y_u8& s, pixel_y_f32& d) { d.y = s.y * inv_255; }
void y16_yf(const pixel_y_u16& s, pixel_y_f32& d) { d.y = s.y * inv_65535; }
void y8_bgrf(const pixel_y_u8& s, pixel_bgr_f32& d)
{
    const float v = s.y * inv_255;
    d = {v, v, v};
}
void y8_bgraf(const pixel_y_u8& s, pixel_bgra_f32& d)
{
    const float v = s.y * inv_255;
    d = {v, v, v, 1.0f};
}
void bgrf_bgraf(const pixel_bgr_f32& s, pixel_bgra_f32& d) { d = {s.b, s.g, s.r, 1.0f}; }
// Values are neither limited nor weighted by alpha, so anything outside 0..1 passes through.
void bgraf_bgrf(const pixel_bgra_f32& s, pixel_bgr_f32& d) { d = {s.b, s.g, s.r}; }

// Float to 8 bits -----------------------------------------------------------

std::uint8_t limited_to_u8(float x)
{
    // NaN fails both comparisons and passes through unchanged; to_u8 then turns it into 0.
    // Positive infinity becomes 1 and so 255.
    x = x > 1.0f ? 1.0f : x;
    x = x < 0.0f ? 0.0f : x;
    return to_u8(x * 255.0f);
}
void bgrf_bgra8(const pixel_bgr_f32& s, pixel_bgra_u8& d)
{
    d = {limited_to_u8(s.b), limited_to_u8(s.g), limited_to_u8(s.r), 255};
}
// Has no limit to 0..1 beforehand, because to_u8 saturates: 1.2 gives 306 and then 255. Alpha is
// dropped without weighting the colour.
void bgraf_bgr8(const pixel_bgra_f32& s, pixel_bgr_u8& d)
{
    d = {to_u8(255.0f * s.b), to_u8(255.0f * s.g), to_u8(255.0f * s.r)};
}

// Luma by formula -------------------------------------------------------------

void bgrf_yf(const pixel_bgr_f32& s, pixel_y_f32& d)
{
    // The weights add up to about 219/255 and the offset is 16/255, so black gives 0.0627 and
    // white about 0.9216, which is 235/255.
    d.y = ((0.25678906f * s.r + 0.50412893f * s.g) + 0.09790625f * s.b) + 0.0627451f;
}
template <typename P>
void rgb8_yf(const P& s, pixel_y_f32& d)
{
    // The weights of bgrf_yf already divided by 255, which scales and weights the bytes in one
    // multiplication each.
    d.y = ((0.0010070159f * float(s.r) + 0.0019769762f * float(s.g)) + 0.00038394608f * float(s.b)) + 0.0627451f;
}
template <typename P>
void rgb16_yf(const P& s, pixel_y_f32& d)
{
    // Again the weights of bgrf_yf, here divided by 65535 for 16-bit channels.
    d.y = ((3.91835e-06f * float(s.r) + 7.692514e-06f * float(s.g)) + 1.4939536e-06f * float(s.b)) + 0.0627451f;
}
// No offset is added, so black gives 0 and white 0.859. The scale differs from that of bgrf_yf,
// and the two results must not be mixed.
void bgraf_yf(const pixel_bgra_f32& s, pixel_y_f32& d) { d.y = (0.257f * s.r + 0.504f * s.g) + 0.098f * s.b; }
template <typename P>
void rgbf_y8(const P& s, pixel_y_u8& d)
{
    // Also without an offset: white gives 0.859 * 255 = 219.045, stored as 219, and black gives 0.
    d.y = to_u8(((0.257f * s.r + 0.504f * s.g) + 0.098f * s.b) * 255.0f);
}
template <typename P>
void rgb16_y8(const P& s, pixel_y_u8& d)
{
    // The last factor is 255/65536, which brings the 16-bit sum to byte scale; white comes to
    // about 219.04 and is stored as 219.
    d.y = to_u8(((0.257f * float(s.r) + 0.504f * float(s.g)) + 0.098f * float(s.b)) * 0.0038909912f);
}

// 4:4:4 Y'CbCr, BT.601 studio range -----------------------------------------

struct ycbcr {
    // A neutral holder, so that one formula serves every member order of the destination types.
    std::uint8_t y, cb, cr;
};
template <typename P>
ycbcr rgb_to_ycbcr(const P& s)
{
    const int r = s.r, g = s.g, b = s.b;
    // Weights are in 1/256, and the added 128 rounds to nearest before the shift. White sums to
    // 56228, which gives 219 + 16 = 235, and its chroma weights cancel to leave 128. Pure red
    // gives y 82, cb 90, cr 240.
    return {clamp_u8(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
            clamp_u8(((112 * b - 74 * g - 38 * r + 128) >> 8) + 128),
            clamp_u8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}
template <typename P>
void rgb_crcby(const P& s, pixel_crcby_u8& d)
{
    const ycbcr c = rgb_to_ycbcr(s);
    d = {c.cr, c.cb, c.y};
}
// The overloads let one template serve sources with and without alpha; those without count as
// opaque.
std::uint8_t alpha_of(const pixel_bgr_u8&) { return 255; }
std::uint8_t alpha_of(const pixel_bgra_u8& s) { return s.a; }
template <typename P>
void rgb_crcbya(const P& s, pixel_crcbya_u8& d)
{
    const ycbcr c = rgb_to_ycbcr(s);
    d = {c.cr, c.cb, c.y, alpha_of(s)};
}
template <typename P>
void rgb_ycbcra(const P& s, pixel_ycbcra_u8& d)
{
    const ycbcr c = rgb_to_ycbcr(s);
    d = {c.y, c.cb, c.cr, alpha_of(s)};
}
pixel_bgr_u8 ycbcr_to_rgb(int y, int cb, int cr)
{
    // Takes black at 16 to zero; a y below 16 makes this negative, and the clamps bring it back to
    // 0.
    const int c = 298 * (y - 16);
    // Pure red (82, 90, 240) comes back as r = 65604 >> 8 = 256, clamped to 255, with g = 1 and b
    // = 0: the round trip is close but not exact.
    return {clamp_u8((c + 516 * (cb - 128) + 128) >> 8), clamp_u8((c - 100 * (cb - 128) - 208 * (cr - 128) + 128) >> 8),
            clamp_u8((c + 409 * (cr - 128) + 128) >> 8)};
}
// Members are read by name, so the same body fits each of the source orders. Any alpha is dropped.
template <typename P>
void ycc_bgr(const P& s, pixel_bgr_u8& d)
{
    d = ycbcr_to_rgb(s.y, s.cb, s.cr);
}
// These overloads stand ahead of ycc_bgra so that ordinary name lookup inside that template finds
// them.
std::uint8_t alpha_of(const pixel_crcby_u8&) { return 255; }
std::uint8_t alpha_of(const pixel_crcbya_u8& s) { return s.a; }
std::uint8_t alpha_of(const pixel_ycbcra_u8& s) { return s.a; }
template <typename P>
void ycc_bgra(const P& s, pixel_bgra_u8& d)
{
    const pixel_bgr_u8 c = ycbcr_to_rgb(s.y, s.cb, s.cr);
    d = {c.b, c.g, c.r, alpha_of(s)};
}
// Nothing is clamped and alpha is copied as it is. The chroma weights cancel for greys, leaving
// the offset 128/255, about 0.502.
void bgraf_ycbcraf(const pixel_bgra_f32& s, pixel_ycbcra_f32& d)
{
    d = {((0.257f * s.r + 0.504f * s.g) + 0.098f * s.b) + 0.0627451f,
         ((-0.148f * s.r - 0.291f * s.g) + 0.439f * s.b) + 0.5019608f,
         ((0.439f * s.r - 0.368f * s.g) - 0.071f * s.b) + 0.5019608f, s.a};
}

// Plain samples ---------------------------------------------------------------

void int_float(const int& s, float& d) { d = static_cast<float>(s) * 4.656613e-10f; }
// The factor is 1/32767, so 32767 maps to about 1 and -32768 lands slightly below -1.
void short_float(const short& s, float& d) { d = s * 3.0518509e-05f; }
// Adding a half before truncating rounds halves up: 0.5 gives 32767.5 + 0.5 = 32768. An input of
// 1.0 gives 65535.5, and the clamp brings it to 65535.
void float_ushort(const float& s, unsigned short& d)
{
    // Truncation toward zero of a value below 0 gives 0 as the clamp does.
    d = saturate<unsigned short>(std::trunc(static_cast<double>(65535.0f * s + 0.5f)), 0, 65535);
}

// Float to integer samples: whole blocks of sixteen round to nearest with ties
// to even and saturate; the rest round halves up. The two differ only exactly
// halfway between two integers.
template <typename I, const float& Scale, long long Lo, long long Hi>
struct float_blocks {
    static void run(const float* s, I* d, int n)
    {
        // With n = 20 the first 16 samples are blocked and 4 remain. The rule depends on a
        // sample's index, so cutting a line into calls at anything but a multiple of 16 can change
        // the output.
        const int blocked = n >= 16 ? n / 16 * 16 : 0;
        // nearbyint follows the current rounding mode; ties go to even under the default one. A
        // scaled value of 2.5 gives 2 here but 3 in the loop below.
        for (int i = 0; i < blocked; ++i)
            d[i] = saturate<I>(std::nearbyint(static_cast<double>(Scale * s[i])), double(Lo), double(Hi));
        for (int i = blocked; i < n; ++i) d[i] = round_half_up<I>(Scale * s[i], double(Lo), double(Hi));
    }
};

}  // namespace

// The rule is variadic because the preprocessor splits arguments at the comma in names such as
// to_bgr_f32<pixel_bgr_u8, inv_255>; __VA_ARGS__ joins them again.
#define KELVO_PIXEL_RULE(From, To, ...) \
    template <>                         \
    struct line_rule<From, To> : per_pixel<From, To, __VA_ARGS__> {}

// Each pair given a rule here also needs its line in the instance list at the end, or code that
// uses it fails to link.
KELVO_PIXEL_RULE(pixel_bgr_u8, pixel_bgra_u8, bgr8_bgra8);
KELVO_PIXEL_RULE(pixel_bgr_u16, pixel_bgra_u8, bgr16_bgra8);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_bgr_u8, bgra8_bgr8);
KELVO_PIXEL_RULE(pixel_bgra_u16, pixel_bgr_u8, bgra16_bgr8);
KELVO_PIXEL_RULE(pixel_y_u8, pixel_bgr_u8, y8_bgr8);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_a_u8, bgra8_a8);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_bgra_u16, bgra8_bgra16);
KELVO_PIXEL_RULE(pixel_y_u8, pixel_y_u16, y8_y16);
KELVO_PIXEL_RULE(unsigned short, unsigned char, u16_u8);

// The scale must match the source depth: inv_255 with a 16-bit type would still compile, but give
// values up to 257.
KELVO_PIXEL_RULE(pixel_bgr_u8, pixel_bgr_f32, to_bgr_f32<pixel_bgr_u8, inv_255>);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_bgr_f32, to_bgr_f32<pixel_bgra_u8, inv_255>);
KELVO_PIXEL_RULE(pixel_bgr_u8, pixel_bgra_f32, to_bgra_f32_opaque<pixel_bgr_u8, inv_255>);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_bgra_f32, to_bgra_f32<pixel_bgra_u8, inv_255>);
KELVO_PIXEL_RULE(pixel_y_u8, pixel_y_f32, y8_yf);
KELVO_PIXEL_RULE(pixel_y_u8, pixel_bgr_f32, y8_bgrf);
KELVO_PIXEL_RULE(pixel_y_u8, pixel_bgra_f32, y8_bgraf);
KELVO_PIXEL_RULE(pixel_bgr_u16, pixel_bgr_f32, to_bgr_f32<pixel_bgr_u16, inv_65535>);
KELVO_PIXEL_RULE(pixel_bgra_u16, pixel_bgr_f32, to_bgr_f32<pixel_bgra_u16, inv_65535>);
KELVO_PIXEL_RULE(pixel_bgr_u16, pixel_bgra_f32, to_bgra_f32_opaque<pixel_bgr_u16, inv_65535>);
KELVO_PIXEL_RULE(pixel_bgra_u16, pixel_bgra_f32, to_bgra_f32<pixel_bgra_u16, inv_65535>);
KELVO_PIXEL_RULE(pixel_y_u16, pixel_y_f32, y16_yf);
KELVO_PIXEL_RULE(pixel_bgr_f32, pixel_bgra_f32, bgrf_bgraf);
KELVO_PIXEL_RULE(pixel_bgra_f32, pixel_bgr_f32, bgraf_bgrf);

KELVO_PIXEL_RULE(pixel_bgr_f32, pixel_bgra_u8, bgrf_bgra8);
KELVO_PIXEL_RULE(pixel_bgra_f32, pixel_bgr_u8, bgraf_bgr8);

KELVO_PIXEL_RULE(pixel_bgr_f32, pixel_y_f32, bgrf_yf);
KELVO_PIXEL_RULE(pixel_bgr_u8, pixel_y_f32, rgb8_yf<pixel_bgr_u8>);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_y_f32, rgb8_yf<pixel_bgra_u8>);
KELVO_PIXEL_RULE(pixel_bgr_u16, pixel_y_f32, rgb16_yf<pixel_bgr_u16>);
KELVO_PIXEL_RULE(pixel_bgra_u16, pixel_y_f32, rgb16_yf<pixel_bgra_u16>);
KELVO_PIXEL_RULE(pixel_bgra_f32, pixel_y_f32, bgraf_yf);
KELVO_PIXEL_RULE(pixel_bgr_f32, pixel_y_u8, rgbf_y8<pixel_bgr_f32>);
KELVO_PIXEL_RULE(pixel_bgra_f32, pixel_y_u8, rgbf_y8<pixel_bgra_f32>);
KELVO_PIXEL_RULE(pixel_bgr_u16, pixel_y_u8, rgb16_y8<pixel_bgr_u16>);
KELVO_PIXEL_RULE(pixel_bgra_u16, pixel_y_u8, rgb16_y8<pixel_bgra_u16>);

KELVO_PIXEL_RULE(pixel_bgr_u8, pixel_crcby_u8, rgb_crcby<pixel_bgr_u8>);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_crcby_u8, rgb_crcby<pixel_bgra_u8>);
KELVO_PIXEL_RULE(pixel_bgr_u8, pixel_crcbya_u8, rgb_crcbya<pixel_bgr_u8>);
KELVO_PIXEL_RULE(pixel_bgr_u8, pixel_ycbcra_u8, rgb_ycbcra<pixel_bgr_u8>);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_crcbya_u8, rgb_crcbya<pixel_bgra_u8>);
KELVO_PIXEL_RULE(pixel_bgra_u8, pixel_ycbcra_u8, rgb_ycbcra<pixel_bgra_u8>);
KELVO_PIXEL_RULE(pixel_crcby_u8, pixel_bgr_u8, ycc_bgr<pixel_crcby_u8>);
KELVO_PIXEL_RULE(pixel_crcbya_u8, pixel_bgr_u8, ycc_bgr<pixel_crcbya_u8>);
KELVO_PIXEL_RULE(pixel_ycbcra_u8, pixel_bgr_u8, ycc_bgr<pixel_ycbcra_u8>);
KELVO_PIXEL_RULE(pixel_crcby_u8, pixel_bgra_u8, ycc_bgra<pixel_crcby_u8>);
KELVO_PIXEL_RULE(pixel_crcbya_u8, pixel_bgra_u8, ycc_bgra<pixel_crcbya_u8>);
KELVO_PIXEL_RULE(pixel_ycbcra_u8, pixel_bgra_u8, ycc_bgra<pixel_ycbcra_u8>);
KELVO_PIXEL_RULE(pixel_bgra_f32, pixel_ycbcra_f32, bgraf_ycbcraf);

KELVO_PIXEL_RULE(int, float, int_float);
KELVO_PIXEL_RULE(short, float, short_float);
KELVO_PIXEL_RULE(float, unsigned short, float_ushort);
// These three derive from float_blocks directly, since their rounding depends on the index and
// per_pixel passes none. Lo and Hi are the limits of the destination type.
template <>
struct line_rule<float, short> : float_blocks<short, scale_32768, -32768, 32767> {};
template <>
struct line_rule<float, int> : float_blocks<int, scale_2147483648, -2147483648LL, 2147483647LL> {};
template <>
struct line_rule<float, unsigned char> : float_blocks<unsigned char, scale_255, 0, 255> {};

#undef KELVO_PIXEL_RULE

}  // namespace Kelvo::Bitmaps::detail

using namespace Kelvo::Bitmaps;
#define I KELVO_CONVERT_LINE_INSTANCE
I(pixel_bgr_u8, pixel_bgra_u8);
I(pixel_bgr_u16, pixel_bgra_u8);
I(pixel_bgra_u8, pixel_bgr_u8);
I(pixel_bgra_u16, pixel_bgr_u8);
I(pixel_y_u8, pixel_bgr_u8);
I(pixel_bgra_u8, pixel_a_u8);
I(pixel_bgra_u8, pixel_bgra_u16);
I(pixel_y_u8, pixel_y_u16);
I(unsigned short, unsigned char);
I(pixel_bgr_u8, pixel_bgr_f32);
I(pixel_bgra_u8, pixel_bgr_f32);
I(pixel_bgr_u8, pixel_bgra_f32);
I(pixel_bgra_u8, pixel_bgra_f32);
I(pixel_y_u8, pixel_y_f32);
I(pixel_y_u8, pixel_bgr_f32);
I(pixel_y_u8, pixel_bgra_f32);
I(pixel_bgr_u16, pixel_bgr_f32);
I(pixel_bgra_u16, pixel_bgr_f32);
I(pixel_bgr_u16, pixel_bgra_f32);
I(pixel_bgra_u16, pixel_bgra_f32);
I(pixel_y_u16, pixel_y_f32);
I(pixel_bgr_f32, pixel_bgra_f32);
I(pixel_bgra_f32, pixel_bgr_f32);
I(pixel_bgr_f32, pixel_bgra_u8);
I(pixel_bgra_f32, pixel_bgr_u8);
I(pixel_bgr_f32, pixel_y_f32);
I(pixel_bgr_u8, pixel_y_f32);
I(pixel_bgra_u8, pixel_y_f32);
I(pixel_bgr_u16, pixel_y_f32);
I(pixel_bgra_u16, pixel_y_f32);
I(pixel_bgra_f32, pixel_y_f32);
I(pixel_bgr_f32, pixel_y_u8);
I(pixel_bgra_f32, pixel_y_u8);
I(pixel_bgr_u16, pixel_y_u8);
I(pixel_bgra_u16, pixel_y_u8);
I(pixel_bgr_u8, pixel_crcby_u8);
I(pixel_bgra_u8, pixel_crcby_u8);
I(pixel_bgr_u8, pixel_crcbya_u8);
I(pixel_bgr_u8, pixel_ycbcra_u8);
I(pixel_bgra_u8, pixel_crcbya_u8);
I(pixel_bgra_u8, pixel_ycbcra_u8);
I(pixel_crcby_u8, pixel_bgr_u8);
I(pixel_crcbya_u8, pixel_bgr_u8);
I(pixel_ycbcra_u8, pixel_bgr_u8);
I(pixel_crcby_u8, pixel_bgra_u8);
I(pixel_crcbya_u8, pixel_bgra_u8);
I(pixel_ycbcra_u8, pixel_bgra_u8);
I(pixel_bgra_f32, pixel_ycbcra_f32);
I(int, float);
I(short, float);
I(float, unsigned short);
I(float, short);
I(float, int);
I(float, unsigned char);
#undef I
