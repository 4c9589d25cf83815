/*
 * Checks how a buffer lays out its rows, when it owns or keeps memory, and what empty or
 * impossible sizes leave behind. The first test walks a table of shapes; the second follows views,
 * copies, resizing, assignment and gain operators, with later checks reusing buffers made earlier
 * in it.
 */
#include "kelvo/audio/buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace Kelvo::Zivid2 {
namespace {

TEST(buffer, shapes_and_strides)
{
    struct row {
        int channels, samples, alignment;
        int stride;  // 0: empty
    };
    // A stride is the row's byte length rounded up to the alignment: 3 floats take 12 bytes and
    // become 16, and 5 floats at alignment 6 go from 20 to 24. Alignment 0 packs the rows.
    const row rows[] = {
        {2, 0, 16, 0}, {0, 480, 16, 0}, {2, 3, 0, 12}, {2, 3, 16, 16}, {1, 5, 6, 24},
        {-1, 10, 16, 0}, {2, -5, 16, 0},            // negative counts: empty
        {2, INT_MAX, 16, 0}, {INT_MAX, INT_MAX / 8, 16, 0},  // sizes that overflow fail like an allocation
    };
    for (const row& r : rows) {
        buffer<float> b(r.channels, r.samples, r.alignment);
        if (r.stride == 0) {
            EXPECT_EQ(b(), nullptr) << r.channels << "x" << r.samples;
            EXPECT_EQ(b.no_samples(), 0);
            EXPECT_EQ(b.no_channels(), 0);
        } else {
            ASSERT_NE(b(), nullptr);
            EXPECT_EQ(b.stride_in_bytes(), r.stride);
            EXPECT_TRUE(b.is_aligned(4));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b()) % 32, 0u);
        }
    }
    buffer<float> packed(2, 3, 0);
    EXPECT_FALSE(packed.is_aligned(16));
    buffer<float> huge;
    // 2^20 rows of 2^20 floats need 2^42 bytes, so this must be refused; a zero or negative count
    // is a valid empty shape and reports success.
    EXPECT_FALSE(huge.resize_in_bytes(1 << 20, 1 << 20, 16, 0));
    EXPECT_EQ(huge(), nullptr);
    EXPECT_TRUE(huge.resize(0, 10));
    EXPECT_TRUE(huge.resize_in_bytes(-3, 10));
    EXPECT_EQ(huge(), nullptr);
}

TEST(buffer, views_resize_and_copies)
{
    std::vector<float> memory(20);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<float>(i);
    buffer<float> view;
    view.reference(memory.data(), 2, 10, 0);
    EXPECT_EQ(view.stride_in_bytes(), 40);
    EXPECT_EQ(view(1, 2), 12.0f);
    buffer<float> copy(view);  // the copy of a view owns its memory
    EXPECT_TRUE(copy.m_owned);
    EXPECT_EQ(copy.stride_in_bytes(), 48);
    EXPECT_EQ(copy(1, 9), 19.0f);
    // Clearing a view must leave the vector's memory alone.
    view.clear();
    EXPECT_EQ(memory[19], 19.0f);

    buffer<float> b(2, 480, 16);
    b(1, 479) = 5.0f;
    float* before = b();
    // A row of 1920 bytes already divides by 16, so the same shape keeps its memory and samples.
    EXPECT_TRUE(b.resize_in_bytes(2, 480, 16, 0));
    EXPECT_EQ(b(), before);
    EXPECT_EQ(b(1, 479), 5.0f);
    EXPECT_TRUE(b.resize_in_bytes(2, 480, 16, 2048));
    EXPECT_EQ(b.stride_in_bytes(), 2048);

    buffer<float> target;
    target = copy;
    EXPECT_EQ(target.no_samples(), 10);
    EXPECT_EQ(target.stride_in_bytes(), 48);
    EXPECT_EQ(target(1, 3), 13.0f);

    buffer<float> g(1, 8);
    g = 1.0f;
    // The float nearest to 1.0000005 is not 1, so the exact result below needs factors this close
    // to 1 to be skipped.
    g *= 1.0000005;
    EXPECT_EQ(g(0, 7), 1.0f);
    g *= 2.0;
    EXPECT_EQ(g(0, 7), 2.0f);
    g *= 0.0;
    EXPECT_EQ(g(0, 0), 0.0f);

    buffer<float> channelless(memory.data(), 0, 10);
    EXPECT_FALSE(channelless.empty());
    EXPECT_EQ(channelless.size(), 0u);
    Kelvo::Bitmaps::bitmap<float>& image = copy;
    EXPECT_EQ(image.m_xres, 10);
    EXPECT_EQ(image.m_yres, 2);
    b.swap_with(copy);
    EXPECT_EQ(b.no_samples(), 10);
}

}  // namespace
}  // namespace Kelvo::Zivid2
