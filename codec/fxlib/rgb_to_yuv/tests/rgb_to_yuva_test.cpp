// RGB to 4:4:4 with alpha: the sixteen entries in the picture harness, every
// row-kernel variant against the per-pixel rule, the worked colours, alpha
// handling and in-place use.
#include "codec/fxlib/rgb_to_yuv/rgb_to_yuva.h"

#include "codec/fxlib/rgb_to_yuv/tests/row_check.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Luma weights are scaled by 128 and chroma weights by 256, which is why reference_pixel divides
// them differently.
struct coefficients {
    int y[3], cb[3], cr[3];  // on R, G, B
};
// In both tables the luma weights sum to 110, the Cb weights to -1 and the Cr weights to 0. White
// therefore gives 110 * 255 / 128 = 219, plus 16 = 235, and grey gives Cr 128. The -1 pulls Cb
// down to 127 for any grey except black.
const coefficients bt601{{33, 64, 13}, {-38, -75, 112}, {112, -94, -18}};
const coefficients bt709{{23, 79, 8}, {-26, -87, 112}, {112, -102, -10}};

using row_fn = void (*)(const uint8_t*, uint8_t*, int32_t);
using entry_fn = void (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);

// One conversion: its picture-level entry, its four row kernels, and the flags from which
// reference_pixel predicts their output. The member order matters because YUV_SET fills it by
// position.
struct yuv_set {
    std::string name;
    bool blue_first;
    bool copy_alpha;
    bool ayuv;
    const coefficients* m;
    row_fn variants[4];  // aa, au, ua, uu
    entry_fn entry;
};

// The mat argument is used twice: pasted into the kernel names and, through &mat, as the
// coefficient table above. It must therefore be spelled both like a table and like the suffix of
// the fxlib functions.
#define YUV_SET(src, dst, mat, blue_first, copy_alpha, ayuv)                                                        \
    yuv_set                                                                                                         \
    {                                                                                                               \
        #src "_to_" #dst "_" #mat, blue_first, copy_alpha, ayuv, &mat,                                              \
            {fxlib::src##_to_##dst##_##mat##_aa, fxlib::src##_to_##dst##_##mat##_au,                                \
             fxlib::src##_to_##dst##_##mat##_ua, fxlib::src##_to_##dst##_##mat##_uu},                               \
            fxlib::src##_to_##dst##_##mat                                                                           \
    }

const std::vector<yuv_set>& sets()
{
    // Built once and kept until exit, so the references to its elements captured by the test
    // lambdas stay valid. New sets belong after the first one if the row-by-row test, which takes
    // element 0, is to keep its conversion.
    static const std::vector<yuv_set> all{
        YUV_SET(bgra, yuva, bt601, true, true, false),  YUV_SET(bgra, yuva, bt709, true, true, false),
        YUV_SET(rgba, yuva, bt601, false, true, false), YUV_SET(rgba, yuva, bt709, false, true, false),
        YUV_SET(bgrx, yuva, bt601, true, false, false), YUV_SET(bgrx, yuva, bt709, true, false, false),
        YUV_SET(rgbx, yuva, bt601, false, false, false), YUV_SET(rgbx, yuva, bt709, false, false, false),
        YUV_SET(bgra, ayuv, bt601, true, true, true),   YUV_SET(bgra, ayuv, bt709, true, true, true),
        YUV_SET(rgba, ayuv, bt601, false, true, true),  YUV_SET(rgba, ayuv, bt709, false, true, true),
        YUV_SET(bgrx, ayuv, bt601, true, false, true),  YUV_SET(bgrx, ayuv, bt709, true, false, true),
        YUV_SET(rgbx, ayuv, bt601, false, false, true), YUV_SET(rgbx, ayuv, bt709, false, false, true),
    };
    return all;
}

// The per-pixel rule.
void reference_pixel(const yuv_set& s, const uint8_t* p, uint8_t* q)
{
    const int r = s.blue_first ? p[2] : p[0], g = p[1], b = s.blue_first ? p[0] : p[2];
    const coefficients& m = *s.m;
    // Chroma sums can be negative, so rounding must go down, not toward zero. For colour 1,1,1 the
    // Cb sum is -1, floor_div gives -1 and Cb is 127; plain division would give 128. With these
    // tables the results stay within 15 to 239, so the casts below never wrap.
    const int y = 16 + row_check::floor_div(m.y[0] * r + m.y[1] * g + m.y[2] * b, 128);
    const int cb = 128 + row_check::floor_div(m.cb[0] * r + m.cb[1] * g + m.cb[2] * b, 256);
    const int cr = 128 + row_check::floor_div(m.cr[0] * r + m.cr[1] * g + m.cr[2] * b, 256);
    // Without copy_alpha the fourth source byte is ignored and the output is opaque. It is read
    // before q is written, so p and q may be the same pixel.
    const int a = s.copy_alpha ? p[3] : 255;
    // The ayuv layout is Cr, Cb, Y, alpha in memory; the other is Y, Cb, Cr, alpha. Only bytes 0
    // and 2 trade places.
    q[0] = uint8_t(s.ayuv ? cr : y);
    q[1] = uint8_t(cb);
    q[2] = uint8_t(s.ayuv ? y : cr);
    q[3] = uint8_t(a);
}

// A zero or negative count writes nothing, which is what the row checks expect for their count of
// -3.
void reference_run(const yuv_set& s, const uint8_t* src, uint8_t* dst, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) reference_pixel(s, src + 4 * i, dst + 4 * i);
}

}  // namespace

TEST(fxlib_rgb_to_yuva, entries_match_the_reference_everywhere)
{
    for (const yuv_set& s : sets()) {
        fxlib_test::kernel_case c;
        c.name = s.name;
        c.sources = {fxlib_test::full_plane(4)};
        c.destinations = {fxlib_test::full_plane(4)};
        c.run = [&s](const fxlib_test::planes& src, const fxlib_test::planes& dst, int w, int h) {
            s.entry(src[0].data, src[0].stride, dst[0].data, dst[0].stride, w, h);
        };
        c.reference = [&s](const fxlib_test::planes& src, const fxlib_test::planes& dst, int w, int h) {
            // The reference steps through the rows separately, so it can't share a mistake an
            // entry makes when treating a picture as one long row.
            for (int r = 0; r < h; ++r) reference_run(s, src[0].row(r), dst[0].row(r), w);
        };
        fxlib_test::run_kernel_case(c);
    }
}

TEST(fxlib_rgb_to_yuva, row_kernels_match_the_reference)
{
    const char* suffix[4] = {"_aa", "_au", "_ua", "_uu"};
    for (const yuv_set& s : sets()) {
        for (int v = 0; v < 4; ++v) {
            row_check::row_case c;
            c.name = s.name + suffix[v];
            c.destination_bytes = {4};
            // The first suffix letter is the source, the second the destination. Variant 1, _au,
            // thus has an aligned source and a free destination.
            c.source_aligned = v < 2;
            c.destination_aligned = {v == 0 || v == 2};
            const row_fn f = s.variants[v];
            c.run = [f](const uint8_t* src, const std::vector<uint8_t*>& dst, int32_t n) {
                f(src, dst[0], n);
                // These kernels return nothing; both sides report false so that the result
                // comparison passes.
                return false;
            };
            c.reference = [&s](const uint8_t* src, const std::vector<uint8_t*>& dst, int32_t n) {
                reference_run(s, src, dst[0], n);
                return false;
            };
            row_check::run_row_case(c);
        }
    }
}

TEST(fxlib_rgb_to_yuva, worked_colours)
{
    struct colour {
        uint8_t r, g, b;
        std::array<int, 3> bt601, bt709;  // Y, Cb, Cr
    };
    // Worked example for 200,100,50 in bt601: Y = 16 + 13650 / 128 = 16 + 106 = 122, Cb = 128 +
    // floor(-9500 / 256) = 128 - 38 = 90, Cr = 128 + 12100 / 256 = 128 + 47 = 175.
    const colour colours[] = {
        {0, 0, 0, {16, 128, 128}, {16, 128, 128}},
        {255, 255, 255, {235, 127, 128}, {235, 127, 128}},
        {1, 1, 1, {16, 127, 128}, {16, 127, 128}},
        {128, 128, 128, {126, 127, 128}, {126, 127, 128}},
        {255, 0, 0, {81, 90, 239}, {61, 102, 239}},
        {0, 255, 0, {143, 53, 34}, {173, 41, 26}},
        {0, 0, 255, {41, 239, 110}, {31, 239, 118}},
        {255, 255, 0, {209, 15, 145}, {219, 15, 137}},
        {0, 255, 255, {169, 164, 16}, {189, 152, 16}},
        {255, 0, 255, {107, 201, 221}, {77, 213, 229}},
        {200, 100, 50, {122, 90, 175}, {116, 95, 173}},
    };
    for (const yuv_set& s : sets()) {
        for (const colour& c : colours) {
            // Nine pixels: pixel 0 goes through the block of 8, pixel 8 alone.
            uint8_t src[9 * 4], dst[9 * 4];
            for (int i = 0; i < 9; ++i) {
                src[4 * i + 0] = s.blue_first ? c.b : c.r;
                src[4 * i + 1] = c.g;
                src[4 * i + 2] = s.blue_first ? c.r : c.b;
                // Any value but 255 works here: it tells a copied alpha from a filled one.
                src[4 * i + 3] = 7;
            }
            s.entry(src, 36, dst, 36, 9, 1);
            // Compares addresses, not weights, so each set must point at one of the two tables
            // above.
            const std::array<int, 3>& yuv = s.m == &bt601 ? c.bt601 : c.bt709;
            const int a = s.copy_alpha ? 7 : 255;
            const std::array<int, 4> want = s.ayuv ? std::array<int, 4>{yuv[2], yuv[1], yuv[0], a}
                                                   : std::array<int, 4>{yuv[0], yuv[1], yuv[2], a};
            for (int px : {0, 8})
                EXPECT_EQ((std::array<int, 4>{dst[4 * px], dst[4 * px + 1], dst[4 * px + 2], dst[4 * px + 3]}), want)
                    << s.name << " colour " << int(c.r) << "," << int(c.g) << "," << int(c.b) << " pixel " << px;
        }
    }
}

TEST(fxlib_rgb_to_yuva, converts_in_place)
{
    for (const yuv_set& s : sets()) {
        std::vector<uint8_t> pixels(13 * 4), expected(13 * 4);
        fxlib_test::fill_random(pixels.data(), pixels.size(), 99);
        // The expected bytes have to be computed first, because the kernel call overwrites its own
        // source.
        reference_run(s, pixels.data(), expected.data(), 13);
        // Variant 3 is the one that assumes no alignment, and 13 pixels cover a block of 8 plus 5
        // left over.
        s.variants[3](pixels.data(), pixels.data(), 13);
        EXPECT_EQ(pixels, expected) << s.name;
    }
}

TEST(fxlib_rgb_to_yuva, empty_pictures_write_nothing)
{
    // Heights of 0 or less and widths of 0 or less; the strides would make a
    // contiguous picture of them.
    for (const yuv_set& s : sets()) {
        alignas(16) uint8_t src[64] = {};
        alignas(16) uint8_t dst[64];
        // The source is black, which would convert to luma 16 and chroma 128, so a written pixel
        // shows up against 0x5A.
        std::memset(dst, 0x5A, sizeof dst);
        s.entry(src, 16, dst, 16, 4, 0);
        s.entry(src, 16, dst, 16, 4, -2);
        s.entry(src, 0, dst, 0, 0, 3);
        // Each stride here equals 4 times the width, even for a width of -1, so a test for tight
        // rows alone would not reject these calls.
        s.entry(src, -4, dst, -4, -1, 2);
        for (uint8_t b : dst) ASSERT_EQ(b, 0x5A) << s.name;
    }
}

TEST(fxlib_rgb_to_yuva, one_tight_side_alone_goes_row_by_row)
{
    // Width 5, three rows: one side tight (20 bytes a row), the other padded
    // to 32. Each row must land at its own stride, the padding untouched.
    const yuv_set& s = sets()[0];
    std::vector<uint8_t> tight(3 * 20), padded(3 * 32);
    fxlib_test::fill_random(tight.data(), tight.size(), 5);
    fxlib_test::fill_random(padded.data(), padded.size(), 6);
    for (int tight_source = 0; tight_source < 2; ++tight_source) {
        const std::vector<uint8_t>& src = tight_source ? tight : padded;
        const int32_t src_stride = tight_source ? 20 : 32, dst_stride = tight_source ? 32 : 20;
        // Both buffers start with the same filler, so comparing them whole also checks the 12
        // padding bytes of each 32-byte row. Running the 15 pixels together would put row 1 at
        // byte 20 instead of 32.
        std::vector<uint8_t> got(size_t(3 * dst_stride), 0x5A), want = got;
        for (int r = 0; r < 3; ++r) reference_run(s, src.data() + r * src_stride, want.data() + r * dst_stride, 5);
        s.entry(src.data(), src_stride, got.data(), dst_stride, 5, 3);
        EXPECT_EQ(got, want) << (tight_source ? "tight source" : "tight destination");
    }
}
