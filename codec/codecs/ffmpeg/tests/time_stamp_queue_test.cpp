// Matching decoded output to the packets' times, and the bound on what the
// queue keeps when outputs never match.
#include "codec/codecs/ffmpeg/time_stamp_queue.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Zurudezave::ZAV::Codecs::details {
namespace {

struct record {
    std::int64_t dts;
    int tag;
};

TEST(time_stamp_queue, matches_by_decoding_time_and_drops_older_records)
{
    time_stamp_queue<record> q;
    for (int i = 0; i < 5; ++i) q.push({i * 10, i});
    // An output of the packet at 20 drops the two before it and keeps its own.
    const record* r = q.match(20);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tag, 2);
    EXPECT_EQ(q.size(), 3u);
    // Between records: no match, nothing newer dropped.
    EXPECT_EQ(q.match(25), nullptr);
    EXPECT_EQ(q.size(), 2u);
    // An output from before every record matches nothing and drops nothing.
    EXPECT_EQ(q.match(-5), nullptr);
    EXPECT_EQ(q.size(), 2u);
}

TEST(time_stamp_queue, outputs_without_a_decoding_time_do_not_let_it_grow)
{
    time_stamp_queue<record> q;
    constexpr std::int64_t no_time = INT64_MIN;  // what a picture without a time carries
    for (int i = 0; i < 10000; ++i) {
        q.push({i, i});
        EXPECT_EQ(q.match(no_time), nullptr);
    }
    EXPECT_EQ(q.size(), time_stamp_queue<record>::limit);
    // The newest records are the ones kept.
    const record* r = q.match(9999);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tag, 9999);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details
