// Planar 4:2:0 and 4:2:2 to UYVY and YUVA against references written from
// the layouts, on both instruction sets, and the worked values.
#include "codec/fxlib/tests/kernel_harness.h"
#include "codec/fxlib/yuv_to_packed/yuv_to_packed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace fxlib_test;

namespace {

using bytes = std::vector<uint8_t>;
using entry_fn = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*,
                          int32_t, int32_t, int32_t);

// The bytes of pixel pair k in each layout.
void put_uyvy(uint8_t* d, const uint8_t* y, uint8_t cb, uint8_t cr)
{
    const uint8_t px[4] = {cb, y[0], cr, y[1]};
    std::copy(px, px + 4, d);
}
void put_yuva(uint8_t* d, const uint8_t* y, uint8_t cb, uint8_t cr)
{
    const uint8_t px[8] = {y[0], cb, cr, 255, y[1], cb, cr, 255};
    std::copy(px, px + 8, d);
}

// Reference: destination row j from luma row j and chroma row chroma_of(j)
// (-1: row not written); width / 2 pairs per row.
template <int pair_bytes>
void reference_rows(const planes& s, const planes& d, int w, int h, int (*chroma_of)(int, int),
                    void (*put)(uint8_t*, const uint8_t*, uint8_t, uint8_t))
{
    for (int j = 0; j < h; ++j) {
        const int c = chroma_of(j, h);
        if (c < 0) continue;
        for (int k = 0; k < w / 2; ++k)
            put(d[0].row(j) + pair_bytes * k, s[0].row(j) + 2 * k, s[1].row(c)[k], s[2].row(c)[k]);
    }
}

// 4:2:0 chroma rows: height / 2 of them; the odd last row takes the last one.
int chroma_420(int j, int h) { return h / 2 == 0 ? -1 : std::min(j / 2, h / 2 - 1); }
int chroma_422(int j, int) { return j; }

kernel_case packed_case(std::string name, bool is_420, int pair_bytes, entry_fn entry)
{
    kernel_case c;
    c.name = std::move(name);
    c.sources = {full_plane(1), is_420 ? half_width_half_rows() : half_width_full_rows(),
                 is_420 ? half_width_half_rows() : half_width_full_rows()};
    c.destinations = {full_plane(pair_bytes / 2)};
    c.run = [entry](const planes& s, const planes& d, int w, int h) {
        entry(s[0].data, s[0].stride, s[1].data, s[1].stride, s[2].data, s[2].stride, d[0].data, d[0].stride, w,
              h);
    };
    auto chroma_of = is_420 ? chroma_420 : chroma_422;
    if (pair_bytes == 4)
        c.reference = [=](const planes& s, const planes& d, int w, int h) {
            reference_rows<4>(s, d, w, h, chroma_of, put_uyvy);
        };
    else
        c.reference = [=](const planes& s, const planes& d, int w, int h) {
            reference_rows<8>(s, d, w, h, chroma_of, put_yuva);
        };
    // Beyond the standard widths: rows that end after whole 64-pixel steps
    // with a 32-, 16- and 8-pixel step and single pairs left.
    c.widths = standard_widths();
    c.widths.insert(c.widths.end(), {96, 118, 127, 190});
    return c;
}

struct picture {
    bytes y, cb, cr;
    int y_stride, c_stride;
};

}  // namespace

TEST(fxlib_yuv_to_packed, entries_match_the_reference)
{
    run_kernel_case(packed_case("i420_to_uyvy", true, 4, fxlib::i420_to_uyvy));
    run_kernel_case(packed_case("i420_to_yuva", true, 8, fxlib::i420_to_yuva));
    run_kernel_case(packed_case("i422_to_uyvy", false, 4, fxlib::i422_to_uyvy));
}

TEST(fxlib_yuv_to_packed, i420_two_by_two_worked_values)
{
    const picture p{{10, 20, 30, 40}, {100}, {200}, 2, 1};
    bytes uyvy(8), yuva(16);
    fxlib::i420_to_uyvy(p.y.data(), 2, p.cb.data(), 1, p.cr.data(), 1, uyvy.data(), 4, 2, 2);
    EXPECT_EQ(uyvy, (bytes{100, 10, 200, 20, 100, 30, 200, 40}));
    fxlib::i420_to_yuva(p.y.data(), 2, p.cb.data(), 1, p.cr.data(), 1, yuva.data(), 8, 2, 2);
    EXPECT_EQ(yuva, (bytes{10, 100, 200, 255, 20, 100, 200, 255, 30, 100, 200, 255, 40, 100, 200, 255}));
}

TEST(fxlib_yuv_to_packed, i422_four_by_two_tight_and_padded)
{
    const bytes want{10, 1, 20, 2, 11, 3, 21, 4, 12, 5, 22, 6, 13, 7, 23, 8};
    // Tight strides (one run) and padded ones (row by row) give the same rows.
    const picture tight{{1, 2, 3, 4, 5, 6, 7, 8}, {10, 11, 12, 13}, {20, 21, 22, 23}, 4, 2};
    bytes d(16);
    fxlib::i422_to_uyvy(tight.y.data(), 4, tight.cb.data(), 2, tight.cr.data(), 2, d.data(), 8, 4, 2);
    EXPECT_EQ(d, want);

    const picture padded{{1, 2, 3, 4, 0, 0, 5, 6, 7, 8}, {10, 11, 0, 12, 13}, {20, 21, 0, 22, 23}, 6, 3};
    bytes dp(2 * 12, 0xEE);
    fxlib::i422_to_uyvy(padded.y.data(), 6, padded.cb.data(), 3, padded.cr.data(), 3, dp.data(), 12, 4, 2);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(dp[size_t(12 * r + i)], i < 8 ? want[size_t(8 * r + i)] : 0xEE) << r << " " << i;
}

TEST(fxlib_yuv_to_packed, i420_odd_height_reads_only_existing_chroma_rows)
{
    // The chroma planes hold exactly height / 2 rows, so a read of one more is
    // caught by the address checker. Height 3: row 2 shares chroma row 0;
    // height 1 has no chroma row and writes nothing.
    for (const int h : {3, 1}) {
        const int w = 4;
        bytes y(size_t(w * h));
        for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i + 1);
        const bytes cb(size_t(w / 2 * (h / 2)), 50), cr(size_t(w / 2 * (h / 2)), 60);
        bytes d(size_t(2 * w * h), 0xEE);
        fxlib::i420_to_uyvy(y.data(), w, cb.empty() ? nullptr : cb.data(), w / 2, cr.empty() ? nullptr : cr.data(),
                            w / 2, d.data(), 2 * w, w, h);
        if (h == 3)
            EXPECT_EQ(bytes(d.begin() + 16, d.end()), (bytes{50, 9, 60, 10, 50, 11, 60, 12}));
        else
            EXPECT_EQ(d, bytes(d.size(), 0xEE));
    }
}

TEST(fxlib_yuv_to_packed, zero_luma_stride_or_no_rows_write_nothing)
{
    const bytes y(64, 1), c(32, 2);
    struct entry_case {
        const char* name;
        entry_fn entry;
    };
    for (const entry_case e : {entry_case{"i420_to_uyvy", fxlib::i420_to_uyvy},
                               entry_case{"i420_to_yuva", fxlib::i420_to_yuva},
                               entry_case{"i422_to_uyvy", fxlib::i422_to_uyvy}}) {
        for (const int h : {0, -2}) {
            bytes d(128, 0xEE);
            // Tight strides: the one-run path of the 4:2:2 entry too.
            e.entry(y.data(), 8, c.data(), 4, c.data(), 4, d.data(), 16, 8, h);
            EXPECT_EQ(d, bytes(128, 0xEE)) << e.name << " height " << h;
        }
        bytes d(128, 0xEE);
        e.entry(y.data(), 0, c.data(), 4, c.data(), 4, d.data(), 32, 8, 2);
        EXPECT_EQ(d, bytes(128, 0xEE)) << e.name << " luma stride 0";
    }
}
