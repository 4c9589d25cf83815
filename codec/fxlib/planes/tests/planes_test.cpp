// Fills, copies and widening of planes and semi-planar pictures, against
// references written from the rules, and the worked values.
#include "codec/fxlib/planes/plane_copy.h"
#include "codec/fxlib/planes/plane_fill.h"
#include "codec/fxlib/planes/plane_widen.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace fxlib_test;

namespace {

using bytes = std::vector<uint8_t>;

// The source chroma row that destination row j of a 4:2:0 to 4:2:2 widening
// reads: j / 2, the last existing row for an odd last row; -1 when the
// picture has no chroma row (height 1).
int chroma_row_for(int j, int height)
{
    const int rows = height / 2;
    if (rows == 0) return -1;
    // At height 5 there are 2 chroma rows, so j = 4 gives min(2, 1) = 1 and row 1 serves rows 2, 3
    // and 4.
    return std::min(j / 2, rows - 1);
}

// Each 8-bit value becomes the high byte of a little-endian 16-bit unit, so v turns into v * 256:
// 0x7F is stored as 00 7F, which reads back as 0x7F00. count is in values, not pixel pairs, and d
// needs 2 * count bytes.
void widen_row_ref(const uint8_t* s, uint8_t* d, int count)
{
    for (int i = 0; i < count; ++i) {
        d[2 * i] = 0;
        d[2 * i + 1] = s[i];
    }
}

// Builds a case with no source and one destination of w units by h rows. The entry carries its own
// fill value, so unit must be what that value leaves in memory. entry is a plain function pointer,
// so the lambdas passed in may not capture anything.
kernel_case fill_case(std::string name, int unit_bytes, uint16_t unit,
                      void (*entry)(const planes&, int, int))
{
    kernel_case c;
    c.name = std::move(name);
    // The case outlives this call, so the lambdas copy unit_bytes, unit and entry; capturing by
    // reference would leave them dangling.
    c.destinations = {custom([=](int w) { return w * unit_bytes; }, [](int h) { return h; }, unit_bytes)};
    c.run = [entry](const planes&, const planes& d, int w, int h) { entry(d, w, h); };
    c.reference = [=](const planes&, const planes& d, int w, int h) {
        // The unit is written low byte first whatever the host's byte order: 0x1080 gives 0x80 at
        // b = 0, then 0x10 at b = 1.
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < unit_bytes; ++b) d[0].row(r)[x * unit_bytes + b] = uint8_t(unit >> (8 * b));
    };
    return c;
}

}  // namespace

TEST(fxlib_planes, fills_match_the_reference)
{
    // In memory 0x1080 is 80 10, a chroma byte of 128 followed by a luma byte of 16, which is
    // video-range black in UYVY order.
    run_kernel_case(fill_case("fill_uyvy_black", 2, 0x1080, [](const planes& d, int w, int h) {
        fxlib::fill_uyvy_black(d[0].data, d[0].stride, w, h);
    }));
    // Only the low 8 bits of the value count.
    run_kernel_case(fill_case("fill_plane_u8", 1, 0xC3, [](const planes& d, int w, int h) {
        fxlib::fill_plane_u8(d[0].data, d[0].stride, w, h, 0x1C3);
    }));
    // The two bytes differ, so a swapped byte order shows: the plane must hold EF BE, not BE EF.
    run_kernel_case(fill_case("fill_plane_u16", 2, 0xBEEF, [](const planes& d, int w, int h) {
        fxlib::fill_plane_u16(d[0].data, d[0].stride, w, h, 0xBEEF);
    }));
}

TEST(fxlib_planes, fill_worked_values)
{
    // A 3 x 2 plane with stride 16 gets bytes 0-2 and 16-18 only; with
    // stride 3 the 6 bytes are one run.
    bytes p(40, 0);
    fxlib::fill_plane_u8(p.data(), 16, 3, 2, 255);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], (i < 3 || (i >= 16 && i < 19)) ? 255 : 0) << i;
    // The picture takes 6 of the 8 bytes; the last two must stay 0, which catches a single run
    // that goes too far.
    bytes q(8, 0);
    fxlib::fill_plane_u8(q.data(), 3, 3, 2, 255);
    EXPECT_EQ(q, (bytes{255, 255, 255, 255, 255, 255, 0, 0}));

    // The start value 0x11 differs from both fills, and the second fill runs over the first, so
    // each call has to write all 6 bytes to pass.
    bytes u(6, 0x11);
    fxlib::fill_plane_u16(u.data(), 6, 3, 1, 65535);
    EXPECT_EQ(u, bytes(6, 0xFF));
    fxlib::fill_plane_u16(u.data(), 6, 3, 1, 0);
    EXPECT_EQ(u, bytes(6, 0));

    bytes black(8, 0);
    fxlib::fill_uyvy_black(black.data(), 8, 4, 1);
    EXPECT_EQ(black, (bytes{0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10}));
}

TEST(fxlib_planes, copies_match_the_reference)
{
    // Shared by both copies, which differ only in bytes per pixel. Widths are in pixels, so a row
    // of 5 pixels is 5 bytes for u8 and 10 for u16.
    auto copy_case = [](std::string name, int bytes_per_pixel, kernel_fn run) {
        kernel_case c;
        c.name = std::move(name);
        c.sources = {full_plane(bytes_per_pixel)};
        c.destinations = {full_plane(bytes_per_pixel)};
        c.run = std::move(run);
        c.reference = [=](const planes& s, const planes& d, int w, int h) {
            // Only the picture bytes of a row are copied, never the padding up to the stride. w
            // must not be negative here, as the cast would make a huge size of it.
            for (int r = 0; r < h; ++r) std::memcpy(d[0].row(r), s[0].row(r), size_t(w * bytes_per_pixel));
        };
        return c;
    };
    run_kernel_case(copy_case("copy_plane_u8", 1, [](const planes& s, const planes& d, int w, int h) {
        fxlib::copy_plane_u8(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    }));
    run_kernel_case(copy_case("copy_plane_u16", 2, [](const planes& s, const planes& d, int w, int h) {
        fxlib::copy_plane_u16(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    }));
}

TEST(fxlib_planes, nv12_copies_match_the_reference)
{
    // NV12 chroma: height / 2 rows of (width / 2) x 2 bytes.
    kernel_case c;
    c.name = "copy_nv12";
    // Both dimensions round down: a 5 x 3 picture has one chroma row of 4 bytes, so the fifth
    // column and the third luma row have no chroma of their own.
    const plane_shape chroma = custom([](int w) { return w / 2 * 2; }, [](int h) { return h / 2; });
    c.sources = {full_plane(1), chroma};
    c.destinations = {full_plane(1), chroma};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::copy_nv12(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, d[1].data,
                         d[1].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r) std::memcpy(d[0].row(r), s[0].row(r), size_t(w));
        for (int r = 0; r < h / 2; ++r) std::memcpy(d[1].row(r), s[1].row(r), size_t(w / 2 * 2));
    };
    run_kernel_case(c);

    // NV16 chroma: one row of width bytes per luma row, from the NV12 row j / 2.
    kernel_case n;
    n.name = "nv12_to_nv16";
    n.sources = {full_plane(1), half_rows(1)};
    // The destination chroma has as many rows as the luma, while the source has one for every two;
    // chroma_row_for links the two.
    n.destinations = {full_plane(1), full_plane(1)};
    n.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::nv12_to_nv16(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, d[1].data,
                            d[1].stride, w, h);
    };
    n.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r) std::memcpy(d[0].row(r), s[0].row(r), size_t(w));
        // A row here is all w bytes, not w / 2 * 2 as in the NV12 copy, so at width 5 the fifth
        // chroma byte is copied too. At height 1 there is no source row, and the destination row
        // keeps what it held.
        for (int j = 0; j < h; ++j)
            if (int r = chroma_row_for(j, h); r >= 0) std::memcpy(d[1].row(j), s[1].row(r), size_t(w));
    };
    run_kernel_case(n);
}

TEST(fxlib_planes, widening_matches_the_reference)
{
    kernel_case c;
    c.name = "plane_u8_to_u16";
    c.sources = {full_plane(1)};
    c.destinations = {full_plane(2)};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::plane_u8_to_u16(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r) widen_row_ref(s[0].row(r), d[0].row(r), w);
    };
    run_kernel_case(c);

    kernel_case p;
    p.name = "nv12_to_p216";
    p.sources = {full_plane(1), half_rows(1)};
    // Both destination planes have full height and 2 bytes per value.
    p.destinations = {full_plane(2), full_plane(2)};
    p.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::nv12_to_p216(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, d[1].data,
                            d[1].stride, w, h);
    };
    p.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r) widen_row_ref(s[0].row(r), d[0].row(r), w);
        // Cb and Cr bytes are widened one by one, so w interleaved chroma bytes fill 2 * w
        // destination bytes and the order of the pair is kept.
        for (int j = 0; j < h; ++j)
            if (int r = chroma_row_for(j, h); r >= 0) widen_row_ref(s[1].row(r), d[1].row(j), w);
    };
    run_kernel_case(p);
}

TEST(fxlib_planes, widening_and_nv12_worked_values)
{
    const bytes v{0x00, 0x7F, 0xFF};
    // Filled with 0x11 so that the zero low bytes have to be written. 0xFF must become 0xFF00, not
    // 0xFFFF: the value is shifted up, not stretched to the full 16-bit range.
    bytes wide(6, 0x11);
    fxlib::plane_u8_to_u16(v.data(), 3, wide.data(), 6, 3, 1);
    EXPECT_EQ(wide, (bytes{0x00, 0x00, 0x00, 0x7F, 0x00, 0xFF}));

    // Width 5: 4 chroma bytes per row; height 1: no chroma at all.
    const bytes y(10, 1), cbcr{1, 2, 3, 4, 5};
    bytes dy(10, 0), dc(5, 0);
    fxlib::copy_nv12(y.data(), 5, cbcr.data(), 5, dy.data(), 5, dc.data(), 5, 5, 2);
    EXPECT_EQ(dc, (bytes{1, 2, 3, 4, 0}));
    // Clears the 1, 2, 3, 4 left by the copy above, so that any chroma write at height 1 shows.
    dc.assign(5, 0);
    fxlib::copy_nv12(y.data(), 5, cbcr.data(), 5, dy.data(), 5, dc.data(), 5, 5, 1);
    EXPECT_EQ(dc, bytes(5, 0));
}

TEST(fxlib_planes, p216_and_nv16_chroma_rows_serve_two_rows_and_an_odd_last_row)
{
    // Source chroma buffers hold exactly the height / 2 rows that exist, so a
    // read of one more row is caught by the address checker.
    struct row_case {
        int height;
        std::vector<int> source_row_of;  // per destination chroma row; -1: not written
    };
    // The rows are spelled out instead of taken from chroma_row_for, so a mistake in that helper
    // cannot hide here. At height 5, rows 0 and 1 read source row 0, and rows 2, 3 and 4 read row
    // 1.
    const row_case cases[] = {{4, {0, 0, 1, 1}}, {3, {0, 0, 0}}, {5, {0, 0, 1, 1, 1}}, {1, {-1}}};
    constexpr int w = 4;
    for (const row_case& rc : cases) {
        const int rows = rc.height / 2;
        const bytes y(size_t(w * rc.height), 7);
        bytes cbcr(size_t(w * rows));
        // Row 0 holds 1 to 4 and row 1 holds 11 to 14, so a wrong value tells both the row and the
        // column it was read from.
        for (size_t i = 0; i < cbcr.size(); ++i) cbcr[i] = uint8_t(10 * (i / w) + i % w + 1);
        // 0xEE marks bytes nobody wrote; it is not among the chroma values above, nor is it the
        // zero low byte of a widened one.
        bytes dy(size_t(2 * w * rc.height)), p216(size_t(2 * w * rc.height), 0xEE);
        bytes ny(size_t(w * rc.height)), nv16(size_t(w * rc.height), 0xEE);
        // At height 1 the chroma buffer is empty and a null pointer is passed, so the entry must
        // not read chroma at all.
        fxlib::nv12_to_p216(y.data(), w, cbcr.empty() ? nullptr : cbcr.data(), w, dy.data(), 2 * w, p216.data(),
                            2 * w, w, rc.height);
        fxlib::nv12_to_nv16(y.data(), w, cbcr.empty() ? nullptr : cbcr.data(), w, ny.data(), w, nv16.data(), w,
                            w, rc.height);
        for (int j = 0; j < rc.height; ++j) {
            const int r = rc.source_row_of[size_t(j)];
            for (int x = 0; x < w; ++x) {
                // The source index is formed only for r >= 0; with r = -1 the cast to size_t would
                // wrap to a huge index.
                const uint8_t want = r < 0 ? 0xEE : cbcr[size_t(r * w + x)];
                EXPECT_EQ(nv16[size_t(j * w + x)], want) << "height " << rc.height << " row " << j;
                // The value sits in the odd byte of each 16-bit unit and zero in the even one; in
                // a row that is not written both stay 0xEE.
                EXPECT_EQ(p216[size_t(2 * (j * w + x)) + 1], want) << "height " << rc.height << " row " << j;
                EXPECT_EQ(p216[size_t(2 * (j * w + x))], r < 0 ? 0xEE : 0);
            }
        }
    }
}

TEST(fxlib_planes, negative_heights_write_nothing)
{
    // Tight strides, so that the one-run branch sees the negative product too.
    const bytes src(256, 9);
    // One signature fits all entries: source, first destination, second destination, height. Those
    // with a single destination ignore the third pointer, fills ignore the source, and the
    // semi-planar ones read the same source as luma and chroma. Each stride equals the row's byte
    // length, for example 16 for 8 UYVY pixels.
    const std::vector<std::pair<const char*, void (*)(const uint8_t*, uint8_t*, uint8_t*, int)>> entries{
        {"fill_uyvy_black", [](const uint8_t*, uint8_t* d, uint8_t*, int h) { fxlib::fill_uyvy_black(d, 16, 8, h); }},
        {"fill_plane_u8", [](const uint8_t*, uint8_t* d, uint8_t*, int h) { fxlib::fill_plane_u8(d, 8, 8, h, 1); }},
        {"fill_plane_u16",
         [](const uint8_t*, uint8_t* d, uint8_t*, int h) { fxlib::fill_plane_u16(d, 16, 8, h, 1); }},
        {"copy_plane_u8",
         [](const uint8_t* s, uint8_t* d, uint8_t*, int h) { fxlib::copy_plane_u8(s, 8, d, 8, 8, h); }},
        {"copy_plane_u16",
         [](const uint8_t* s, uint8_t* d, uint8_t*, int h) { fxlib::copy_plane_u16(s, 16, d, 16, 8, h); }},
        {"plane_u8_to_u16",
         [](const uint8_t* s, uint8_t* d, uint8_t*, int h) { fxlib::plane_u8_to_u16(s, 8, d, 16, 8, h); }},
        {"copy_nv12",
         [](const uint8_t* s, uint8_t* d, uint8_t* c, int h) { fxlib::copy_nv12(s, 8, s, 8, d, 8, c, 8, 8, h); }},
        {"nv12_to_nv16",
         [](const uint8_t* s, uint8_t* d, uint8_t* c, int h) { fxlib::nv12_to_nv16(s, 8, s, 8, d, 8, c, 8, 8, h); }},
        {"nv12_to_p216", [](const uint8_t* s, uint8_t* d, uint8_t* c, int h) {
             fxlib::nv12_to_p216(s, 8, s, 8, d, 16, c, 16, 8, h);
         }}};
    for (const auto& [name, entry] : entries) {
        // Fresh buffers for every entry, so that a stray write is reported under the name of the
        // entry that made it. Both are compared even where an entry has only one destination.
        bytes d(256, 0xEE), c(256, 0xEE);
        entry(src.data(), d.data(), c.data(), -2);
        EXPECT_EQ(d, bytes(256, 0xEE)) << name;
        EXPECT_EQ(c, bytes(256, 0xEE)) << name;
    }
}
