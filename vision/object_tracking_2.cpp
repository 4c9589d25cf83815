// The second tracker: a block test with the first chamfer pass in one sweep,
// the second pass from the far corner, and 256 rays from the deepest block.
#include "vision/object_tracking_2.h"

#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "kelvo/bitmaps/image_writer.h"
#include "kelvo/bitmaps/rasterize.h"
#include "vision/debug_output.h"

namespace Zurudezave::Optic {

namespace {

using namespace Kelvo::Bitmaps;

std::once_flag g_directions_once;

// Each pair of pixels takes four bytes, Cb at 0 and Cr at 2, so x = 5 reads pair 2 at byte 8 of
// its line. Nothing here checks x and y; cast_ray clamps them first.
struct ray_context {
    const std::uint8_t* data;
    int stride;
    int ref_cb, ref_cr, ref_tolerance;
    int distance(int x, int y) const
    {
        const std::uint8_t* p = data + static_cast<std::ptrdiff_t>(y) * stride + 4 * (x / 2);
        return std::abs(p[0] - ref_cb) + std::abs(p[2] - ref_cr);
    }
};

// One ray in 16.16: step until off the colour or past an edge, then halve the
// last step until it is at most a pixel. The start point is never read.
void cast_ray(const ray_context& ctx, const int* start, const int* step, const int* bounds, int* end)
{
    // p is the last point taken as on the colour, q the next trial. 64 bits are needed, since
    // 32768 << 16 no longer fits a 32-bit int.
    std::int64_t p[2] = {std::int64_t(start[0]) << 16, std::int64_t(start[1]) << 16};
    std::int64_t q[2] = {std::int64_t(start[0] + step[0]) << 16, std::int64_t(start[1] + step[1]) << 16};
    const std::int64_t hi[2] = {std::int64_t(bounds[0]) << 16, std::int64_t(bounds[1]) << 16};
    for (;;) {
        bool outside = false;
        for (int a = 0; a < 2; ++a) {
            if (q[a] < 0) q[a] = 0, outside = true;
            else if (q[a] > hi[a]) q[a] = hi[a], outside = true;
        }
        if (outside) break;
        if (ctx.distance(static_cast<int>(q[0] >> 16), static_cast<int>(q[1] >> 16)) >= ctx.ref_tolerance) break;
        p[0] = q[0];
        p[1] = q[1];
        q[0] += std::int64_t(step[0]) << 16;
        q[1] += std::int64_t(step[1]) << 16;
    }
    // With p on the colour and q off it or on the border, each round halves the gap: a 20 pixel
    // step shrinks to 10, 5, 2.5, 1.25 and 0.625. The outer point q becomes the end.
    while (std::llabs(q[0] - p[0]) > 65536 || std::llabs(q[1] - p[1]) > 65536) {
        // The midpoint is clamped too: the start may lie off the picture when
        // the deepest block touches its edge.
        const std::int64_t m0 = std::clamp<std::int64_t>((q[0] + p[0]) / 2, 0, hi[0]);
        const std::int64_t m1 = std::clamp<std::int64_t>((q[1] + p[1]) / 2, 0, hi[1]);
        if (ctx.distance(static_cast<int>(m0 >> 16), static_cast<int>(m1 >> 16)) < ctx.ref_tolerance) p[0] = m0, p[1] = m1;
        else q[0] = m0, q[1] = m1;
    }
    end[0] = static_cast<int>(q[0] >> 16);
    end[1] = static_cast<int>(q[1] >> 16);
}

void write_debug_picture(const bitmap_422<pixel_ycbcr_u8>& picture)
{
    const std::wstring path = detail::debug_path("track2.png");
    if (path.empty()) return;
    bitmap<pixel_bgra_u8> out;
    if (out.resize(picture.m_xres, picture.m_yres, 16, 0)) {
        for (int y = 0; y < picture.m_yres; ++y)
            convert_line<pixel_ycbcr_u8, pixel_bgra_u8>(picture.ptr(y), out(y), picture.m_xres);
        if (io::write(path.c_str(), out, L"PNG", 1, 1)) return;
    }
    // A 24-bit picture as the second attempt.
    const int stride = (3 * picture.m_xres + 15) / 16 * 16;
    // Lines are rounded up to 16 bytes, so 1922 pixels take 5776 and not 5766. The inner scope
    // ends bgr, which uses this memory, before it is freed.
    void* memory = mem::alloc(static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(picture.m_yres), 16);
    if (memory == nullptr) return;
    {
        bitmap<pixel_bgr_u8> bgr;
        bgr.reference_in_bytes(static_cast<pixel_bgr_u8*>(memory), picture.m_xres, picture.m_yres, stride);
        for (int y = 0; y < picture.m_yres; ++y)
            convert_line<pixel_ycbcr_u8, pixel_bgr_u8>(picture.ptr(y), bgr(y), picture.m_xres);
        io::write(path.c_str(), bgr, L"PNG");
    }
    mem::free(memory);
}

}  // namespace

bool object_tracking_2::setup(int bw, int bh) const
{
    const glm::vec4 ycbcr = (g_rgb_to_ycbcr * 255.0f) * glm::vec4(m_color.m_r, m_color.m_g, m_color.m_b, 1.0f);
    const auto code = [](float v) { return std::clamp(static_cast<int>(v + 0.5f), 0, 255); };
    m_ref_cb = code(ycbcr[1]);
    m_ref_cr = code(ycbcr[2]);
    // Each lane holds the bytes Cb, 0, Cr, 0. The zeros fall on the luma positions, so the block
    // test must mask luma out before it compares.
    for (auto& lane : m_ref_cbcr) lane = static_cast<std::uint32_t>(m_ref_cb) | (static_cast<std::uint32_t>(m_ref_cr) << 16);
    m_ref_tolerance = code(255.0f * m_tolerance);
    // The outer ring of cells is cleared only here. Neither pass writes to it, so it stays zero
    // and makes the grid's border count as the edge of the area.
    if (m_distances.xres() != bw + 2 || m_distances.yres() != bh + 2 || m_distances() == nullptr) {
        if (!m_distances.resize(bw + 2, bh + 2, 16, 0) || m_distances() == nullptr) return false;
        m_distances = pixel_y_u8{0};
    }
    // Filled once per process; the flag keeps trackers on two threads from
    // filling it at the same time.
    std::call_once(g_directions_once, [] {
        for (int k = 0; k < no_directions; ++k) {
            // The factor is 2 pi / 256, so k = 64 gives (0, 65536), one pixel along y.
            const float a = static_cast<float>(k) * 0.024543693f;
            g_directions[k][0] = static_cast<std::int32_t>(std::floor(std::cos(a) * 65536.0f + 0.5f));
            g_directions[k][1] = static_cast<std::int32_t>(std::floor(std::sin(a) * 65536.0f + 0.5f));
        }
    });
    return true;
}

// Completes the distances with the neighbours to the right and below, so it must follow the block
// test, which covers the other four. In a lone 3 x 3 matching area the middle cell of the bottom
// row drops from 2 to 1 and the centre keeps 2.
int object_tracking_2::chamfer_pass_2(int* const position) const
{
    const int bw = m_distances.xres() - 2, bh = m_distances.yres() - 2;
    int best = 0;
    position[0] = position[1] = 0;
    // Row 1 and column 1 touch the empty ring, so the first pass left them at 1 or less and
    // nothing here could lower them. A best of 0 where they hold 1 makes no difference, as the
    // caller rejects both.
    for (int r = bh; r >= 2; --r) {
        std::uint8_t* row = &m_distances(0, r).y;
        const std::uint8_t* below = &m_distances(0, r + 1).y;
        for (int c = bw; c >= 2; --c) {
            const int v = 1 + std::min({below[c + 1], below[c], below[c - 1], row[c + 1]});
            if (v < row[c]) row[c] = static_cast<std::uint8_t>(v);
            // Among equal depths the first one scanned wins, nearest the bottom and then the
            // right.
            if (row[c] > best) {
                best = row[c];
                position[0] = c - 1;
                position[1] = r - 1;
            }
        }
    }
    return best;
}

void object_tracking_2::operator()(object_tracking_2_info&, const bitmap_422<pixel_ycbcr_u8>& picture, float)
{
    if (!m_enabled) return;
    // A block is 16 x 8 pixels. Remainders are left out: at a width of 1928 the last 8 columns
    // belong to no block, though rays may still enter them.
    const int bw = picture.m_xres / 16, bh = picture.m_yres / 8;
    if (bw < 0 || bh < 0 || !setup(bw, bh)) return;

    // Block test: the mean chroma distance of 64 pairs against the key, and
    // the first pass over the already visited neighbours.
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(g_255));
    const __m128i ref = _mm_load_si128(reinterpret_cast<const __m128i*>(m_ref_cbcr));
    // Sums are compared without dividing by 64: a tolerance of 20 gives 1280, and with 0 no block
    // passes.
    const int limit = 64 * m_ref_tolerance;
    for (int by = 0; by < bh; ++by) {
        std::uint8_t* cell = &m_distances(0, by + 1).y;
        const std::uint8_t* above = &m_distances(0, by).y;
        for (int bx = 0; bx < bw; ++bx) {
            __m128i sum = _mm_setzero_si128();
            for (int l = 0; l < 8; ++l) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(picture.ptr(8 * by + l)) + 32 * bx;
                const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
                const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), mask);
                sum = _mm_add_epi64(sum, _mm_add_epi64(_mm_sad_epu8(a, ref), _mm_sad_epu8(b, ref)));
            }
            // _mm_sad_epu8 leaves a total in each 64-bit half. A block adds up to at most 64 * 510
            // = 32640, so the low 32 bits of each half are enough.
            const int s = _mm_cvtsi128_si32(sum) + _mm_extract_epi32(sum, 2);
            const int c = bx + 1;
            if (s < limit) {
                // Distances past 255 need a picture over 8176 x 2048; they stay 255.
                const int v = 1 + std::min({above[c - 1], above[c], above[c + 1], cell[c - 1]});
                cell[c] = static_cast<std::uint8_t>(std::min(v, 255));
            } else {
                cell[c] = 0;
            }
        }
    }
    int block[2];
    const int d = chamfer_pass_2(block);
    // Depth 2 needs a matching block whose eight neighbours match too. It also keeps the ray steps
    // from being zero, with which the loop in cast_ray might never end.
    if (d < 2) return;

    const int centre[2] = {16 * block[0] + 4, 8 * block[1] + 4};
    const ray_context ctx{reinterpret_cast<const std::uint8_t*>(picture()), picture.m_stride_in_bytes, m_ref_cb,
                          m_ref_cr, m_ref_tolerance};
    const int bounds[2] = {picture.m_xres - 1, picture.m_yres - 1};
    // Kept per call, so that trackers on different threads never share them.
    int ray_ends[no_directions][2];
    for (int k = 0; k < no_directions; ++k) {
        const std::int32_t c = g_directions[k][0], s = g_directions[k][1];
        // Rays start about 8 pixels from centre and advance 10 pixels per unit of depth: d = 3 and
        // k = 0 give a step of (30, 0).
        const int start[2] = {centre[0] + ((8 * c) >> 16), centre[1] + ((8 * s) >> 16)};
        const int step[2] = {(10 * d * c) >> 16, (10 * d * s) >> 16};
        cast_ray(ctx, start, step, bounds, ray_ends[k]);
    }
    // Drawing waits until all rays are cast, because the lines overwrite the chroma that
    // distance() reads.
    auto& target = const_cast<bitmap_422<pixel_ycbcr_u8>&>(picture);
    for (int k = 0; k < no_directions; ++k) rasterize::line(target, centre, ray_ends[k], pixel_ycbcr_u8{128, 255, 128, 255});
    write_debug_picture(picture);
}

// The cast selects the other overload, which changes only mutable members of the tracker. Calls on
// one tracker share its grid and key, so two threads need a tracker each.
const object_tracking_2_info object_tracking_2::operator()(const bitmap_422<pixel_ycbcr_u8>& picture, float aspect) const
{
    object_tracking_2_info info;
    const_cast<object_tracking_2&>(*this)(info, picture, aspect);
    return info;
}

}  // namespace Zurudezave::Optic
