// Packed 4:2:2 widened to packed 4:4:4 with alpha.
#include "codec/fxlib/unpack/uyvy_to_444.h"

#include "codec/fxlib/alpha/tests/row_variant_case.h"
#include "codec/fxlib/tests/kernel_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

using namespace fxlib_test;

namespace {

// Selects the conversion a case runs. uyvy_to_yuva alone has no alpha source, so code that builds
// or reads a second source has to test for it first.
enum class entry { uyvy_to_yuva, uyva_to_yuva, uyva_to_ayuv };

// Whole pairs only, each row on its own: an odd last pixel keeps its bytes.
void widen_reference(const uint8_t* s, const uint8_t* alpha, uint8_t* d, int count, entry e)
{
    // The halving rounds down: a count of 7 gives 3 pairs, which fill output bytes 0 to 23 and
    // leave 24 to 27 as they were.
    for (int k = 0; k < count / 2; ++k) {
        const uint8_t cb = s[4 * k], y0 = s[4 * k + 1], cr = s[4 * k + 2], y1 = s[4 * k + 3];
        // Pair k owns alpha bytes 2k and 2k + 1. A null plane stands for opaque, 255 for both
        // pixels.
        const uint8_t a0 = alpha ? alpha[2 * k] : 255, a1 = alpha ? alpha[2 * k + 1] : 255;
        const std::array<uint8_t, 8> out = e == entry::uyva_to_ayuv
                                               ? std::array<uint8_t, 8>{cr, cb, y0, a0, cr, cb, y1, a1}
                                               : std::array<uint8_t, 8>{y0, cb, cr, a0, y1, cb, cr, a1};
        std::memcpy(d + 8 * k, out.data(), 8);
    }
}

// Pairs a conversion with its reference over the same planes. Both lambdas take e by value because
// they are called after this function has returned.
kernel_case widen_case(entry e)
{
    kernel_case c;
    c.name = e == entry::uyvy_to_yuva ? "uyvy_to_yuva" : e == entry::uyva_to_yuva ? "uyva_to_yuva" : "uyva_to_ayuv";
    c.sources = {full_plane(2)};
    // Sources hold 2 bytes per pixel of UYVY and 1 of alpha. For uyvy_to_yuva there is no s[1],
    // which is why the reference below passes null instead of indexing it.
    if (e != entry::uyvy_to_yuva) c.sources.push_back(full_plane(1));
    c.destinations = {full_plane(4)};
    c.run = [e](const planes& s, const planes& d, int w, int h) {
        switch (e) {
        case entry::uyvy_to_yuva: fxlib::uyvy_to_yuva(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h); break;
        case entry::uyva_to_yuva:
            fxlib::uyva_to_yuva(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
            break;
        case entry::uyva_to_ayuv:
            fxlib::uyva_to_ayuv(s[0].data, s[0].stride, s[1].data, s[1].stride, d[0].data, d[0].stride, w, h);
            break;
        }
    };
    c.reference = [e](const planes& s, const planes& d, int w, int h) {
        for (int r = 0; r < h; ++r)
            widen_reference(s[0].row(r), e == entry::uyvy_to_yuva ? nullptr : s[1].row(r), d[0].row(r), w, e);
    };
    return c;
}

}  // namespace

TEST(uyvy_to_444, matches_the_reference_everywhere)
{
    // Odd widths with tight strides included: their rows are converted one by
    // one, since a single run would pair pixels across rows.
    for (entry e : {entry::uyvy_to_yuva, entry::uyva_to_yuva, entry::uyva_to_ayuv}) run_kernel_case(widen_case(e));
}

TEST(uyva_to_ayuv, row_kernels_match_the_reference)
{
    using row_fn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
    // The index passed back as chosen picks the kernel, so the order aa, au, ua, uu has to agree
    // with the variant numbering of row_variant_case.
    const std::array<row_fn, 4> rows{fxlib::uyva_to_ayuv_aa, fxlib::uyva_to_ayuv_au, fxlib::uyva_to_ayuv_ua,
                                     fxlib::uyva_to_ayuv_uu};
    for (int v = 0; v < 4; ++v)
        run_kernel_case(row_variant_case(widen_case(entry::uyva_to_ayuv), v,
                                         [rows](int chosen, const planes& s, const planes& d, int n) {
                                             // A row kernel takes no stride or height, just the
                                             // start of each plane and a pixel count.
                                             rows[size_t(chosen)](s[0].data, s[1].data, d[0].data, n);
                                         }));
}

TEST(uyvy_to_444, one_pair_gives_both_pixels_the_pair_chroma)
{
    // Distinct values show where each byte ends up: Cb 10, first luma 20, Cr 30, second luma 40.
    // Both output pixels must carry 10 and 30, while luma and alpha differ between them.
    const uint8_t uyvy[4] = {10, 20, 30, 40}, alpha[2] = {50, 60};
    struct {
        entry e;
        std::array<uint8_t, 8> out;
    } const table[] = {
        {entry::uyvy_to_yuva, {20, 10, 30, 255, 40, 10, 30, 255}},
        {entry::uyva_to_yuva, {20, 10, 30, 50, 40, 10, 30, 60}},
        {entry::uyva_to_ayuv, {30, 10, 20, 50, 30, 10, 40, 60}},
    };
    for (const auto& t : table) {
        // The pair fills 8 bytes; the ninth is a guard that must still hold 0xEE, which catches a
        // store running past the row.
        std::array<uint8_t, 9> out;
        out.fill(0xEE);
        switch (t.e) {
        case entry::uyvy_to_yuva: fxlib::uyvy_to_yuva(uyvy, 4, out.data(), 8, 2, 1); break;
        case entry::uyva_to_yuva: fxlib::uyva_to_yuva(uyvy, 4, alpha, 2, out.data(), 8, 2, 1); break;
        case entry::uyva_to_ayuv: fxlib::uyva_to_ayuv(uyvy, 4, alpha, 2, out.data(), 8, 2, 1); break;
        }
        EXPECT_TRUE(std::equal(t.out.begin(), t.out.end(), out.begin())) << int(t.e);
        EXPECT_EQ(out[8], 0xEE);
    }
}

TEST(uyvy_to_444, nothing_is_written_for_an_empty_or_negative_size)
{
    // From zeroed sources a conversion could write just 0 or 255, so a stray byte always differs
    // from the 0xEE fill.
    uint8_t src[64] = {}, alpha[32] = {}, dst[128];
    // Width 1 belongs here because one pixel makes no whole pair. The first element names
    // std::pair, which fixes the type of the braced ones after it.
    for (auto [w, h] : {std::pair{0, 2}, {1, 1}, {4, 0}, {4, -1}, {-4, 1}}) {
        std::memset(dst, 0xEE, sizeof dst);
        fxlib::uyvy_to_yuva(src, 8, dst, 16, w, h);
        fxlib::uyva_to_yuva(src, 8, alpha, 4, dst, 16, w, h);
        fxlib::uyva_to_ayuv(src, 8, alpha, 4, dst, 16, w, h);
        // The check follows all three calls, so a failure tells the size but not which of them
        // wrote.
        for (uint8_t b : dst) ASSERT_EQ(b, 0xEE) << w << " x " << h;
    }
}
