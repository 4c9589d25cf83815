// The hot-spot test: eight rectangles of a picture, each counted for chroma
// samples farther from the key than the radius. One counting loop serves all
// layouts; each layout only says where a sample's Cb and Cr are.
#include "vision/hot_spots.h"

#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vision/chroma_fetch.h"

namespace Zurudezave::Optic {

namespace {

using namespace Kelvo::Bitmaps;

// Readers of one sample row: eight samples as (Cb | Cr << 16) lanes through
// the tracker's own chroma fetchers (the same samples its block readers
// see), and one sample as a pair of ints. i counts samples of the layout's
// own grid; the fetchers read the eight samples from i on.
struct read_bgra {
    const std::uint8_t* row;
    void eight(int i, __m128i& c0, __m128i& c1) const
    {
        // The row is handed to load directly, so the fetcher is built with no data and no stride.
        // Sample i starts 4 * i bytes in, and the offset passed is therefore 0.
        detail::fetch_bgra{nullptr, 0}.load<false>(row + 4 * i, 0, c0, c1);
    }
    void one(int i, int& cb, int& cr) const
    {
        const std::uint8_t* p = row + 4 * i;
        // The integer weights apply to bytes in B, G, R order. The bias 129 * 255 = 32895 centers
        // neutral colors near 128 and keeps the sum positive before the shift: pure blue gives
        // (28560 + 32895) >> 8 = 240, and yellow gives (32895 - 28815) >> 8 = 15. These formulas
        // must stay in step with the vector fetch, or the last columns of a spot would be judged
        // differently from the rest.
        cb = (112 * p[0] - 87 * p[1] - 26 * p[2] + 129 * 255) >> 8;
        cr = (112 * p[2] - 102 * p[1] - 10 * p[0] + 129 * 255) >> 8;
    }
};

struct read_pairs_422 {
    // Here i counts pixel pairs, not pixels: each pair takes four bytes, with Cb in byte 0 and Cr
    // in byte 2, so sample 3 describes pixels 6 and 7.
    const std::uint8_t* row;
    void eight(int i, __m128i& c0, __m128i& c1) const
    {
        detail::fetch_packed_422{nullptr, 0}.load<false>(row + 4 * i, 0, c0, c1);
    }
    void one(int i, int& cb, int& cr) const
    {
        cb = row[4 * i];
        cr = row[4 * i + 2];
    }
};

struct read_ycbcra {
    const std::uint8_t* row;
    void eight(int i, __m128i& c0, __m128i& c1) const
    {
        detail::fetch_ycbcra{nullptr, 0}.load<false>(row + 4 * i, 0, c0, c1);
    }
    void one(int i, int& cb, int& cr) const
    {
        cb = row[4 * i + 1];
        cr = row[4 * i + 2];
    }
};

struct read_cbcr {
    const std::uint8_t* row;
    void eight(int i, __m128i& c0, __m128i& c1) const
    {
        // Cb and Cr alternate, two bytes to a sample. Only the chroma pointer is filled in, as the
        // test asks the fetcher for nothing else.
        const detail::rows_420 r{row + 2 * i, nullptr, nullptr, nullptr};
        detail::fetch_two_plane_420{nullptr, 0, nullptr, 0}.load<false>(r, 0, c0, c1);
    }
    void one(int i, int& cb, int& cr) const
    {
        cb = row[2 * i];
        cr = row[2 * i + 1];
    }
};

struct read_cb_cr {
    const std::uint8_t* cb_row;
    const std::uint8_t* cr_row;
    void eight(int i, __m128i& c0, __m128i& c1) const
    {
        // The planes hold one byte per sample, so both pointers advance by i and stay on the same
        // sample.
        const detail::rows_420 r{cb_row + i, cr_row + i, nullptr, nullptr};
        detail::fetch_three_plane_420{nullptr, 0, nullptr, 0, nullptr, 0}.load<false>(r, 0, c0, c1);
    }
    void one(int i, int& cb, int& cr) const
    {
        cb = cb_row[i];
        cr = cr_row[i];
    }
};

const std::uint8_t* row_at(const void* data, int stride, int y)
{
    // The row number is widened before the multiplication, so the offset of a far row cannot
    // overflow an int.
    return static_cast<const std::uint8_t*>(data) + static_cast<std::ptrdiff_t>(y) * stride;
}

// Counts the samples x0..x1-1 of rows y0..y1-1 whose squared chroma distance
// exceeds the radius; detected when the count reaches min(min_count, N).
template <typename RowReader>
e_object_detected count_spot(const RowReader& rows, int x0, int x1, int y0, int y1, const std::int16_t* ref_cbcr,
                             const std::int32_t* radius_sq, int min_count)
{
    // An empty rectangle must leave here: with n = 0 the final comparison would be 0 >= 0 and
    // report a detection.
    if (x1 <= x0 || y1 <= y0) return e_object_detected_no;
    // These are aligned loads, so both cached arrays must lie on 16-byte boundaries.
    const __m128i ref = _mm_load_si128(reinterpret_cast<const __m128i*>(ref_cbcr));
    const __m128i radius = _mm_load_si128(reinterpret_cast<const __m128i*>(radius_sq));
    __m128i counts = _mm_setzero_si128();
    int tail = 0;
    const int cb_ref = ref_cbcr[0], cr_ref = ref_cbcr[1];
    for (int y = y0; y < y1; ++y) {
        const auto reader = rows(y);
        int x = x0;
        // Eight samples are taken only while all eight lie before x1; the single-sample loop
        // finishes the row. A row of 21 samples runs two rounds of eight and then five singles.
        for (; x + 8 <= x1; x += 8) {
            __m128i c0, c1;
            reader.eight(x, c0, c1);
            // Codes and reference both lie in 0..255, so the differences fit in 16 bits. The
            // multiply-add then squares and sums the Cb and Cr words of each lane, at most 2 * 255
            // * 255 = 130050.
            const __m128i d0 = _mm_sub_epi16(c0, ref);
            const __m128i d1 = _mm_sub_epi16(c1, ref);
            // A far sample gives -1 in its lane; subtracting counts it.
            counts = _mm_sub_epi32(counts, _mm_cmpgt_epi32(_mm_madd_epi16(d0, d0), radius));
            counts = _mm_sub_epi32(counts, _mm_cmpgt_epi32(_mm_madd_epi16(d1, d1), radius));
        }
        for (; x < x1; ++x) {
            int cb, cr;
            reader.one(x, cb, cr);
            const int d = (cb - cb_ref) * (cb - cb_ref) + (cr - cr_ref) * (cr - cr_ref);
            // The comparison is strict, as in the vector loop: a sample exactly on the radius is
            // not counted.
            tail += d > radius_sq[0] ? 1 : 0;
        }
    }
    // Two folds bring the four lane counts into the lowest lane: 1, 2, 3, 4 becomes 4, 6, 4, 6 and
    // then 10 throughout.
    counts = _mm_add_epi32(counts, _mm_shuffle_epi32(counts, 0x4E));
    counts = _mm_add_epi32(counts, _mm_shuffle_epi32(counts, 0xB1));
    const std::int64_t count = static_cast<std::int64_t>(_mm_cvtsi128_si32(counts)) + tail;
    const std::int64_t n = static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
    // Capping the threshold at the number of samples keeps a small spot detectable: with a
    // threshold of 50 and only 16 samples, all 16 being far is enough.
    return count >= std::min<std::int64_t>(min_count, n) ? e_object_detected_yes : e_object_detected_no;
}

int round_half_away(float v) { return static_cast<int>(std::round(v)); }

}  // namespace

// Derives the reference chroma, squared radius and minimum count from the current settings.
// run_spots calls it before any spot is tested, since count_spot sees only these derived values.
void hot_spots::setup() const
{
    // The fourth component of 1 brings in the constant column of the matrix, which carries the
    // chroma offset.
    const glm::vec4 v(m_color.m_r, m_color.m_g, m_color.m_b, 1.0f);
    const glm::vec4 ycbcr = (g_rgb_to_ycbcr * 255.0f) * v;
    // Adding one half before truncation rounds to the nearest code. The clamp keeps out-of-gamut
    // colors in 0..255, the range the distance arithmetic counts on.
    auto code = [](float c) { return std::clamp(static_cast<int>(c + 0.5f), 0, 255); };
    const auto cb = static_cast<std::int16_t>(code(ycbcr[1]));
    const auto cr = static_cast<std::int16_t>(code(ycbcr[2]));
    // The (Cb, Cr) pair is repeated four times because one register holds four samples.
    for (int i = 0; i < 4; ++i) {
        m_ref_cbcr[2 * i] = cb;
        m_ref_cbcr[2 * i + 1] = cr;
    }
    // The radius is half the tolerance less a margin that grows with smoothness. Tolerance 0.2 and
    // smoothness 0.1 give 0.1 - 0.015 = 0.085, or 21.675 codes, whose square of about 469.8 is
    // stored as 469. Flooring changes no result: distances are whole numbers, so exceeding 469.8
    // and exceeding 469 are the same.
    const float r = std::max(0.0f, 0.5f * m_tolerance_c) - 0.5f * std::max(0.0001f, 0.3f * m_smoothness);
    const auto radius = static_cast<std::int32_t>(std::floor(((r * r) * 255.0f) * 255.0f));
    for (int i = 0; i < 4; ++i) m_radius_sq[i] = radius;
    // The threshold counts chroma samples of the layout, not pixels, so the same setting asks for
    // a larger share of a spot in subsampled pictures.
    m_min_count = m_threshold;
}

// Turns each spot into a pixel rectangle and passes it to test, which does the counting for one
// layout. Sizes and positions are those of the full picture; a layout with fewer chroma samples
// scales the corners itself.
template <typename Test>
void hot_spots::run_spots(hot_spots_info& info, int w, int h, float aspect, const Test& test) const
{
    if (!m_enabled) {
        info = hot_spots_info();
        return;
    }
    setup();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // An aspect of zero means square pixels, so the ratio comes from the picture size.
    if (aspect == 0.0f) aspect = fw / fh;
    // Crops are fractions cut from each edge. Taking the minimum and maximum keeps the bounds
    // ordered when opposite crops overlap: left 0.7 and right 0.6 give 0.4 to 0.7 of the width.
    const float x_lo = std::min(m_cropping.m_left * fw, (1.0f - m_cropping.m_right) * fw);
    const float x_hi = std::max(m_cropping.m_left * fw, (1.0f - m_cropping.m_right) * fw);
    const float y_lo = std::min(m_cropping.m_top * fh, (1.0f - m_cropping.m_bottom) * fh);
    const float y_hi = std::max(m_cropping.m_top * fh, (1.0f - m_cropping.m_bottom) * fh);
    for (int i = 0; i < no_spots; ++i) {
        const spot_data_type& spot = m_spots.v[i];
        if (!spot.m_enabled) {
            info.detected(i) = e_object_detected_disabled;
            continue;
        }
        const float half_w = fw / 2.0f, half_h = fh / 2.0f;
        // Positions are measured from the center in half picture heights on both axes. At 1920 x
        // 1080 with square pixels, x = 1 lands at 960 + 540 = 1500, while y = 1 is the bottom
        // edge.
        const float cx = half_w + spot.m_posn.x * (half_w / aspect);
        const float cy = half_h + spot.m_posn.y * half_h;
        // These are half extents, so the floor of 2.5 keeps an uncropped spot about five pixels
        // across however small its size; a negative size acts like its magnitude.
        const float ex = std::max(2.5f, std::fabs(spot.m_size * half_w / aspect));
        const float ey = std::max(2.5f, std::fabs(spot.m_size * half_h));
        // The upper corner is exclusive. A spot wholly outside the crop ends with hi at or below
        // lo, which count_spot answers with no detection. Around center 960 the smallest spot runs
        // from 957.5 to 962.5, rounded to columns 958 through 962.
        const glm::ivec2 lo(round_half_away(std::max(cx - ex, x_lo)), round_half_away(std::max(cy - ey, y_lo)));
        const glm::ivec2 hi(round_half_away(std::min(cx + ex, x_hi)), round_half_away(std::min(cy + ey, y_hi)));
        info.detected(i) = test(lo, hi);
    }
}

void hot_spots::operator()(hot_spots_info& info, const bitmap<pixel_bgra_u8>& picture, float aspect)
{
    run_spots(info, picture.xres(), picture.yres(), aspect, [&](glm::ivec2 lo, glm::ivec2 hi) {
        auto rows = [&](int y) { return read_bgra{row_at(picture(), picture.stride_in_bytes(), y)}; };
        // The corners are limited to the picture again, because the crop bounds alone do not rule
        // out values beyond its edges, and the readers do no bounds checks.
        return count_spot(rows, std::max(lo.x, 0), std::min(picture.xres(), hi.x), std::max(lo.y, 0),
                          std::min(picture.yres(), hi.y), m_ref_cbcr, m_radius_sq, m_min_count);
    });
}

void hot_spots::operator()(hot_spots_info& info, const bitmap<pixel_ycbcra_u8>& picture, float aspect)
{
    run_spots(info, picture.xres(), picture.yres(), aspect, [&](glm::ivec2 lo, glm::ivec2 hi) {
        auto rows = [&](int y) { return read_ycbcra{row_at(picture(), picture.stride_in_bytes(), y)}; };
        return count_spot(rows, std::max(lo.x, 0), std::min(picture.xres(), hi.x), std::max(lo.y, 0),
                          std::min(picture.yres(), hi.y), m_ref_cbcr, m_radius_sq, m_min_count);
    });
}

void hot_spots::operator()(hot_spots_info& info, const bitmap_422<pixel_ycbcr_u8>& picture, float aspect)
{
    run_spots(info, picture.m_xres, picture.m_yres, aspect, [&](glm::ivec2 lo, glm::ivec2 hi) {
        // Whole pairs only: the first column rounds up, the last down.
        int x0 = std::max(lo.x, 0), x1 = std::min(picture.m_xres, hi.x);
        // Pixels 5 to 13 shrink to 6 to 12, which become samples 3, 4 and 5. A pair only partly
        // inside the spot is left out.
        x0 = (x0 + 1) & ~1;
        x1 &= ~1;
        auto rows = [&](int y) { return read_pairs_422{row_at(picture(), picture.m_stride_in_bytes, y)}; };
        return count_spot(rows, x0 / 2, x1 / 2, std::max(lo.y, 0), std::min(picture.m_yres, hi.y), m_ref_cbcr,
                          m_radius_sq, m_min_count);
    });
}

void hot_spots::operator()(hot_spots_info& info, const bitmap<pixel_y_u8>& y, const bitmap<pixel_cbcr_u8>& cbcr,
                           float aspect)
{
    run_spots(info, y.xres(), y.yres(), aspect, [&](glm::ivec2 lo, glm::ivec2 hi) {
        auto rows = [&](int r) { return read_cbcr{row_at(cbcr(), cbcr.stride_in_bytes(), r)}; };
        // Luma corners are halved, dropping any remainder: 5 to 13 becomes samples 2 through 5, so
        // a sample straddling the first edge is included. The limits come from the chroma plane
        // itself, the only one read.
        return count_spot(rows, std::max(lo.x / 2, 0), std::min(cbcr.xres(), hi.x / 2), std::max(lo.y / 2, 0),
                          std::min(cbcr.yres(), hi.y / 2), m_ref_cbcr, m_radius_sq, m_min_count);
    });
}

void hot_spots::operator()(hot_spots_info& info, const bitmap<pixel_y_u8>& y, const bitmap<pixel_cb_u8>& cb,
                           const bitmap<pixel_cr_u8>& cr, float aspect)
{
    run_spots(info, y.xres(), y.yres(), aspect, [&](glm::ivec2 lo, glm::ivec2 hi) {
        auto rows = [&](int r) {
            return read_cb_cr{row_at(cb(), cb.stride_in_bytes(), r), row_at(cr(), cr.stride_in_bytes(), r)};
        };
        // The size of the Cb plane bounds the reads of both planes, so the Cr plane must be at
        // least as large.
        return count_spot(rows, std::max(lo.x / 2, 0), std::min(cb.xres(), hi.x / 2), std::max(lo.y / 2, 0),
                          std::min(cb.yres(), hi.y / 2), m_ref_cbcr, m_radius_sq, m_min_count);
    });
}

// The by-value forms run the reference forms, which change only the cache.
hot_spots_info hot_spots::operator()(const bitmap<pixel_bgra_u8>& picture, float aspect) const
{
    hot_spots_info info;
    // The cast is needed because the reference forms are not const members. They assign a result
    // to every spot, so nothing of the default info survives except when the whole test is
    // disabled.
    const_cast<hot_spots&>(*this)(info, picture, aspect);
    return info;
}
hot_spots_info hot_spots::operator()(const bitmap_422<pixel_ycbcr_u8>& picture, float aspect) const
{
    hot_spots_info info;
    const_cast<hot_spots&>(*this)(info, picture, aspect);
    return info;
}
hot_spots_info hot_spots::operator()(const bitmap<pixel_ycbcra_u8>& picture, float aspect) const
{
    hot_spots_info info;
    const_cast<hot_spots&>(*this)(info, picture, aspect);
    return info;
}
hot_spots_info hot_spots::operator()(const bitmap<pixel_y_u8>& y, const bitmap<pixel_cbcr_u8>& cbcr,
                                     float aspect) const
{
    hot_spots_info info;
    const_cast<hot_spots&>(*this)(info, y, cbcr, aspect);
    return info;
}
hot_spots_info hot_spots::operator()(const bitmap<pixel_y_u8>& y, const bitmap<pixel_cb_u8>& cb,
                                     const bitmap<pixel_cr_u8>& cr, float aspect) const
{
    hot_spots_info info;
    const_cast<hot_spots&>(*this)(info, y, cb, cr, aspect);
    return info;
}

}  // namespace Zurudezave::Optic
