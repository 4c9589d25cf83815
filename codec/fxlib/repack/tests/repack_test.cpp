// Packed 4:2:2 repacking against references written from the rules, and the
// worked values.
#include "codec/fxlib/repack/uyvy_to_semiplanar.h"
#include "codec/fxlib/repack/uyvy_to_yuy2.h"
#include "codec/fxlib/repack/v210_to_uyvy.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace fxlib_test;

namespace {

using bytes = std::vector<uint8_t>;

// The v210 bytes that hold the pairs of width pixels: whole 16-byte groups
// for every three pairs, then the 2 or 3 words a last one or two pairs use.
int v210_row_bytes(int width)
{
    const int pairs = width / 2;
    const int tail[3] = {0, 8, 12};
    return 16 * (pairs / 3) + tail[pairs % 3];
}

// Component i of a v210 stream (12 per 16-byte group), top 8 bits.
uint8_t v210_component(const uint8_t* s, int64_t i)
{
    const uint8_t* word = s + 16 * (i / 12) + 4 * (i % 12 / 3);
    const uint32_t v = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                       uint32_t(word[3]) << 24;
    const uint32_t c = (v >> (10 * (i % 3))) & 1023;
    return uint8_t(c >> 2);
}

void v210_ref_run(const uint8_t* s, uint8_t* d, int64_t count)
{
    for (int64_t i = 0; i < count / 2 * 4; ++i) d[i] = v210_component(s, i);
}

}  // namespace

TEST(fxlib_repack, v210_to_uyvy_matches_the_reference)
{
    kernel_case c;
    c.name = "v210_to_uyvy";
    c.sources = {custom(v210_row_bytes, [](int h) { return h; })};
    c.destinations = {full_plane(2)};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::v210_to_uyvy(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        // Rows that lie back to back are one stream of pixels: for a width
        // that is not a multiple of 6 the pairs then run across rows.
        if (h == 1 || (int64_t(s[0].stride) * 6 == int64_t(w) * 16 && d[0].stride == w * 2)) {
            v210_ref_run(s[0].data, d[0].data, int64_t(w) * h);
            return;
        }
        for (int r = 0; r < h; ++r) v210_ref_run(s[0].row(r), d[0].row(r), w);
    };
    run_kernel_case(c);
}

TEST(fxlib_repack, v210_worked_values)
{
    // One word with 1023, 0, 1023 gives FF 00 FF; 512 gives 128.
    auto word = [](uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t v = a | b << 10 | c << 20;
        return bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    bytes group;
    for (const bytes& w : {word(1023, 0, 1023), word(512, 4, 8), word(12, 16, 20), word(24, 28, 1020)})
        group.insert(group.end(), w.begin(), w.end());
    const bytes all{0xFF, 0x00, 0xFF, 128, 1, 2, 3, 4, 5, 6, 7, 255};

    // Width 6: all 12 bytes; width 4: the first 8; width 3: the first pair.
    struct width_case {
        int width;
        size_t written;
    };
    for (const width_case wc : {width_case{6, 12}, width_case{4, 8}, width_case{3, 4}}) {
        bytes d(12, 0xEE);
        fxlib::v210_to_uyvy(group.data(), 16, d.data(), 12, wc.width, 1);
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(d[i], i < wc.written ? all[i] : 0xEE) << wc.width << " " << i;
    }
}

TEST(fxlib_repack, uyvy_to_yuy2_matches_the_reference)
{
    kernel_case c;
    c.name = "uyvy_to_yuy2";
    c.sources = {full_plane(2)};
    c.destinations = {full_plane(2)};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::uyvy_to_yuy2(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < 2 * w; ++i) d[0].row(r)[i] = s[0].row(r)[i ^ 1];
    };
    run_kernel_case(c);

    const bytes uyvy{0x80, 0x10, 0x80, 0xEB};
    bytes yuy2(4), back(4);
    fxlib::uyvy_to_yuy2(uyvy.data(), 4, yuy2.data(), 4, 2, 1);
    EXPECT_EQ(yuy2, (bytes{0x10, 0x80, 0xEB, 0x80}));
    fxlib::uyvy_to_yuy2(yuy2.data(), 4, back.data(), 4, 2, 1);
    EXPECT_EQ(back, uyvy);
}

TEST(fxlib_repack, uyvy_to_nv16_matches_the_reference)
{
    kernel_case c;
    c.name = "uyvy_to_nv16";
    c.sources = {full_plane(2)};
    c.destinations = {full_plane(1), full_plane(1)};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::uyvy_to_nv16(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        auto split = [](const uint8_t* src, uint8_t* y, uint8_t* cbcr, int64_t pixels) {
            for (int64_t i = 0; i < pixels / 2 * 2; ++i) {
                y[i] = src[2 * i + 1];
                cbcr[i] = src[2 * i];
            }
        };
        // Back-to-back rows are one run, so an odd width loses only the very
        // last pixel of the picture.
        if (h == 1 || (d[0].stride == w && d[1].stride == w && s[0].stride == 2 * w)) {
            split(s[0].data, d[0].data, d[1].data, int64_t(w) * h);
            return;
        }
        for (int r = 0; r < h; ++r) split(s[0].row(r), d[0].row(r), d[1].row(r), w);
    };
    run_kernel_case(c);

    // Width 5 on padded rows: 4 pixels per row, the fifth luma byte and the
    // fifth chroma byte untouched.
    bytes src(2 * 12);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i + 1);
    bytes y(2 * 6, 0xEE), cbcr(2 * 6, 0xEE);
    fxlib::uyvy_to_nv16(src.data(), 12, y.data(), 6, cbcr.data(), 6, 5, 2);
    EXPECT_EQ(y, (bytes{2, 4, 6, 8, 0xEE, 0xEE, 14, 16, 18, 20, 0xEE, 0xEE}));
    EXPECT_EQ(cbcr, (bytes{1, 3, 5, 7, 0xEE, 0xEE, 13, 15, 17, 19, 0xEE, 0xEE}));
}

TEST(fxlib_repack, uyvy_to_nv12_matches_the_reference)
{
    kernel_case c;
    c.name = "uyvy_to_nv12";
    c.sources = {full_plane(2)};
    c.destinations = {full_plane(1), custom([](int w) { return w / 2 * 2; }, [](int h) { return h / 2; })};
    c.run = [](const planes& s, const planes& d, int w, int h) {
        fxlib::uyvy_to_nv12(s[0].data, s[0].stride, d[0].data, d[0].stride, d[1].data, d[1].stride, w, h);
    };
    c.reference = [](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w / 2 * 2; ++i) {
                d[0].row(r)[i] = s[0].row(r)[2 * i + 1];
                if (r % 2 == 0 && r + 1 < h) d[1].row(r / 2)[i] = s[0].row(r)[2 * i];
            }
    };
    run_kernel_case(c);

    // 4 x 3: three luma rows, and the one chroma row of the NV12 layout
    // (height / 2 rows), from source row 0.
    bytes src(8 * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i);
    bytes y(12, 0xEE), cbcr(12, 0xEE);
    fxlib::uyvy_to_nv12(src.data(), 8, y.data(), 4, cbcr.data(), 4, 4, 3);
    EXPECT_EQ(y, (bytes{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}));
    EXPECT_EQ(cbcr, (bytes{0, 2, 4, 6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(fxlib_repack, negative_heights_write_nothing)
{
    // Tight strides, so that the one-run branches see the negative product too.
    const bytes src(256, 9);
    bytes d(256, 0xEE), c(256, 0xEE);
    fxlib::v210_to_uyvy(src.data(), 16, d.data(), 12, 6, -2);
    fxlib::uyvy_to_yuy2(src.data(), 16, d.data(), 16, 8, -2);
    fxlib::uyvy_to_nv16(src.data(), 16, d.data(), 8, c.data(), 8, 8, -2);
    fxlib::uyvy_to_nv12(src.data(), 16, d.data(), 8, c.data(), 8, 8, -2);
    EXPECT_EQ(d, bytes(256, 0xEE));
    EXPECT_EQ(c, bytes(256, 0xEE));
}
