// The grouped 10-bit format and PA16 over black: every routine against its
// reference in the shared harness (yuy2p10_cases.cpp), the pack and unpack
// round trip, and the worked values.
#include "codec/fxlib/p216/yuy2p10.h"

#include "codec/fxlib/tests/kernel_cases.h"

#include <gtest/gtest.h>

#include <vector>

// Runs the cases from yuy2p10_cases() one by one through run_kernel_case, then checks fixed
// results that need no reference. The round trip packs random P216 words and unpacks them into
// planes prefilled with a mark, so that skipped words can be told from written ones. The worked
// values pin single bytes of the packed layout, the black fill, and the two luma formulas used
// over black.
TEST(fxlib_yuy2p10, routines_match_the_reference)
{
    for (const fxlib_test::kernel_case& c : fxlib_test::yuy2p10_cases()) fxlib_test::run_kernel_case(c);
}

TEST(fxlib_yuy2p10, pack_then_unpack_clears_the_low_six_bits)
{
    // Width 2 has a partial group only, 16 and 48 have whole groups only, 20 has one group plus
    // two pairs, and 33 has two groups plus an odd pixel that no routine converts.
    for (int w : {2, 16, 20, 33, 48}) {
        const int h = 2, bytes = w / 16 * 40 + 40;
        std::vector<uint16_t> luma(size_t(w) * h), chroma(size_t(w / 2 * 2) * h);
        fxlib_test::fill_random(reinterpret_cast<uint8_t*>(luma.data()), luma.size() * 2, uint32_t(w));
        fxlib_test::fill_random(reinterpret_cast<uint8_t*>(chroma.data()), chroma.size() * 2, uint32_t(w + 1));
        std::vector<uint8_t> packed(size_t(bytes) * h);
        // 0x1234 has bits set among its low six, which an unpacked word cannot have, so a word
        // that should have been written but was skipped fails the comparison.
        std::vector<uint16_t> l2(luma.size(), 0x1234), c2(chroma.size(), 0x1234);
        fxlib::p216_to_yuy2p10(reinterpret_cast<const uint8_t*>(luma.data()), 2 * w,
                               reinterpret_cast<const uint8_t*>(chroma.data()), 2 * (w / 2 * 2), packed.data(), bytes,
                               w, h);
        fxlib::yuy2p10_to_p216(packed.data(), bytes, reinterpret_cast<uint8_t*>(l2.data()), 2 * w,
                               reinterpret_cast<uint8_t*>(c2.data()), 2 * (w / 2 * 2), w, h);
        for (size_t i = 0; i < luma.size(); ++i) {
            // Only the luma plane has a word for the odd last pixel; at width 33 a chroma row
            // holds 32 words, so the chroma loop needs no such exception.
            const bool odd_last = w % 2 && i % size_t(w) == size_t(w) - 1;
            ASSERT_EQ(l2[i], odd_last ? 0x1234 : luma[i] & 0xFFC0) << "width " << w << " luma " << i;
        }
        for (size_t i = 0; i < chroma.size(); ++i) ASSERT_EQ(c2[i], chroma[i] & 0xFFC0) << "width " << w << " chroma " << i;
    }
}

TEST(fxlib_yuy2p10, worked_values)
{
    // One pair: high bytes FF 80 00 80 and the low byte 0x13, from P216 and
    // from grey.
    const uint16_t luma[2] = {0xFFC0, 0x0040}, chroma[2] = {0x8000, 0x8000};
    std::vector<uint8_t> out(40, 0xEE), grey(40, 0xEE);
    fxlib::p216_to_yuy2p10(reinterpret_cast<const uint8_t*>(luma), 4, reinterpret_cast<const uint8_t*>(chroma), 4,
                           out.data(), 40, 2, 1);
    fxlib::gray16_to_yuy2p10(reinterpret_cast<const uint8_t*>(luma), 4, grey.data(), 40, 2, 1);
    for (const auto& v : {out, grey}) {
        EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 4), (std::vector<int>{0xFF, 0x80, 0x00, 0x80}));
        // 0xFFC0 has low field 3 in bits 0-1, 0x0040 has low field 1 in bits 4-5, and both chroma
        // fields are 0: 3 + 0x10 = 0x13.
        EXPECT_EQ(v[32], 0x13);
        EXPECT_EQ(v[4], 0xEE);
        EXPECT_EQ(v[33], 0xEE);
    }
    // Black filled, then reduced to UYVY black.
    std::vector<uint8_t> black(80), uyvy(64);
    fxlib::fill_yuy2p10_black(black.data(), 80, 32, 1);
    fxlib::yuy2p10_to_uyvy(black.data(), 80, uyvy.data(), 64, 32, 1);
    for (int i = 0; i < 64; i += 2) EXPECT_EQ(std::vector<int>({uyvy[i], uyvy[i + 1]}), (std::vector<int>{0x80, 0x10}));

    // Over black: (luma, alpha) in a block of 8 (pixel 0 of 10) and the tail
    // (pixel 8).
    struct golden {
        uint16_t y, cb, a;
        int block_y, tail_y, c;
    };
    // Opaque 0xEB00 loses one step in the block, as 0xDB00 * 65535 / 65536 floors to 0xDAFF, while
    // the tail multiplies by 65536 and keeps it. Alpha 0 turns chroma 0x1000 into 32767, because
    // -28672 / 65536 floors to -1. Luma 0x0800, below black, is raised to 0x1000 in the block but
    // kept in the tail.
    const golden table[] = {{0xEB00, 0xC000, 65535, 0xEAFF, 0xEB00, 0xC000},
                            {0xEB00, 0x1000, 0, 4096, 4096, 32767},
                            {0x0800, 0x1000, 65535, 0x1000, 0x0800, 0x1000},
                            {0xEB00, 0x1000, 32768, 0x7D80, 0x7D80, 0x47FF}};
    for (const golden& g : table) {
        std::vector<uint16_t> y(10, g.y), c(10, g.cb), a(10, g.a), oy(10), oc(10);
        fxlib::pa16_to_p216_over_black(reinterpret_cast<const uint8_t*>(y.data()), 20,
                                       reinterpret_cast<const uint8_t*>(c.data()), 20,
                                       reinterpret_cast<const uint8_t*>(a.data()), 20,
                                       reinterpret_cast<uint8_t*>(oy.data()), 20, reinterpret_cast<uint8_t*>(oc.data()),
                                       20, 10, 1);
        EXPECT_EQ(oy[0], g.block_y) << std::hex << g.y << " alpha " << g.a;
        EXPECT_EQ(oy[8], g.tail_y) << std::hex << g.y << " alpha " << g.a;
        EXPECT_EQ(oc[0], g.c) << std::hex << g.cb << " alpha " << g.a;
        EXPECT_EQ(oc[8], g.c) << std::hex << g.cb << " alpha " << g.a;
    }
}
