// Field interpolation and doubling: the worked columns, the line counts each
// operation writes, every layout's byte columns, and the four alignment
// instances against a plain reference on random pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vision/super_resolution.h"

namespace {

using namespace Kelvo::Bitmaps;
using Zurudezave::Optic::super_resolution::y_x2;
using column = std::vector<int>;

// The rule, one byte column at a time.
void estimates(const column& c, int k, int& lower, int& upper)
{
    // Gives two values for line k: lower for its edge towards line k + 1, upper for its edge
    // towards line k - 1. The names mean position, not size: for 10, 20, 30 at the middle line
    // lower is 30 and upper is 10.
    const int n = static_cast<int>(c.size());
    // A missing neighbour is replaced by the line itself. Its distance is then 0, so on the first
    // and last line both estimates equal the line's own value.
    const int a = c[k], u = c[k > 0 ? k - 1 : k], d = c[k + 1 < n ? k + 1 : k];
    const int lo = std::min(u, d), hi = std::max(u, d);
    // A local peak or dip stays flat. Otherwise the nearer neighbour is taken as it is and
    // mirrored to the other side: for 0, 60, 100 the middle line gives lower 100 and upper 2 * 60
    // - 100 = 20. The mirrored value never passes the farther neighbour, so it stays within
    // 0..255.
    if (a < lo || a > hi) lower = upper = a;
    else if (std::abs(d - a) < std::abs(u - a)) lower = d, upper = 2 * a - d;
    else lower = 2 * a - u, upper = u;
}
int between(const column& c, int k)
{
    // Averages the two estimates that face the gap, l0 from above and u1 from below, rounding
    // halves up; u0 and l1 are not used. For 0, 60, 100 and k = 0 this is (0 + 20 + 1) / 2 = 10.
    // Line k + 1 must exist.
    int l0, u0, l1, u1;
    estimates(c, k, l0, u0);
    estimates(c, k + 1, l1, u1);
    return (l0 + u1 + 1) / 2;
}
// Puts each line at an even position and the interpolated one after it. The last line has no
// successor and is repeated, so n lines always give 2n.
column doubled(const column& c)
{
    column out;
    const int n = static_cast<int>(c.size());
    for (int i = 0; i < n; ++i) {
        out.push_back(c[i]);
        out.push_back(i + 1 < n ? between(c, i) : c[i]);
    }
    return out;
}

bitmap<pixel_y_u8> from_column(const column& c)
{
    bitmap<pixel_y_u8> b(1, static_cast<int>(c.size()), 16);
    for (int i = 0; i < b.yres(); ++i) b(0, i).y = static_cast<std::uint8_t>(c[i]);
    return b;
}
column to_column(const bitmap<pixel_y_u8>& b)
{
    column c;
    for (int i = 0; i < b.yres(); ++i) c.push_back(b(0, i).y);
    return c;
}

TEST(super_resolution, worked_columns)
{
    // In the fourth case 200 is a peak, so both its estimates are 200 and the gaps beside it
    // become (50 + 200 + 1) / 2 = 125. In the fifth, 10 and 13 give 12 through the upward
    // rounding.
    const struct { column in, out; } cases[] = {
        {{10, 20, 30, 40, 50, 60}, {10, 10, 20, 25, 30, 35, 40, 45, 50, 60, 60, 60}},
        {{0, 0, 100, 100}, {0, 0, 0, 50, 100, 100, 100, 100}},
        {{0, 60, 100}, {0, 10, 60, 100, 100, 100}},
        {{50, 200, 50, 50}, {50, 125, 200, 125, 50, 50, 50, 50}},
        {{10, 13}, {10, 12, 13, 13}},
        {{77}, {77, 77}},
        {{9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const auto& t : cases) {
        const auto src = from_column(t.in);
        bitmap<pixel_y_u8> dst(1, 2 * src.yres(), 16);
        y_x2::rescale(src, dst, true);
        EXPECT_EQ(to_column(dst), t.out);
        // Ties the reference itself to the hand-worked table, since the random test below relies
        // on it.
        EXPECT_EQ(doubled(t.in), t.out);
        // The bottom field is the flipped result of the top field on the flipped column.
        column rev(t.in.rbegin(), t.in.rend()), expect = doubled(rev);
        std::reverse(expect.begin(), expect.end());
        y_x2::rescale(src, dst, false);
        EXPECT_EQ(to_column(dst), expect);
    }
    // decomb with three lines copies line 0 into line 1; the odd last line is untouched.
    auto three = from_column({40, 99, 80});
    y_x2::decomb(three);
    EXPECT_EQ(to_column(three), (column{40, 40, 80}));
    auto five = from_column({10, 0, 30, 0, 77});
    y_x2::decomb(five);
    EXPECT_EQ(to_column(five), (column{10, 20, 30, 30, 77}));
    // One line makes no pair, so decomb writes nothing and the 1 remains, while f0_to_f1 treats
    // the line as the last one and copies it.
    auto one = from_column({5});
    auto out = from_column({1});
    y_x2::decomb(one, out);
    EXPECT_EQ(out(0, 0).y, 1);
    y_x2::f0_to_f1(one, out);
    EXPECT_EQ(out(0, 0).y, 5);
}

// Random pictures of awkward widths through all five operations, with both
// alignments of source and destination and bottom-up sources; every byte is
// checked against the column rule and the bytes around the lines stay put.
TEST(super_resolution, every_operation_matches_the_rule_in_all_instances)
{
    std::mt19937 rng(7);
    for (const int width : {1, 3, 4, 5, 16, 21, 37, 64}) {
        for (const int lines : {2, 5, 8}) {
            for (int variant = 0; variant < 8; ++variant) {
                // The three bits of variant pick the case: 5, for example, means a shifted source
                // stored bottom-up and an unshifted destination.
                const bool src_off = variant & 1, dst_off = variant & 2, flip = variant & 4;
                // A multiple of 16 that is at least width + 16, for example 32 for width 1 and 48
                // for width 21. All lines thus share the alignment of the first, and the spare
                // bytes hold the shift and the guard area.
                const int stride = (width + 31) / 16 * 16;
                std::vector<std::uint8_t> sbuf(static_cast<std::size_t>(stride * lines + 16));
                // Mostly values of 100..139 with about one byte in four drawn from the full range,
                // so that gentle slopes and sharp peaks both occur.
                for (auto& b : sbuf) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 100 + rng() % 40);
                bitmap<pixel_y_u8> src;
                std::uint8_t* s0 = sbuf.data() + (src_off ? 1 : 0);
                if (flip) src.reference_in_bytes(reinterpret_cast<pixel_y_u8*>(s0 + stride * (lines - 1)), width, lines, -stride);
                else src.reference_in_bytes(reinterpret_cast<pixel_y_u8*>(s0), width, lines, stride);
                std::vector<column> cols(width);
                for (int x = 0; x < width; ++x)
                    for (int y = 0; y < lines; ++y) cols[x].push_back(src(x, y).y);

                // The spare line shows from which end an operation writes: the top-field
                // operations leave the last line alone, the bottom-field ones the first.
                const int m = 2 * lines + 1;  // one spare line
                std::vector<std::uint8_t> dbuf(static_cast<std::size_t>(stride * m + 32), 0xEE);
                bitmap<pixel_y_u8> dst;
                dst.reference_in_bytes(reinterpret_cast<pixel_y_u8*>(dbuf.data() + (dst_off ? 3 : 0)), width, m, stride);
                // Works out the expected columns for one operation, with 0xEE wherever nothing may
                // be written, and then refills the destination so that the next operation starts
                // clean. The number passed must match the call just before it.
                auto check = [&](int op) {
                    for (int x = 0; x < width; ++x) {
                        const column& c = cols[x];
                        column want(m, 0xEE);
                        const int n = lines, h = lines / 2;
                        if (op == 0) {  // rescale top
                            const column d = doubled(c);
                            for (int i = 0; i < 2 * n; ++i) want[i] = d[i];
                        } else if (op == 1) {  // rescale bottom
                            column r(c.rbegin(), c.rend());
                            const column d = doubled(r);
                            for (int i = 0; i < 2 * n; ++i) want[m - 1 - i] = d[i];
                        } else if (op == 2) {  // f0_to_f1
                            for (int i = 0; i < n; ++i) want[i] = i + 1 < n ? between(c, i) : c[i];
                        } else if (op == 3) {  // f1_to_f0
                            // The mirror image of f0_to_f1: the first line is the copied one, and
                            // the n results end at the destination's last line.
                            for (int i = 0; i < n; ++i) want[m - n + i] = i == 0 ? c[0] : between(c, i - 1);
                        } else {  // decomb into a destination
                            column f0;
                            for (int i = 0; i < h; ++i) f0.push_back(c[2 * i]);
                            const column d = doubled(f0);
                            for (int i = 0; i < 2 * h; ++i) want[i] = d[i];
                        }
                        for (int y = 0; y < m; ++y)
                            ASSERT_EQ(dst(x, y).y, want[y]) << "op " << op << " w " << width << " n " << lines
                                                            << " v " << variant << " x " << x << " y " << y;
                    }
                    for (int y = 0; y < m; ++y)
                        for (int x = width; x < stride - (dst_off ? 3 : 0); ++x) ASSERT_EQ(dst(x, y).y, 0xEE);
                    std::fill(dbuf.begin(), dbuf.end(), 0xEE);
                };
                y_x2::rescale(src, dst, true);
                check(0);
                y_x2::rescale(src, dst, false);
                check(1);
                y_x2::f0_to_f1(src, dst);
                check(2);
                y_x2::f1_to_f0(src, dst);
                check(3);
                y_x2::decomb(src, dst);
                check(4);
            }
        }
    }
}

TEST(super_resolution, layouts_interpolate_every_byte_column)
{
    // A 4:2:2 picture of odd width: its last pair is processed whole.
    bitmap_422<pixel_ycbcr_u8> a;
    ASSERT_TRUE(a.resize(5, 4));
    for (int y = 0; y < 4; ++y)
        for (int p = 0; p < 3; ++p) a.ptr(y)[p] = {std::uint8_t(10 * y), std::uint8_t(20 * y), std::uint8_t(30 * y), std::uint8_t(40 * y)};
    // self shares a's memory, so source and destination are the same picture.
    bitmap_422<pixel_ycbcr_u8> self;
    self.reference(a);
    y_x2::decomb(a, self);  // same address and stride: in place
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(a.ptr(1)[p].cb, 10);  // (0 + 20) / 2, rounded up
        EXPECT_EQ(a.ptr(1)[p].y1, 40);
        EXPECT_EQ(a.ptr(3)[p].y0, 40);  // copy of line 2
    }
    bitmap<pixel_bgra_u8> bgra(3, 2, 16), out(3, 4, 16);
    bgra = pixel_bgra_u8{10, 20, 30, 40};
    for (int x = 0; x < 3; ++x) bgra(x, 1) = {13, 24, 35, 46};
    y_x2::rescale(bgra, out, true);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(out(x, 1).b, 12);
        EXPECT_EQ(out(x, 1).a, 43);
        EXPECT_EQ(out(x, 3).a, 46);
    }
}

}  // namespace
