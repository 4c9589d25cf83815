// The corner detector against a plain per-pixel reference of the same
// detection (segment test on half-luma, strength, suppression in scan order):
// checkerboards, random filled rectangles and photo-like noise at odd sizes
// and several thresholds, on every instruction set this processor runs.
// Candidates with their strengths after suppression, features and the count
// must all be equal. Frames are views of buffers of exactly their rows, so a
// read past the last row or a row's end shows under AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vision/corner_detection.h"
#include "vision/corner_test_selection.h"

namespace {

using Kelvo::Bitmaps::bitmap_422;
using Kelvo::Bitmaps::pixel_ycbcr_u8;
using Zurudezave::Optic::corner::detection;
using Zurudezave::Optic::corner::feature_point;
namespace corner = Zurudezave::Optic::corner;

// Offsets of the 16 circle pixels, in order around the centre from the one straight above. Entry k
// becomes bit k of the masks in reference_detection, so neighbouring entries must stay neighbours
// on the circle or the run of nine would mean nothing.
constexpr int g_circle[16][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},  {2, 2},  {1, 3},
                                 {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};

// A luma picture, row after row.
struct luma_picture {
    // Rows follow each other without padding, and at() checks nothing: callers keep x in 0..w-1
    // and r in 0..h-1.
    int w = 0, h = 0;
    std::vector<std::uint8_t> y;
    std::uint8_t at(int x, int r) const { return y[static_cast<std::size_t>(r * w + x)]; }
};

luma_picture checkerboard(int w, int h, int square, std::mt19937& rng)
{
    luma_picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h))};
    // Dark is 0..99 and bright 150..255, so the squares differ by at least 51 levels, which the
    // small thresholds find and the large ones may not.
    const auto dark = static_cast<std::uint8_t>(rng() % 100), bright = static_cast<std::uint8_t>(150 + rng() % 106);
    // The parity of square column plus square row picks the colour: with squares of 5, (4, 0) is
    // dark, (5, 0) bright and (5, 5) dark again.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) p.y[static_cast<std::size_t>(r * w + c)] = ((r / square + c / square) & 1) ? bright : dark;
    return p;
}

luma_picture rectangles(int w, int h, std::mt19937& rng)
{
    luma_picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 128)};
    // The number grows with the area: 17x17 gets 4 rectangles, 640x45 gets 100. Later ones paint
    // over earlier ones, which makes corners where they overlap.
    const int count = 4 + w * h / 300;
    for (int k = 0; k < count; ++k) {
        const int x0 = static_cast<int>(rng() % static_cast<unsigned>(w)), y0 = static_cast<int>(rng() % static_cast<unsigned>(h));
        const int rw = 1 + static_cast<int>(rng() % 40), rh = 1 + static_cast<int>(rng() % 40);
        const auto v = static_cast<std::uint8_t>(rng() % 256);
        // The start lies inside the picture but the size may run past it, so both ends are limited
        // to the picture.
        for (int r = y0; r < std::min(h, y0 + rh); ++r)
            for (int c = x0; c < std::min(w, x0 + rw); ++c) p.y[static_cast<std::size_t>(r * w + c)] = v;
    }
    return p;
}

// Value noise over octaves of 32 down to 2 pixels through a steep S-curve,
// with grain: flat patches, edges of every slope and fine texture.
luma_picture photo_noise(int w, int h, std::mt19937& rng)
{
    std::vector<float> sum(static_cast<std::size_t>(w * h), 0.0f);
    float amplitude = 1.0f;
    for (int cell = 32; cell >= 2; cell /= 2, amplitude *= 0.85f) {
        // Each pixel reads the grid node at its cell and the next one right and below, so a partly
        // filled last cell needs two nodes more than w / cell.
        const int gw = w / cell + 2;
        std::vector<float> grid(static_cast<std::size_t>(gw * (h / cell + 2)));
        for (float& g : grid) g = static_cast<float>(rng() % 1024) / 1023.0f;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const float fx = static_cast<float>(c % cell) / static_cast<float>(cell);
                const float fy = static_cast<float>(r % cell) / static_cast<float>(cell);
                const float* g = grid.data() + (r / cell) * gw + c / cell;
                // Bilinear blend of the cell's four corner nodes: first along x on the upper and
                // lower edge, then along y between the two.
                const float top = g[0] + (g[1] - g[0]) * fx, bottom = g[gw] + (g[gw + 1] - g[gw]) * fx;
                sum[static_cast<std::size_t>(r * w + c)] += amplitude * (top + (bottom - top) * fy);
            }
    }
    const auto [lo, hi] = std::minmax_element(sum.begin(), sum.end());
    // The lower limit on the half range avoids a division by zero should all sums be equal.
    const float mid = (*lo + *hi) / 2, half = std::max(1e-6f, (*hi - *lo) / 2);
    luma_picture p{w, h, std::vector<std::uint8_t>(sum.size())};
    for (std::size_t i = 0; i < sum.size(); ++i) {
        // The curve ends near 1 and 255 and the grain adds -4..4, so the sum can reach about -3 or
        // 259; it is clamped before the cast. The remainder becomes an int before 4 is taken off,
        // since unsigned arithmetic would wrap.
        const float v = 128.0f + 127.0f * std::tanh(5.0f * (sum[i] - mid) / half) +
                        static_cast<float>(static_cast<int>(rng() % 9) - 4);
        p.y[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
    return p;
}

// The detection spelled out pixel by pixel.
struct reference_result {
    // Candidates keep their place after suppression with strength 0; features holds those that
    // remain, in the same order.
    std::vector<feature_point> candidates, features;
    int count = 0;
};

reference_result reference_detection(const luma_picture& p, int t)
{
    reference_result out;
    // The threshold is given in full luma steps but compared on halved values, so it is split in
    // two. An odd one gives the spare step to the brighter side: 71 becomes 35 below and 36 above.
    const int lo = t / 2, hi = t - lo;
    // The border of 8 keeps the circle's reach of 3 well inside the picture and makes 17x17 the
    // smallest frame with a pixel to test, namely (8, 8).
    for (int y = 8; y < p.h - 8; ++y)
        for (int x = 8; x < p.w - 8; ++x) {
            const int c = p.at(x, y) >> 1;
            // Halved luma lies in 0..127 and both comparisons are strict, so a limit of 0 or less
            // below, or 127 above, can't be passed. At threshold 254 this holds for every centre
            // and no candidate is found.
            const int low = std::max(c - lo, -128), high = std::min(c + hi, 127);
            unsigned darker = 0, brighter = 0;
            int strength = 0;
            for (int k = 0; k < 16; ++k) {
                const int v = p.at(x + g_circle[k][0], y + g_circle[k][1]);
                darker |= static_cast<unsigned>((v >> 1) < low) << k;
                brighter |= static_cast<unsigned>((v >> 1) > high) << k;
                // Strength uses the full luma, not the halved one. Its maximum, 16 * 255 = 4080,
                // fits 16 bits, and a candidate has at least nine differing pixels, so its
                // strength starts above 0 and 0 is free to mean suppressed.
                strength += std::abs(v - p.at(x, y));
            }
            auto arc_of_9 = [](unsigned m) {
                // The mask is written twice in a row so that a run may cross from entry 15 to
                // entry 0: bits 12..15 with 0..4 become bits 12..20 and are found at k = 12.
                const unsigned twice = m | (m << 16);
                for (int k = 0; k < 16; ++k)
                    if (((twice >> k) & 0x1FFu) == 0x1FFu) return true;
                return false;
            };
            // The nine pixels must all be darker or all be brighter; a run that mixes the two does
            // not count.
            if (arc_of_9(darker) || arc_of_9(brighter))
                out.candidates.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                          static_cast<std::uint16_t>(strength)});
        }
    // Suppression: each candidate, in scan order, against its right
    // neighbour and, when the next candidate row is the row just below, the
    // three below it; the first comparison it does not win ends its turn.
    std::vector<int> index(static_cast<std::size_t>(p.w * p.h), -1);
    // Maps each pixel to its candidate's place in the list, -1 where there is none, so a neighbour
    // is found without searching.
    for (std::size_t k = 0; k < out.candidates.size(); ++k)
        index[static_cast<std::size_t>(out.candidates[k].y * p.w + out.candidates[k].x)] = static_cast<int>(k);
    auto& c = out.candidates;
    for (std::size_t k = 0; k < c.size(); ++k) {
        // A candidate that an earlier one has already beaten takes no turn, so it can't suppress
        // others.
        if (c[k].strength == 0) continue;
        const int x = c[k].x, y = c[k].y;
        std::size_t next_row = k;
        while (next_row < c.size() && c[next_row].y == y) ++next_row;
        const bool below = next_row < c.size() && c[next_row].y == y + 1;
        // The left neighbour and the three above are not looked at: they come earlier in scan
        // order and had their own turn against this candidate.
        const int neighbours[4][2] = {{x + 1, y}, {x - 1, y + 1}, {x, y + 1}, {x + 1, y + 1}};
        for (int n = 0; n < (below ? 4 : 1); ++n) {
            const int q = index[static_cast<std::size_t>(neighbours[n][1] * p.w + neighbours[n][0])];
            if (q < 0) continue;
            // On a tie the earlier candidate goes: of two equal strengths at (10, 9) and (11, 9),
            // the one at x = 11 stays. The break leaves the neighbours not yet compared as they
            // are, so the order of the four matters.
            if (c[k].strength <= c[static_cast<std::size_t>(q)].strength) {
                c[k].strength = 0;
                break;
            }
            c[static_cast<std::size_t>(q)].strength = 0;
        }
        // Counting here is final, because later candidates look only right and down and can't
        // suppress this one any more.
        if (c[k].strength != 0) ++out.count;
    }
    for (const auto& f : c)
        if (f.strength != 0) out.features.push_back(f);
    return out;
}

// The picture as a 4:2:2 frame over a buffer of exactly its rows (no padding
// after the last one), with random chroma; `flipped` walks the rows bottom up
// through a negative stride.
struct frame_over_buffer {
    // The frame is a view into this memory. The vector gets its size before the view is made and
    // must not be resized afterwards.
    std::vector<pixel_ycbcr_u8> pairs;
    bitmap_422<pixel_ycbcr_u8> frame;

    frame_over_buffer(const luma_picture& p, bool flipped, std::mt19937& rng)
    {
        const int per_row = (p.w + 1) / 2;
        pairs.resize(static_cast<std::size_t>(per_row * p.h));
        for (int r = 0; r < p.h; ++r) {
            pixel_ycbcr_u8* row = pairs.data() + (flipped ? p.h - 1 - r : r) * per_row;
            for (int i = 0; i < per_row; ++i) {
                // With an odd width the last pair's second luma belongs to no pixel; it gets a
                // random value, which must not affect the result.
                const auto y1 = 2 * i + 1 < p.w ? p.at(2 * i + 1, r) : static_cast<std::uint8_t>(rng());
                row[i] = {static_cast<std::uint8_t>(rng()), p.at(2 * i, r), static_cast<std::uint8_t>(rng()), y1};
            }
        }
        const int stride = per_row * 4;
        // The view starts at the last row in memory and steps back by one row, so row 0 of the
        // frame is still row 0 of the picture and the same reference result applies.
        if (flipped) frame.reference_in_bytes(pairs.data() + (p.h - 1) * per_row, p.w, p.h, -stride);
        else frame.reference_in_bytes(pairs.data(), p.w, p.h, stride);
    }
};

bool same(const std::vector<feature_point>& a, const std::vector<feature_point>& b, std::string& where)
{
    // Comparing the sizes first keeps the loop from reading past the end of the shorter list.
    if (a.size() != b.size()) {
        where = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].strength != b[k].strength) {
            where = "entry " + std::to_string(k) + ": (" + std::to_string(a[k].x) + ", " + std::to_string(a[k].y) + ", " +
                    std::to_string(a[k].strength) + ") against (" + std::to_string(b[k].x) + ", " + std::to_string(b[k].y) +
                    ", " + std::to_string(b[k].strength) + ")";
            return false;
        }
    return true;
}

// The selected instruction set outlives a test, so the destructor puts the best one back, also
// when a failed ASSERT leaves the test early.
struct tests_restored {
    ~tests_restored() { corner::select_corner_tests(corner::best_corner_tests()); }
};

TEST(corner_detection_paths, every_instruction_set_equals_the_reference)
{
    tests_restored restore;
    // The baseline is tested on every processor, AVX2 only where it is the best choice, so the
    // test doesn't fail for lack of it.
    std::vector<corner::e_corner_tests> sets = {corner::e_corner_tests_baseline};
    if (corner::best_corner_tests() == corner::e_corner_tests_avx2) sets.push_back(corner::e_corner_tests_avx2);
    struct size_case { int w, h; };
    // Widths around every group and tail length of both instruction sets,
    // the smallest frames that test any pixel, and a few larger ones.
    const size_case sizes[] = {{17, 17}, {18, 19}, {23, 18}, {31, 25}, {33, 21}, {47, 29}, {48, 33}, {49, 20},
                               {57, 27}, {63, 40}, {64, 17}, {65, 31}, {81, 23}, {95, 37}, {131, 77}, {257, 61},
                               {301, 123}, {640, 45}};
    const int thresholds[] = {70, 2, 71, 0, 130, 254};
    // One generator with a fixed seed feeds all pictures and chroma in turn, so runs repeat
    // exactly, but adding or moving a case changes the pictures after it.
    std::mt19937 rng(47);
    int corners_seen = 0;
    for (const size_case& s : sizes)
        for (int kind = 0; kind < 3; ++kind) {
            const luma_picture p = kind == 0   ? checkerboard(s.w, s.h, 5 + static_cast<int>(rng() % 6), rng)
                                   : kind == 1 ? rectangles(s.w, s.h, rng)
                                               : photo_noise(s.w, s.h, rng);
            const bool flipped = (s.w + kind) % 5 == 0;
            const frame_over_buffer f(p, flipped, rng);
            for (const int t : thresholds) {
                // The reference is computed once per picture and threshold and then shared by all
                // instruction sets, so corners_seen does not count a corner once per set.
                const reference_result expected = reference_detection(p, t);
                corners_seen += expected.count;
                for (const auto set : sets) {
                    ASSERT_TRUE(corner::select_corner_tests(set));
                    detection d;
                    // The threshold has to be set first, because assigning the frame is what runs
                    // the detection.
                    d.threshold() = t;
                    d = f.frame;
                    const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h) + " kind " + std::to_string(kind) +
                                             " threshold " + std::to_string(t) + " set " + std::to_string(set);
                    std::string where;
                    // Suppressed candidates are compared too, so a detector that suppresses in
                    // another order can fail here even if its features agree.
                    EXPECT_TRUE(same(d.candidates, expected.candidates, where)) << name << ", candidates " << where;
                    EXPECT_TRUE(same(d.features, expected.features, where)) << name << ", features " << where;
                    EXPECT_EQ(d.no_features, expected.count) << name;
                }
            }
        }
    // Guards against a test that passes because neither side found anything.
    EXPECT_GT(corners_seen, 1000);
}

TEST(corner_detection_paths, selection_refuses_what_the_processor_cannot_run)
{
    tests_restored restore;
    EXPECT_TRUE(corner::select_corner_tests(corner::e_corner_tests_baseline));
    EXPECT_EQ(corner::corner_tests(), corner::e_corner_tests_baseline);
    // A value that names no instruction set is refused, and the check after it shows that the
    // earlier choice stays in force.
    EXPECT_FALSE(corner::select_corner_tests(static_cast<corner::e_corner_tests>(5)));
    EXPECT_EQ(corner::corner_tests(), corner::e_corner_tests_baseline);
    // Selecting AVX2 must succeed exactly when it is the processor's best set, so the test holds
    // with and without AVX2.
    EXPECT_EQ(corner::select_corner_tests(corner::e_corner_tests_avx2), corner::best_corner_tests() == corner::e_corner_tests_avx2);
}

}  // namespace
