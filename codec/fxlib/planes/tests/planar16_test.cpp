// Three 16-bit planes to semi-planar and 10-bit packed layouts and back:
// every routine against its reference in the shared harness
// (planar16_cases.cpp), the round trip, and the worked values.
#include "codec/fxlib/planes/planar16.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <vector>

TEST(fxlib_planar16, routines_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::planar16_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_planar16, pack_then_unpack_clears_the_low_six_bits)
{
    // The widths are even except for 33, which exercises the unwritten last pixel of each row.
    for (int w : {2, 8, 10, 24, 33}) {
        const int h = 3;
        std::vector<uint16_t> in[3], out[3];
        for (int k = 0; k < 3; ++k) {
            in[k].resize(size_t(w) * h);
            // The seed changes with the plane as well as the width, so the three planes hold
            // different data and a mix-up between them shows.
            fxlib_test::fill_random(reinterpret_cast<uint8_t*>(in[k].data()), in[k].size() * 2, uint32_t(w * 3 + k));
            // 0x1234 has some of its low six bits set. An unpacked sample has them all clear, so a
            // written sample can't be mistaken for this filler.
            out[k].assign(in[k].size(), 0x1234);
        }
        std::vector<uint32_t> packed(size_t(w) * h);
        fxlib::planar16_to_packed10x3(reinterpret_cast<const uint8_t*>(in[0].data()), 2 * w,
                                      reinterpret_cast<const uint8_t*>(in[1].data()), 2 * w,
                                      reinterpret_cast<const uint8_t*>(in[2].data()), 2 * w,
                                      reinterpret_cast<uint8_t*>(packed.data()), 4 * w, w, h);
        fxlib::packed10x3_to_planar16(reinterpret_cast<const uint8_t*>(packed.data()), 4 * w,
                                      reinterpret_cast<uint8_t*>(out[0].data()), 2 * w,
                                      reinterpret_cast<uint8_t*>(out[1].data()), 2 * w,
                                      reinterpret_cast<uint8_t*>(out[2].data()), 2 * w, w, h);
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(r) * w + x;
                    // An odd last pixel of a row is written by neither routine.
                    const int want = x == w - 1 && w % 2 ? 0x1234 : in[k][i] & 0xFFC0;
                    ASSERT_EQ(out[k][i], want) << "width " << w << " plane " << k << " row " << r << " x " << x;
                }
    }
}

TEST(fxlib_planar16, worked_values)
{
    const uint16_t ones[2] = {0xFFFF, 0xFFFF}, half[2] = {0x8000, 0x8000}, low[2] = {0x003F, 0x003F};
    uint32_t word[2] = {};
    // Feeds the same two-pixel row as all three planes and returns the first packed word. Two is
    // the smallest width that writes anything, since odd last pixels are skipped.
    auto pack = [&](const uint16_t* a) {
        const auto* p = reinterpret_cast<const uint8_t*>(a);
        fxlib::planar16_to_packed10x3(p, 4, p, 4, p, 4, reinterpret_cast<uint8_t*>(word), 8, 2, 1);
        return word[0];
    };
    // 0xFFFF >> 6 is 1023, which fills all three fields and leaves the top two bits zero. 0x8000
    // >> 6 is 512, the top bit of each field, hence bits 9, 19 and 29. 0x003F lies wholly in the
    // six dropped bits and packs to 0.
    EXPECT_EQ(pack(ones), 0x3FFFFFFFu);
    EXPECT_EQ(pack(half), (1u << 9) | (1u << 19) | (1u << 29));
    EXPECT_EQ(pack(low), 0u);
    // The first word has every field at 1023, which unpacks to 1023 << 6 = 65472. The second sets
    // only bits 30 and 31, which belong to no field, so it must unpack to 0.
    const uint32_t src[2] = {0x3FFFFFFFu, 0xC0000000u};
    uint16_t planes[3][2] = {};
    fxlib::packed10x3_to_planar16(reinterpret_cast<const uint8_t*>(src), 8, reinterpret_cast<uint8_t*>(planes[0]), 4,
                                  reinterpret_cast<uint8_t*>(planes[1]), 4, reinterpret_cast<uint8_t*>(planes[2]), 4, 2,
                                  1);
    for (auto& p : planes) {
        EXPECT_EQ(p[0], 65472);
        EXPECT_EQ(p[1], 0);
    }
    // Plane 1 copied with a stride larger, smaller and equal: width * 2 bytes
    // a row, the gap after each row left alone.
    for (int copy_stride : {8, 12, 16}) {
        std::vector<uint16_t> p0(8 * 3, 1), p1(8 * 3, 2), p2(8 * 3, 3), pairs(12 * 3, 0), copy(8 * 3, 0xEEEE);
        fxlib::planar16_to_semiplanar16(reinterpret_cast<const uint8_t*>(p0.data()), 12,
                                        reinterpret_cast<const uint8_t*>(p1.data()), 12,
                                        reinterpret_cast<const uint8_t*>(p2.data()), 12,
                                        reinterpret_cast<uint8_t*>(pairs.data()), 24,
                                        reinterpret_cast<uint8_t*>(copy.data()), copy_stride, 4, 3);
        for (size_t b = 0; b < copy.size(); ++b) {
            // b counts words, so b * 2 is a byte offset. With stride 12, words 4 and 5 are bytes 8
            // to 11, the gap after row 0, and keep 0xEEEE. With stride 8, words 12 and up lie past
            // the three rows and fail the first test.
            const bool in_row = b * 2 < size_t(copy_stride) * 3 && (b * 2) % size_t(copy_stride) < 8;
            EXPECT_EQ(copy[b], in_row ? 2 : 0xEEEE) << "copy stride " << copy_stride << " word " << b;
        }
    }
}
