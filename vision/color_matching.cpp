// Statistics of 4:2:2 frames and the proc-amp fit between two of them; the
// proc-amp itself is three tables of 16-bit lanes in 1/32 code values.
#include "vision/color_matching.h"

#include <smmintrin.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace Zurudezave::Optic {

namespace {

constexpr float g_scale = 0.003921569f;

bool converged(float a, float b) { return std::fabs(a) <= 0.001f && std::fabs(b) <= 0.001f; }

}  // namespace

color_matching::image_statistics::image_statistics(const frame_type& frame)
{
    const int w = frame.m_xres, h = frame.m_yres;
    if (w <= 0 || h <= 0) return;
    const int pairs = (w + 1) / 2;
    const float k = 1.0f / static_cast<float>(w * h);
    // Rows are summed in single precision and the rows in double, so that a
    // full HD frame keeps its small differences.
    double sy = 0, scb = 0, scr = 0;
    for (int y = 0; y < h; ++y) {
        const auto* p = frame.ptr(y);
        float ry = 0, rcb = 0, rcr = 0;
        for (int i = 0; i < pairs; ++i) {
            ry += p[i].y0 * g_scale + p[i].y1 * g_scale;
            rcb += 2.0f * (p[i].cb * g_scale);
            rcr += 2.0f * (p[i].cr * g_scale);
        }
        sy += ry;
        scb += rcb;
        scr += rcr;
    }
    mean_y = k * static_cast<float>(sy);
    mean_cb = k * static_cast<float>(scb);
    mean_cr = k * static_cast<float>(scr);
    double vy = 0, vcb = 0, vcr = 0;
    for (int y = 0; y < h; ++y) {
        const auto* p = frame.ptr(y);
        float ry = 0, rcb = 0, rcr = 0;
        for (int i = 0; i < pairs; ++i) {
            const float y0 = p[i].y0 * g_scale - mean_y, y1 = p[i].y1 * g_scale - mean_y;
            const float cb = p[i].cb * g_scale - mean_cb, cr = p[i].cr * g_scale - mean_cr;
            ry += y0 * y0 + y1 * y1;
            rcb += 2.0f * cb * cb;
            rcr += 2.0f * cr * cr;
        }
        vy += ry;
        vcb += rcb;
        vcr += rcr;
    }
    var_y = k * static_cast<float>(vy);
    var_cb = k * static_cast<float>(vcb);
    var_cr = k * static_cast<float>(vcr);
}

color_matching::image_statistics& color_matching::image_statistics::operator=(image_statistics&& other) noexcept
{
    std::swap(mean_y, other.mean_y);
    std::swap(mean_cb, other.mean_cb);
    std::swap(mean_cr, other.mean_cr);
    std::swap(var_y, other.var_y);
    std::swap(var_cb, other.var_cb);
    std::swap(var_cr, other.var_cr);
    return *this;
}

void color_matching::apply_procamp(const float* values, const frame_type& source, frame_type& destination)
{
    const float brightness = values[0], contrast = values[1], saturation = values[2];
    const float y_off = ((2.0f * brightness - 1.0f) * contrast + contrast) / 2.0f;
    const float cb_off = (2.0f * saturation * values[3] - saturation + 1.0f) / 2.0f;
    const float cr_off = (2.0f * saturation * values[4] - saturation + 1.0f) / 2.0f;
    // Lanes in pair order (Cb, Y, Cr, Y); entries are running sums in single
    // precision, rounded to nearest even and saturated to 16 bits.
    alignas(16) std::int16_t luma[256][4], cb_table[256][4], cr_table[256][4];
    auto build = [](std::int16_t (*table)[4], __m128 value, __m128 step) {
        for (int i = 0; i < 256; ++i) {
            const __m128i v = _mm_cvtps_epi32(value);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(table[i]), _mm_packs_epi32(v, v));
            value = _mm_add_ps(value, step);
        }
    };
    build(luma, _mm_mul_ps(_mm_set1_ps(8160.0f), _mm_setr_ps(cb_off, y_off, cr_off, y_off)),
          _mm_setr_ps(0.0f, 32.0f * contrast, 0.0f, 32.0f * contrast));
    build(cb_table, _mm_setzero_ps(), _mm_setr_ps(32.0f * saturation, 0.0f, 0.0f, 0.0f));
    build(cr_table, _mm_setzero_ps(), _mm_setr_ps(0.0f, 0.0f, 32.0f * saturation, 0.0f));

    const int pairs = (source.m_xres + 1) / 2;
    for (int y = 0; y < source.m_yres; ++y) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(source.ptr(y));
        auto* d = reinterpret_cast<std::uint8_t*>(destination.ptr(y));
        _mm_prefetch(reinterpret_cast<const char*>(s + 256), _MM_HINT_T0);
        int i = 0;
        auto pair = [&](int k) {
            const std::uint8_t* p = s + 4 * k;
            const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma[p[1]]));
            const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma[p[3]]));
            const __m128i l = _mm_blend_epi16(lo, hi, 0x0C);
            const __m128i c = _mm_adds_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb_table[p[0]])),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr_table[p[2]])));
            return _mm_srai_epi16(_mm_adds_epi16(l, c), 5);
        };
        for (; i + 4 <= pairs; i += 4) {
            const __m128i a = _mm_unpacklo_epi64(pair(i), pair(i + 1));
            const __m128i b = _mm_unpacklo_epi64(pair(i + 2), pair(i + 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(a, b));
        }
        for (; i < pairs; ++i) {
            const int v = _mm_cvtsi128_si32(_mm_packus_epi16(pair(i), pair(i)));
            __builtin_memcpy(d + 4 * i, &v, 4);
        }
    }
}

color_matching::color_matching(const frame_type& frame, const frame_type& reference, bool)
{
    if (frame.m_xres <= 0 || frame.m_yres <= 0 || reference.m_xres <= 0 || reference.m_yres <= 0) return;
    // Each round measures the frame corrected so far and composes an affine
    // correction onto the one found before: y' = C y + B and c' = S c + A on
    // the 0..1 scale. The proc-amp's parameters are a different form of the
    // same maps (contrast times luma plus brightness, saturation about the
    // chroma midpoint plus an offset), so the fit keeps the affine form and
    // converts; composing the proc-amp's own parameters with the affine rule
    // would overshoot for any contrast or saturation other than 1.
    float c = 1.0f, b = 0.0f, s = 1.0f, au = 0.0f, av = 0.0f;
    const auto publish = [&] {
        m_contrast = c;
        m_brightness = b / c;
        m_saturation = s;
        m_u_offset = (au - (1.0f - s) / 2.0f) / s;
        m_v_offset = (av - (1.0f - s) / 2.0f) / s;
    };
    frame_type working;
    working.reference(frame);
    for (int round = 0; round < 20; ++round) {
        const image_statistics s1(working), s2(reference);
        const float f = std::sqrt(s2.var_y) / std::sqrt(s1.var_y);
        const float g = s2.mean_y - f * s1.mean_y;
        c = f * c;
        b = f * b + g;
        const bool luma_done = converged(f - 1.0f, g);

        const float cb1 = std::sqrt(s1.var_cb), cr1 = std::sqrt(s1.var_cr);
        const float cb2 = std::sqrt(s2.var_cb), cr2 = std::sqrt(s2.var_cr);
        const float w = (cr2 * cr1 + cb2 * cb1) / (cr1 * cr1 + cb1 * cb1);
        const float du = ((2.0f * s2.mean_cb + cb2) - (2.0f * s1.mean_cb + cb1) * w) / 2.0f;
        const float dv = ((2.0f * s2.mean_cr + cr2) - (2.0f * s1.mean_cr + cr1) * w) / 2.0f;
        s = w * s;
        au = w * au + du;
        av = w * av + dv;
        publish();
        const bool chroma_done = converged(w - 1.0f, du) && std::fabs(dv) <= 0.001f;
        if (luma_done && chroma_done) break;

        if (!working.m_owned && !working.resize(frame.m_xres, frame.m_yres)) break;
        const float values[5] = {m_brightness, m_contrast, m_saturation, m_u_offset, m_v_offset};
        apply_procamp(values, frame, working);
    }
}

}  // namespace Zurudezave::Optic
