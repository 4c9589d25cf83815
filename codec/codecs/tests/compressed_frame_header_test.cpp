/*
 * Checks that a compressed frame header survives writing and reading, and that the reader refuses
 * lengths reaching outside the payload. One helper writes the header over filler bytes; the ranges
 * read back point into that buffer, so it must outlive them.
 */
#include "codec/codecs/interface/compressed_frame_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zurudezave::ZAV::Codecs {
namespace {

std::vector<std::uint8_t> payload(std::uint32_t header_length, std::uint32_t frame_length, std::uint32_t extra_length,
                                  bool keyframe, std::size_t total)
{
    std::vector<std::uint8_t> p(total, 0xAB);
    compressed_frame_header h;
    h.header_length = header_length;
    h.fourcc = 0x34363248;
    // A negative pts and a dts too large for 32 bits would expose a lost sign or a truncated
    // value.
    h.pts = -5;
    h.dts = 1234567890123;
    h.sequence = 0xBEEF;
    h.flags = keyframe ? 1 : 0;
    h.frame_length = frame_length;
    h.extra_length = extra_length;
    // Below fields_size the write would run past the vector, so the 43-byte case stays pure
    // filler.
    if (total >= compressed_frame_header::fields_size) write_compressed_frame_header(p.data(), h);
    return p;
}

TEST(compressed_frame_header, round_trip_and_ranges)
{
    // Frame data covers 48 to 58 and extra data 58 to 64, an exact fit.
    auto p = payload(48, 10, 6, true, 64);
    auto f = read_compressed_frame_header({p.data(), std::int64_t(p.size())});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->header.fourcc, 0x34363248u);
    EXPECT_EQ(f->header.pts, -5);
    EXPECT_EQ(f->header.dts, 1234567890123);
    EXPECT_EQ(f->header.sequence, 0xBEEF);
    EXPECT_TRUE(f->header.keyframe());
    EXPECT_EQ(f->frame.data, p.data() + 48);
    EXPECT_EQ(f->frame.length, 10);
    EXPECT_EQ(f->extra.data, p.data() + 58);
    EXPECT_EQ(f->extra.length, 6);
}

TEST(compressed_frame_header, extra_data_ignored_unless_keyframe)
{
    // 44 + 10 fills all 54 bytes, so counting the extra length here would cause a refusal.
    auto p = payload(44, 10, 0xFFFFFFFF, false, 54);
    auto f = read_compressed_frame_header({p.data(), std::int64_t(p.size())});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->extra.length, 0);
}

TEST(compressed_frame_header, lengths_outside_the_payload_are_refused)
{
    struct bad {
        std::uint32_t header, frame, extra;
        bool key;
        std::size_t total;
    };
    // 44 + 21 and 44 + 10 + 11 both give 65, one past the end. 44 + 0xFFFFFFF0 wraps to 28 in 32
    // bits, which would pass for a fit.
    const bad cases[] = {
        {44, 0, 0, false, 43},                    // payload shorter than the fields
        {40, 0, 0, false, 64},                    // header length inside the fields
        {65, 0, 0, false, 64},                    // header length past the end
        {44, 21, 0, false, 64},                   // frame data past the end
        {44, 0xFFFFFFF0, 0, false, 64},           // frame length that would wrap 32 bits
        {44, 10, 11, true, 64},                   // extra data past the end
        {0xFFFFFFFF, 0xFFFFFFFF, 0, false, 64},  // everything huge
    };
    for (const bad& c : cases) {
        auto p = payload(c.header, c.frame, c.extra, c.key, c.total);
        EXPECT_FALSE(read_compressed_frame_header({p.data(), std::int64_t(p.size())}))
            << c.header << " " << c.frame << " " << c.extra << " " << c.total;
    }
    EXPECT_FALSE(read_compressed_frame_header({nullptr, 64}));
    // This header fits its 64 bytes, leaving the negative length as the reason for refusal.
    auto p = payload(44, 0, 0, false, 64);
    EXPECT_FALSE(read_compressed_frame_header({p.data(), -1}));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs
