/*
 * Blends a line of 8-bit BGRA source pixels onto a destination line in a chosen mode. blend_line
 * looks the mode up in a table of kernels, and every kernel goes through by_coverage, which picks
 * one of four loops for the whole line from the mask and the opacity. All modes except dissolve
 * and replace share blend_run and differ only in the colour they compute. Dissolve carries a
 * random state from one call to the next, so its result depends on the order in which lines are
 * blended.
 */
#include "kelvo/bitmaps/layered/blend_line.h"

#include <cmath>
#include <cstring>

namespace Kelvo::Bitmaps::layered {
namespace {

// Coverage of a source pixel, one form per combination of mask and opacity;
// each kernel instantiates all four so that no loop tests them per pixel.
enum e_coverage { masked_partial, masked_full, plain_partial, plain_full };

// Returns 0 to 255. Adding 1 to a factor lets a shift stand in for division by 255 and keeps full
// scale exact: alpha 255 under mask 255 gives (256 * 255) >> 8 = 255. With alpha 255, mask 128 and
// opacity 127 the result is (256 * 128 * 128) >> 16 = 64.
template <e_coverage V>
inline int coverage(int alpha, const pixel_y_u8* mask, int i, int opacity)
{
    if constexpr (V == masked_partial) return ((alpha + 1) * mask[i].y * (opacity + 1)) >> 16;
    else if constexpr (V == masked_full) return ((alpha + 1) * mask[i].y) >> 8;
    else if constexpr (V == plain_partial) return ((opacity + 1) * alpha) >> 8;
    else return alpha;
}

// The weights add up to 256, so w runs from 1 to 256 and callers pass a 0 to 255 coverage plus 1;
// w = 256 returns f exactly.
inline int mix(int w, int f, int d) { return (w * f + (256 - w) * d) >> 8; }

// The shared rule: blended colour f from the destination before it is
// rewritten, mixed by the coverage; the destination alpha does not enter it.
template <class Mode, e_coverage V>
void blend_run(pixel_bgra_u8* dst, const pixel_bgra_u8* src, const pixel_y_u8* mask, int opacity, int count)
{
    for (int i = 0; i < count; ++i) {
        pixel_bgra_u8 d = dst[i];
        const pixel_bgra_u8 s = src[i];
        const int c = coverage<V>(s.a, mask, i, opacity);
        int f[3];
        Mode::blend(d, s, f);
        const int w = c + 1;
        d.b = static_cast<std::uint8_t>(mix(w, f[0], d.b));
        d.g = static_cast<std::uint8_t>(mix(w, f[1], d.g));
        d.r = static_cast<std::uint8_t>(mix(w, f[2], d.r));
        // Union of the two alphas, d + c - d * c, with the product rounded up so that the sum
        // stays within a byte. An opaque destination stays at 255 for every coverage, and 128 over
        // 128 gives 128 + 128 - 64 = 192.
        d.a = static_cast<std::uint8_t>(d.a + c - ((d.a * c + 255) >> 8));
        dst[i] = d;
    }
}

template <template <e_coverage> class Run>
void by_coverage(pixel_bgra_u8* dst, const pixel_bgra_u8* src, const pixel_y_u8* mask, int opacity, int count)
{
    // Also protects the memcpy in replace, where a negative count would turn into a huge size.
    if (count <= 0) return;
    if (mask != nullptr) {
        // The full-opacity loops ignore the opacity argument, so any value of 255 or more acts as
        // 255.
        if (opacity < 255) Run<masked_partial>::go(dst, src, mask, opacity, count);
        else Run<masked_full>::go(dst, src, mask, opacity, count);
    } else {
        if (opacity < 255) Run<plain_partial>::go(dst, src, mask, opacity, count);
        else Run<plain_full>::go(dst, src, mask, opacity, count);
    }
}

// Adapts a Mode, which supplies only blend(d, s, f), to the kernel signature. The nested run gives
// by_coverage a template it can instantiate once per coverage form, with the blend function fixed
// at compile time.
template <class Mode>
struct shared_rule {
    template <e_coverage V>
    struct run {
        static void go(pixel_bgra_u8* d, const pixel_bgra_u8* s, const pixel_y_u8* m, int o, int n)
        {
            blend_run<Mode, V>(d, s, m, o, n);
        }
    };
    static void kernel(pixel_bgra_u8* d, const pixel_bgra_u8* s, const pixel_y_u8* m, int o, int n)
    {
        by_coverage<run>(d, s, m, o, n);
    }
};

// Channel-wise modes: one function of (d, s) applied to blue, green and red.
template <int (*F)(int, int)>
struct channelwise {
    static void blend(const pixel_bgra_u8& d, const pixel_bgra_u8& s, int* f)
    {
        f[0] = F(d.b, s.b);
        f[1] = F(d.g, s.g);
        f[2] = F(d.r, s.r);
    }
};

inline int min_i(int a, int b) { return a < b ? a : b; }
inline int max_i(int a, int b) { return a > b ? a : b; }
inline int abs_i(int a) { return a < 0 ? -a : a; }
inline int screen_of(int d, int s) { return 255 - (((255 - d) * (255 - s)) >> 8); }

int f_normal(int, int s) { return s; }
int f_darken(int d, int s) { return min_i(d, s); }
int f_lighten(int d, int s) { return max_i(d, s); }
int f_multiply(int d, int s) { return (d * s) >> 8; }
int f_screen(int d, int s) { return screen_of(d, s); }
// Doubled multiply in the dark half and doubled screen in the light half, split on the
// destination; f_hard_light is the same formula split on the source. The shift by 7 does the
// doubling: d = 64, s = 128 gives 8192 >> 7 = 64.
int f_overlay(int d, int s) { return d < 128 ? (d * s) >> 7 : 255 - (((255 - d) * (255 - s)) >> 7); }
int f_hard_light(int d, int s) { return s < 128 ? (d * s) >> 7 : 255 - (((255 - d) * (255 - s)) >> 7); }
// Mixes the multiply and screen results, with the destination as the weight of screen. For d = s =
// 128, p = 64 and q = 192, giving 31 + 96 = 127.
int f_soft_light(int d, int s)
{
    const int p = (d * s) >> 8;
    const int q = screen_of(d, s);
    return ((p * (255 - d)) >> 8) + ((d * q) >> 8);
}
int f_difference(int d, int s) { return abs_i(d - s); }
int f_exclusion(int d, int s) { return d + s - ((d * s) >> 7); }
// The test for 255 keeps the divisor above zero, and min_i caps the quotient: d = 64, s = 128
// gives 16384 / 127 = 129.
int f_color_dodge(int d, int s) { return s == 255 ? 255 : min_i(255, (256 * d) / (255 - s)); }
int f_color_burn(int d, int s)
{
    if (s == 0) return 0;
    const int t = (256 * (255 - d)) / s;
    // A quotient of 256 or more would make the result negative, so it becomes black. For d = 192,
    // s = 128, t = 126 and the result is 129.
    return t < 256 ? 255 - t : 0;
}
int f_linear_burn(int d, int s) { return max_i(0, d + s - 255); }
int f_linear_dodge(int d, int s) { return min_i(255, d + s); }
int f_vivid_light(int d, int s)
{
    if (s == 255 || d == 255) return 255;
    // The mean of the f_linear_light and f_glow quotients, capped only after averaging: d = 100, s
    // = 200 gives (258 + 181) >> 1 = 219. The test above keeps both divisors from being zero.
    return min_i(255, (s * s / (255 - d) + d * d / (255 - s)) >> 1);
}
int f_linear_light(int d, int s) { return d == 255 ? 255 : min_i(255, s * s / (255 - d)); }
// A dark source can only lower the destination and a light one only raise it: s = 100 caps d at
// 200, and s = 200 lifts it to at least 144.
int f_pin_light(int d, int s) { return s < 128 ? min_i(2 * s, d) : max_i(2 * s - 256, d); }
int f_hard_mix(int d, int s) { return d + s < 256 ? 0 : 255; }
int f_average(int d, int s) { return (d + s) >> 1; }
// f_linear_light with the two operands exchanged.
int f_glow(int d, int s) { return s == 255 ? 255 : min_i(255, d * d / (255 - s)); }
int f_freeze(int d, int s)
{
    if (d == 0) return 0;
    const int t = (255 - s) * (255 - s) / d;
    return t < 256 ? 255 - t : 0;
}
// f_freeze with the operands exchanged; here the source is the divisor, so it is the one tested
// for zero.
int f_heat(int d, int s)
{
    if (s == 0) return 0;
    const int t = (255 - d) * (255 - d) / s;
    return t < 256 ? 255 - t : 0;
}
int f_geometric_mean(int d, int s) { return static_cast<int>(std::sqrt(static_cast<float>(d * s))); }
// Rises with d + s up to 255 and falls again beyond it: 200 and 100 give 255 - 45 = 210.
int f_negation(int d, int s) { return 255 - abs_i(255 - d - s); }
// A source channel of 0 divides by nothing: the quotient's limit, white.
int f_divide(int d, int s) { return s > 0 ? min_i(255, (255 * d) / s) : 255; }

// Whole-colour modes: f is a colour made from both pixels' three channels.
struct hsv_mix {
    static void out(int h, int s, int v, int* f) { hsv_to_rgb(h, s, v, &f[0], &f[1], &f[2]); }
};
// Takes hue from the source and keeps the destination's saturation and value. The four HSV modes
// differ only in which components come from which pixel.
struct mode_hue {
    static void blend(const pixel_bgra_u8& d, const pixel_bgra_u8& s, int* f)
    {
        const hsv_u8 a = rgb_to_hsv(d.b, d.g, d.r), b = rgb_to_hsv(s.b, s.g, s.r);
        hsv_mix::out(b.h, a.s, a.v, f);
    }
};
struct mode_saturation {
    static void blend(const pixel_bgra_u8& d, const pixel_bgra_u8& s, int* f)
    {
        const hsv_u8 a = rgb_to_hsv(d.b, d.g, d.r), b = rgb_to_hsv(s.b, s.g, s.r);
        hsv_mix::out(a.h, b.s, a.v, f);
    }
};
struct mode_color {
    static void blend(const pixel_bgra_u8& d, const pixel_bgra_u8& s, int* f)
    {
        const hsv_u8 a = rgb_to_hsv(d.b, d.g, d.r), b = rgb_to_hsv(s.b, s.g, s.r);
        hsv_mix::out(b.h, b.s, a.v, f);
    }
};
struct mode_luminosity {
    static void blend(const pixel_bgra_u8& d, const pixel_bgra_u8& s, int* f)
    {
        const hsv_u8 a = rgb_to_hsv(d.b, d.g, d.r), b = rgb_to_hsv(s.b, s.g, s.r);
        hsv_mix::out(a.h, a.s, b.v, f);
    }
};
inline int largest(const pixel_bgra_u8& p) { return max_i(p.b, max_i(p.g, p.r)); }
inline void colour_of(const pixel_bgra_u8& p, int* f)
{
    f[0] = p.b;
    f[1] = p.g;
    f[2] = p.r;
}
// Compares the pixels by their largest channel and takes one whole colour, never a mixture of
// channels. On a tie the source wins, here and in mode_lighter_color.
struct mode_darker_color {
    static void blend(const pixel_bgra_u8& d, const pixel_bgra_u8& s, int* f)
    {
        colour_of(largest(d) < largest(s) ? d : s, f);
    }
};
struct mode_lighter_color {
    static void blend(const pixel_bgra_u8& d, const pixel_bgra_u8& s, int* f)
    {
        colour_of(largest(s) < largest(d) ? d : s, f);
    }
};

// Shared by all dissolve calls and exposed by dissolve_state(), so a caller can set it to repeat a
// pattern.
std::uint32_t g_dissolve_state = 0;

struct dissolve {
    template <e_coverage V>
    struct run {
        static void go(pixel_bgra_u8* dst, const pixel_bgra_u8* src, const pixel_y_u8* mask, int opacity, int count)
        {
            std::uint32_t state = g_dissolve_state;
            for (int i = 0; i < count; ++i) {
                const int c = coverage<V>(src[i].a, mask, i, opacity);
                // Coverage acts as a probability: the pixel is replaced outright and made opaque
                // when the random byte is at most c. Coverage 255 always passes, and 127 passes
                // for 128 of the 256 byte values.
                if (static_cast<int>(state & 0xff) <= c) {
                    dst[i].b = src[i].b;
                    dst[i].g = src[i].g;
                    dst[i].r = src[i].r;
                    dst[i].a = 255;
                }
                // Advances for skipped pixels too, so the sequence depends on how many pixels were
                // visited and not on their contents. The low byte takes all 256 values in every
                // 256 steps.
                state = state * 1664525u + 1013904223u;
            }
            g_dissolve_state = state;
        }
    };
    static void kernel(pixel_bgra_u8* d, const pixel_bgra_u8* s, const pixel_y_u8* m, int o, int n)
    {
        by_coverage<run>(d, s, m, o, n);
    }
};

// All four bytes mixed by opacity and mask alone; the source alpha does not
// enter the weight.
struct replace {
    template <e_coverage V>
    struct run {
        static void go(pixel_bgra_u8* dst, const pixel_bgra_u8* src, const pixel_y_u8* mask, int opacity, int count)
        {
            if constexpr (V == plain_full) {
                // With full opacity and no mask the result is the source itself; memcpy requires
                // that the two lines do not overlap.
                std::memcpy(dst, src, static_cast<std::size_t>(count) * sizeof(pixel_bgra_u8));
            } else {
                for (int i = 0; i < count; ++i) {
                    int w;
                    if constexpr (V == plain_partial) w = opacity + 1;
                    else if constexpr (V == masked_partial) w = (((opacity + 1) * mask[i].y) >> 8) + 1;
                    else w = mask[i].y + 1;
                    pixel_bgra_u8& d = dst[i];
                    const pixel_bgra_u8 s = src[i];
                    d.b = static_cast<std::uint8_t>(mix(w, s.b, d.b));
                    d.g = static_cast<std::uint8_t>(mix(w, s.g, d.g));
                    d.r = static_cast<std::uint8_t>(mix(w, s.r, d.r));
                    d.a = static_cast<std::uint8_t>(mix(w, s.a, d.a));
                }
            }
        }
    };
    static void kernel(pixel_bgra_u8* d, const pixel_bgra_u8* s, const pixel_y_u8* m, int o, int n)
    {
        by_coverage<run>(d, s, m, o, n);
    }
};

template <int (*F)(int, int)>
constexpr blend_line_fn channel_kernel = &shared_rule<channelwise<F>>::kernel;

// One slot per mode, in the enumeration's order.
constexpr blend_line_fn kernels[blend_mode_count] = {
    channel_kernel<f_normal>,            // blend_normal
    &dissolve::kernel,                   // blend_dissolve
    channel_kernel<f_darken>,            // blend_darken
    channel_kernel<f_lighten>,           // blend_lighten
    &shared_rule<mode_hue>::kernel,      // blend_hue
    &shared_rule<mode_saturation>::kernel,  // blend_saturation
    &shared_rule<mode_color>::kernel,    // blend_color
    &shared_rule<mode_luminosity>::kernel,  // blend_luminosity
    channel_kernel<f_multiply>,          // blend_multiply
    channel_kernel<f_screen>,            // blend_screen
    channel_kernel<f_overlay>,           // blend_overlay
    channel_kernel<f_hard_light>,        // blend_hard_light
    channel_kernel<f_soft_light>,        // blend_soft_light
    channel_kernel<f_difference>,        // blend_difference
    channel_kernel<f_exclusion>,         // blend_exclusion
    channel_kernel<f_color_dodge>,       // blend_color_dodge
    channel_kernel<f_color_burn>,        // blend_color_burn
    channel_kernel<f_linear_burn>,       // blend_linear_burn
    channel_kernel<f_linear_dodge>,      // blend_linear_dodge
    channel_kernel<f_vivid_light>,       // blend_vivid_light
    channel_kernel<f_linear_light>,      // blend_linear_light
    channel_kernel<f_pin_light>,         // blend_pin_light
    channel_kernel<f_hard_mix>,          // blend_hard_mix
    channel_kernel<f_normal>,            // blend_pass_through
    &shared_rule<mode_darker_color>::kernel,   // blend_darker_color
    &shared_rule<mode_lighter_color>::kernel,  // blend_lighter_color
    channel_kernel<f_linear_burn>,       // blend_subtract
    channel_kernel<f_linear_dodge>,      // blend_add
    channel_kernel<f_average>,           // blend_average
    channel_kernel<f_glow>,              // blend_glow
    channel_kernel<f_linear_light>,      // blend_reflect
    channel_kernel<f_freeze>,            // blend_freeze
    channel_kernel<f_heat>,              // blend_heat
    channel_kernel<f_geometric_mean>,    // blend_geometric_mean
    channel_kernel<f_negation>,          // blend_negation
    channel_kernel<f_divide>,            // blend_divide
    &replace::kernel,                    // blend_replace
};

}  // namespace

// Never returns null: a value outside the enumeration gets the normal kernel.
blend_line_fn blend_line(e_blend_mode mode)
{
    const int m = static_cast<int>(mode);
    return m >= 0 && m < blend_mode_count ? kernels[m] : kernels[blend_normal];
}

// Takes the channels blue first and scales hue to 0 to 255 for the full circle. For b = 0, g =
// 128, r = 255, c is 255 and t is 7680, so h = 256 * 7680 / 91800 = 21, with s = v = 255.
hsv_u8 rgb_to_hsv(int b, int g, int r)
{
    const int v = max_i(r, max_i(g, b));
    const int c = v - min_i(r, min_i(g, b));
    if (v == 0) return {0, 0, 0};
    const int s = (255 * c) / v;
    // s is zero only when all channels are equal, so returning here keeps c out of the divisor
    // below.
    if (s == 0) return {0, 0, v};
    int t;
    // t is the hue in degrees times c, which delays the division to the end. When blue exceeds
    // green the hue would be negative, so a full turn is added.
    if (r == v) t = 60 * (g - b) + (g < b ? 360 * c : 0);
    else if (g == v) t = 60 * (2 * c + b - r);
    else t = 60 * (4 * c + r - g);
    return {(256 * t) / (360 * c), s, v};
}

// Inverse of rgb_to_hsv up to rounding, for h, s and v each from 0 to 255.
void hsv_to_rgb(int h, int s, int v, int* blue, int* green, int* red)
{
    if (s == 0) {
        *blue = *green = *red = v;
        return;
    }
    const int p = ((255 - s) * v) / 255;
    // i is the sixth of the circle, 0 to 5, and f the position inside it, 0 to 255. Hue 21 gives
    // 126, so i = 0 and f = 126.
    const int i = (6 * h) >> 8;
    const int f = 6 * h - 256 * i;
    // 65280 is 255 * 256, the full scale of s * f. q falls and t rises across a sixth; hue 21 at
    // full s and v gives t = 126, near the green of 128 it came from.
    const int q = ((65280 - s * f) * v) / 65280;
    const int t = ((65280 - s * (255 - f)) * v) / 65280;
    int r, g, b;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    *blue = b;
    *green = g;
    *red = r;
}

std::uint32_t& dissolve_state() { return g_dissolve_state; }

}  // namespace Kelvo::Bitmaps::layered
