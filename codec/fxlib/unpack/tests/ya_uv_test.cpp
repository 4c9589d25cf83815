// 4:2:2 with alpha repacked into luma-alpha and chroma planes.
#include "codec/fxlib/unpack/ya_uv.h"

#include "codec/fxlib/alpha/tests/row_variant_case.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

using namespace fxlib_test;

namespace {

// Where alpha comes from: the luma bytes of a second UYVY picture, as they are or stretched, or a
// plane with one byte per pixel.
enum class source { carrier, carrier_stretched, alpha_plane };

// Scalar model of the alpha stretch. 126 gives 109 x 301 = 32809, and shifted by 8 that is 128.
// 235 gives 256, which without the clamp would wrap to 0 in a byte; 16 goes negative and becomes
// 0.
uint8_t stretch(uint8_t a)
{
    const int v = ((a - 17) * 301) >> 8;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Per pixel j: YA = (luma of j, alpha of j); per pixel pair: UV = (Cb, Cr).
// An odd last pixel still has its luma and its pair's Cb in the row.
void ya_uv_reference(const uint8_t* colour, const uint8_t* alpha, uint8_t* ya, uint8_t* uv, int count, source from)
{
    for (int j = 0; j < count; ++j) {
        // In a carrier the alpha of pixel j sits at its luma byte, 2j + 1; in a plane it is byte
        // j.
        uint8_t a = from == source::alpha_plane ? alpha[j] : alpha[2 * j + 1];
        if (from == source::carrier_stretched) a = stretch(a);
        ya[2 * j] = colour[2 * j + 1];
        ya[2 * j + 1] = a;
        // Even pixels take the Cb of their pair and odd ones the Cr: j = 2 reads byte 4, j = 3
        // byte 6. With a width of 5 the last pixel reads byte 8, the Cb of its pair.
        uv[j] = colour[(j / 2) * 4 + (j % 2) * 2];
    }
}

kernel_case ya_uv_case(source from)
{
    kernel_case c;
    c.name = from == source::alpha_plane ? "uyva_to_ya_uv"
             : from == source::carrier   ? "uyvy_uyvy_to_ya_uv"
                                         : "uyvy_uyvy_to_ya_uv stretched";
    // The second source has 2 bytes per pixel as a carrier but 1 as an alpha plane, matching the
    // indexing in ya_uv_reference.
    c.sources = {full_plane(2), full_plane(from == source::alpha_plane ? 1 : 2)};
    c.destinations = {full_plane(2), full_plane(1)};
    c.run = [from](const planes& s, const planes& d, int w, int h) {
        if (from == source::alpha_plane)
            fxlib::uyva_to_ya_uv(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, d[1].data,
                                 d[1].stride, w, h);
        else
            fxlib::uyvy_uyvy_to_ya_uv(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride,
                                      d[1].data, d[1].stride, w, h, from == source::carrier_stretched);
    };
    c.reference = [from](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r) ya_uv_reference(s[0].row(r), s[1].row(r), d[0].row(r), d[1].row(r), w, from);
    };
    return c;
}

}  // namespace

TEST(ya_uv, matches_the_reference_everywhere)
{
    for (source from : {source::carrier, source::carrier_stretched, source::alpha_plane})
        run_kernel_case(ya_uv_case(from));
}

TEST(uyvy_uyvy_to_ya_uv, expand_row_kernels_match_the_reference)
{
    using row_fn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int32_t);
    // These kernels have the stretch built in, so they are compared with the carrier_stretched
    // case. The array order must follow the variant numbers given to row_variant_case.
    const std::array<row_fn, 4> rows{fxlib::uyvy_uyvy_to_ya_uv_expand_aa, fxlib::uyvy_uyvy_to_ya_uv_expand_au,
                                     fxlib::uyvy_uyvy_to_ya_uv_expand_ua, fxlib::uyvy_uyvy_to_ya_uv_expand_uu};
    for (int v = 0; v < 4; ++v)
        run_kernel_case(row_variant_case(ya_uv_case(source::carrier_stretched), v,
                                         [rows](int chosen, const planes& s, const planes& d, int n) {
                                             rows[size_t(chosen)](s[0].data, s[1].data, d[0].data, d[1].data, n);
                                         }));
}

TEST(uyvy_uyvy_to_ya_uv, carrier_luma_is_the_alpha_copied_or_stretched_and_its_chroma_is_ignored)
{
    // Width 6: colour pairs (Cb, Y, Cr, Y) = (1, 2, 3, 4), (5, 6, 7, 8), (9, 10, 11, 12);
    // carrier luma 16, 235, 126, 233, 17, 255 with chroma 99.
    const uint8_t colour[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The chroma value 99 is in neither expected alpha list, so reading the wrong byte of a
    // carrier pair shows up.
    const uint8_t carrier[12] = {99, 16, 99, 235, 99, 126, 99, 233, 99, 17, 99, 255};
    struct {
        bool stretch;
        // The stretched row covers both clamps: 16 and 17 end at 0, 235 and 255 at 255. Between
        // them, 233 gives 216 x 301 = 65016, which shifts down to 253.
        std::array<uint8_t, 6> alpha;
    } const table[] = {{false, {16, 235, 126, 233, 17, 255}}, {true, {0, 255, 128, 253, 0, 255}}};
    for (const auto& t : table) {
        // The buffers can start uninitialised because six pixels fill all 12 YA bytes and all 6 UV
        // bytes.
        uint8_t ya[12], uv[6];
        fxlib::uyvy_uyvy_to_ya_uv(colour, 12, carrier, 12, ya, 12, uv, 6, 6, 1, t.stretch);
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(ya[2 * j], colour[2 * j + 1]);
            EXPECT_EQ(ya[2 * j + 1], t.alpha[size_t(j)]) << "pixel " << j << " stretch " << t.stretch;
        }
        const uint8_t want_uv[6] = {1, 3, 5, 7, 9, 11};
        EXPECT_EQ(std::memcmp(uv, want_uv, 6), 0);
    }
}

TEST(ya_uv, nothing_is_written_for_an_empty_or_negative_size)
{
    uint8_t src[64] = {}, carrier[64] = {}, ya[64], uv[32];
    // Width 1 is absent on purpose of the layout: here a single pixel is converted, so it would
    // write its luma, alpha and Cb.
    for (auto [w, h] : {std::pair{0, 2}, {4, 0}, {4, -1}, {-4, 1}}) {
        std::memset(ya, 0xEE, sizeof ya);
        std::memset(uv, 0xEE, sizeof uv);
        fxlib::uyvy_uyvy_to_ya_uv(src, 8, carrier, 8, ya, 8, uv, 4, w, h, true);
        fxlib::uyva_to_ya_uv(src, 8, carrier, 4, ya, 8, uv, 4, w, h);
        for (uint8_t b : ya) ASSERT_EQ(b, 0xEE) << w << " x " << h;
        for (uint8_t b : uv) ASSERT_EQ(b, 0xEE) << w << " x " << h;
    }
}
