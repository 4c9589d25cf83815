#include "runtime/scramble/xor_bytes.h"

#include <gtest/gtest.h>

#include <vector>

using Zurudezave::ZAV::Zivurav::xor_bytes;

TEST(xor_bytes, xors_every_length_and_offset_and_nothing_beyond)
{
    // Lengths across every block size and remainder, at odd offsets, with
    // guard bytes around the destination.
    for (std::size_t offset = 0; offset < 3; ++offset)
        for (std::size_t n = 0; n <= 160; ++n) {
            std::vector<unsigned char> dst(n + 2 * 16 + offset), src(n + offset);
            for (std::size_t i = 0; i < dst.size(); ++i) dst[i] = static_cast<unsigned char>(i * 31 + 7);
            for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 57 + 3);
            const std::vector<unsigned char> before = dst;
            xor_bytes(dst.data() + 16 + offset, src.data() + offset, n);
            for (std::size_t i = 0; i < dst.size(); ++i) {
                const bool inside = i >= 16 + offset && i < 16 + offset + n;
                const unsigned char expected =
                    inside ? static_cast<unsigned char>(before[i] ^ src[i - 16]) : before[i];
                ASSERT_EQ(dst[i], expected) << "n " << n << " offset " << offset << " byte " << i;
            }
        }
}
