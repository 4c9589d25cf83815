/*
 * Runs the loaders over randomly filled pictures and compares their block areas with those of a
 * slow per-sample loader. check_picture goes through the chroma, alpha and matrix choices for one
 * picture and hands each macroblock to expect_load, which starts both loaders from the same random
 * area, so a stray write fails as well as a wrong value. Whole macroblocks and bottom strips get
 * pointers computed here, while right-edge strips take theirs from the edge walk. One generator
 * with a fixed seed runs through each test, so the data depends on the order of the calls.
 */
#include "codec/vantrel/loaders/macroblock_loaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/edge_column.h"
#include "codec/vantrel/loaders/tests/reference_loader.h"
#include "codec/vantrel/loaders/tests/test_pictures.h"

namespace vantrel {
namespace {

using test::test_picture;

// The tests loop over this list, so a format that isn't entered here gets no comparison.
constexpr loader_format all_formats[] = {
    loader_format::nv12, loader_format::nv16,  loader_format::nv24,  loader_format::ya20, loader_format::ya22,
    loader_format::ya44, loader_format::ayuv,  loader_format::yuy2,  loader_format::uyvy, loader_format::uyva,
    loader_format::rgb24, loader_format::bgr24, loader_format::rgb32, loader_format::bgr32, loader_format::p216,
    loader_format::p216a,
};
constexpr coded_chroma all_chroma[] = {coded_chroma::c420, coded_chroma::c422, coded_chroma::c444};
constexpr alpha_form all_alpha[] = {alpha_form::none, alpha_form::rows, alpha_form::blocks};

std::string describe(loader_format f, coded_chroma c, alpha_form a, rgb_matrix m) {
    return "format " + std::to_string(int(f)) + " chroma " + std::to_string(int(c)) + " alpha " +
           std::to_string(int(a)) + " matrix " + std::to_string(int(m));
}

// Left uninitialised: expect_load fills an area with random values before use, and a test that
// needs zeros has to write area x{}.
struct area {
    std::int16_t s[block_area_samples];
};

// Loads the macroblock at (r0, x0) through `load` over a random block area
// and compares it with the reference over the same area.
template <class load_fn>
void expect_load(const test_picture& p, coded_chroma c, alpha_form a, rgb_matrix m, std::int32_t r0,
                 std::int32_t x0, std::int32_t rows, std::int32_t cols, std::mt19937& rng, load_fn&& load,
                 const std::string& what) {
    area got, want;
    for (auto& v : got.s) v = std::int16_t(rng());
    // The copy is taken before either loader runs, so samples outside the loader's output must
    // keep their random values to match.
    want = got;
    load(got.s);
    test::reference_load(p, c, a, m, r0, x0, rows, cols, want.s);
    // The whole area is compared, unused blocks included. In the message, index 1000 reads as
    // block 15, row 5, column 0; in row-form alpha a sample is two neighbouring alpha bytes.
    for (int i = 0; i < block_area_samples; ++i) {
        if (got.s[i] != want.s[i]) {
            ADD_FAILURE() << what << ": block " << i / 64 << " row " << (i % 64) / 8 << " column " << i % 8
                          << " is " << got.s[i] << ", expected " << want.s[i] << " (macroblock at row " << r0
                          << ", column " << x0 << ", " << rows << " rows, " << cols << " columns)";
            // One report per macroblock is enough to find the place; a wrong loader could
            // otherwise print hundreds of lines.
            return;
        }
    }
}

// Every macroblock a coder of the picture loads: whole macroblocks, the bottom
// strip with its rows, and the right-edge column through the edge walk.
// `every` thins out the whole macroblocks of large pictures.
void check_picture(loader_format f, std::int32_t w, std::int32_t h, std::int32_t pad, int every,
                   std::mt19937& rng) {
    test_picture p(f, w, h, pad, rng);
    const std::int32_t s = p.stride;
    const std::int64_t cp = p.cp();
    for (rgb_matrix m : {rgb_matrix::bt601, rgb_matrix::bt709}) {
        // Relies on the RGB formats being neighbours in the enum, from rgb24 to bgr32. For other
        // formats the matrix has no effect on the expected values, so the second pass is skipped.
        const bool rgb = f >= loader_format::rgb24 && f <= loader_format::bgr32;
        if (!rgb && m == rgb_matrix::bt709) continue;
        for (coded_chroma c : all_chroma) {
            for (alpha_form a : all_alpha) {
                const mb_loader_set& set = loaders_for(f, c, a, m);
                const std::string what = describe(f, c, a, m);
                int n = 0;
                for (std::int32_t r0 = 0; r0 < h; r0 += 16) {
                    const std::int32_t rows = std::min(16, h - r0);
                    // Takes only columns that fit whole; the remaining w % 16 columns are left to
                    // the edge walk further down.
                    for (std::int32_t x0 = 0; x0 + 16 <= w; x0 += 16) {
                        // Thins out only rows that have another whole macroblock row below them,
                        // and n counts only those. At height 1080 the rows starting at 1056 and
                        // 1072 are loaded in full, while the 66 * 120 = 7920 macroblocks above are
                        // cut to 82 when every is 97.
                        if (rows == 16 && r0 + 32 <= h && (n++ % every) != 0) continue;
                        // The per-column byte count is for 16 pixels, and x0 is a multiple of 16,
                        // so the division leaves no remainder.
                        const std::uint8_t* p1 = p.p1(r0) + x0 * plane1_bytes_per_column(f) / 16;
                        // r0 is a multiple of 16, so halving it for half-height chroma is exact.
                        const std::uint8_t* p2 =
                            has_chroma_plane(f)
                                ? p.plane2.data() + (chroma_half_height(f) ? r0 / 2 : r0) * cp +
                                      x0 * chroma_bytes_per_column(f) / 16
                                : nullptr;
                        const std::uint8_t* al =
                            alpha_bytes_per_column(f) != 0
                                ? p.alpha.data() + std::int64_t(r0) * p.alpha_stride +
                                      x0 * alpha_bytes_per_column(f) / 16
                                : nullptr;
                        expect_load(p, c, a, m, r0, x0, rows, 16, rng, [&](std::int16_t* b) {
                            if (rows == 16) {
                                set.full(b, p1, p2, al, s, p.alpha_stride, 16);
                            } else {
                                set.rows(b, p1, p2, al, s, p.alpha_stride, rows);
                            }
                        }, what);
                    }
                }
                edge_planes planes{p.plane1.data(), has_chroma_plane(f) ? p.plane2.data() : nullptr,
                                   alpha_bytes_per_column(f) != 0 ? p.alpha.data() : nullptr, s, p.alpha_stride};
                std::int32_t r0 = 0;
                // The walk takes half rows, hence 2 * h, and works out the strip pointers from the
                // plane starts. The reference gets only the position, so a wrong pointer from the
                // walk shows up as wrong samples.
                walk_edge_column(f, w, 2 * h, planes, [&](const edge_strip& e) {
                    expect_load(p, c, a, m, r0, w & ~15, e.rows, e.columns, rng, [&](std::int16_t* b) {
                        // The edge loaders are indexed by column count, 1 to 15; a width that is a
                        // multiple of 16 brings no call.
                        set.edge[e.columns](b, e.plane1, e.plane2, e.alpha, s, p.alpha_stride, e.rows);
                    }, what + " edge");
                    r0 += 16;
                });
                // Checks the number of strips: a height of 17 needs two, so r0 ends at 32.
                EXPECT_EQ(r0, (w & 15) ? (h + 15) / 16 * 16 : 0) << what;
            }
        }
    }
}

struct picture_size {
    std::int32_t w, h, pad;
};

// Sizes with one-row and one-column edges, odd sizes, every bottom-strip row
// count from 1 to 15 and every edge column count from 1 to 15 among them.
constexpr picture_size small_sizes[] = {
    {1, 1, 0},   {15, 17, 3},  {17, 15, 0}, {16, 16, 0}, {33, 31, 5}, {2, 3, 1},   {31, 33, 0},
    {19, 21, 7}, {22, 36, 0},  {37, 7, 2},  {45, 13, 0}, {52, 41, 9}, {61, 27, 0}, {46, 45, 16},
    {24, 58, 1}, {29, 39, 0},  {35, 44, 3}, {64, 5, 0},  {23, 50, 0}, {25, 22, 4}, {26, 40, 0},
    {27, 30, 2}, {28, 2, 0},
};

TEST(MacroblockLoaders, EveryFormatAndFormMatchesThePlainLoaderOnSmallPictures) {
    std::mt19937 rng(7);
    for (loader_format f : all_formats)
        for (const picture_size& sz : small_sizes) {
            SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << " pad " << sz.pad);
            // With every at 1 the remainder is 0 each time, so no macroblock is skipped.
            check_picture(f, sz.w, sz.h, sz.pad, 1, rng);
        }
}

TEST(MacroblockLoaders, FullHdPicturesMatchThePlainLoader) {
    std::mt19937 rng(11);
    // 1920 is a multiple of 16, so these pictures have no edge column; the two calls below add
    // edges of 7 and 1 columns and bottom strips of 13 and 9 rows.
    for (loader_format f : all_formats) check_picture(f, 1920, 1080, 0, 97, rng);
    // An edge column and a bottom strip at full size.
    check_picture(loader_format::nv12, 1927, 1085, 64, 211, rng);
    check_picture(loader_format::ayuv, 1921, 1081, 0, 211, rng);
}

// The named entries the slice coders call are the family's members.
TEST(MacroblockLoaders, NamedEntriesAgreeWithTheFamilyTable) {
    std::mt19937 rng(3);
    // 23 is 16 + 7, so the picture has a whole macroblock and also the seven-column edge that the
    // w7 entries load.
    test_picture p(loader_format::ya22, 23, 23, 2, rng);
    struct named {
        mb_loader full, rows, edge7;
        loader_format f;
        coded_chroma c;
        alpha_form a;
    } cases[] = {
        {load_mb_ya22_420_alpha, load_mb_rows_ya22_420_alpha, load_edge_mb_ya22_420_alpha_w7, loader_format::ya22,
         coded_chroma::c420, alpha_form::rows},
        {load_mb_ya22_444_alphaalt, load_mb_rows_ya22_444_alphaalt, load_edge_mb_ya22_444_alphaalt_w7,
         loader_format::ya22, coded_chroma::c444, alpha_form::blocks},
    };
    for (const named& n : cases) {
        const mb_loader_set& set = loaders_for(n.f, n.c, n.a);
        for (int kind = 0; kind < 3; ++kind) {
            area x, y;
            for (auto& v : x.s) v = std::int16_t(rng());
            y = x;
            const mb_loader mine = kind == 0 ? n.full : kind == 1 ? n.rows : n.edge7;
            const mb_loader theirs = kind == 0 ? set.full : kind == 1 ? set.rows : set.edge[7];
            // The edge begins at column 16: 32 bytes into the Y, A plane at two bytes a pixel, but
            // 16 into the chroma plane, where two columns share a pair.
            const std::uint8_t* p1 = kind == 2 ? p.p1(0) + 32 : p.p1(0);
            const std::uint8_t* p2 = kind == 2 ? p.p2(0) + 16 : p.p2(0);
            mine(x.s, p1, p2, nullptr, p.stride, 0, 7);
            theirs(y.s, p1, p2, nullptr, p.stride, 0, 7);
            EXPECT_EQ(0, std::memcmp(x.s, y.s, sizeof x.s)) << "kind " << kind;
        }
    }
    // The AYUV entries, aligned or not, give the same area.
    test_picture q(loader_format::ayuv, 16, 16, 0, rng);
    area x{}, y{};
    load_mb_ayuv_422_alphaalt(x.s, q.p1(0), q.stride, 16);
    load_mb_ayuv_422_alphaalt_aligned(y.s, q.p1(0), q.stride, 16);
    EXPECT_EQ(0, std::memcmp(x.s, y.s, sizeof x.s));
}

}  // namespace
}  // namespace vantrel
