// The pruning of a long-GOP backlog: which records of a batch stay.
#include "recv/receiver/backlog_pruning.h"
#include "recv/receiver/tests/fake_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

namespace {

// Transport video messages, unscrambled, each tagged in its payload's first
// byte; keyframes carry bit 0 at payload offset 32.
struct batch_builder {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<received_buffer> batch;

    void add(const char* fourcc, bool keyframe, uint8_t tag, e_source_type source = e_source_type::udp_unicast,
             uint16_t kind = 0)
    {
        std::vector<uint8_t> m(12 + 48 + 40, 0);
        m[2] = uint8_t(kind);
        m[4] = 48;
        m[8] = 40;
        std::memcpy(&m[12], fourcc, 4);
        m[60] = tag;
        if (keyframe) m[60 + 32] = 1;
        blocks.push_back(std::move(m));
        received_buffer r;
        r.buf = blocks.back().data();
        r.len = r.filled_len = uint32_t(blocks.back().size());
        r.source_type = source;
        r.unscrambled_allowed = 1;
        batch.push_back(r);
    }
    std::vector<int> tags() const
    {
        std::vector<int> out;
        for (const auto& r : batch) out.push_back(r.buf[60]);
        return out;
    }
};

std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

}  // namespace

TEST(backlog_pruning, keeps_earlier_keyframes_and_everything_from_the_last_one)
{
    batch_builder b;
    b.blocks.reserve(32);
    for (int i = 1; i <= 16; ++i) b.add("H264", i == 1 || i == 9, uint8_t(i));
    int given_back = 0;
    const backlog_summary s = prune_backlog(b.batch, [&](received_buffer&) { ++given_back; }, "src");
    EXPECT_EQ(s.frames, 16u);
    EXPECT_EQ(s.keyframes, 2u);
    EXPECT_EQ(s.dropped, 7u);
    EXPECT_EQ(given_back, 7);
    std::vector<int> expected = {1};
    for (int i : range(9, 16)) expected.push_back(i);
    EXPECT_EQ(b.tags(), expected);
}

TEST(backlog_pruning, leaves_short_or_keyframeless_backlogs_and_other_records_alone)
{
    struct {
        const char* name;
        int frames;
        bool keyframes;
    } cases[] = {{"fifteen frames", 15, true}, {"no keyframe", 20, false}};
    for (const auto& c : cases) {
        batch_builder b;
        b.blocks.reserve(64);
        for (int i = 1; i <= c.frames; ++i) b.add("HEVC", c.keyframes && i == 10, uint8_t(i));
        const backlog_summary s = prune_backlog(b.batch, [](received_buffer&) { FAIL(); }, "src");
        EXPECT_TRUE(s.long_gop()) << c.name;
        EXPECT_EQ(b.tags(), range(1, c.frames)) << c.name;
    }
    // Intra frames, audio and control-stream bytes neither count nor go.
    batch_builder b;
    b.blocks.reserve(64);
    for (int i = 1; i <= 20; ++i) b.add("KVQ2", false, uint8_t(i));
    for (int i = 21; i <= 40; ++i) b.add("H264", false, uint8_t(i), e_source_type::control);
    b.add("H264", false, 41, e_source_type::udp_unicast, 1);
    const backlog_summary s = prune_backlog(b.batch, [](received_buffer&) { FAIL(); }, "src");
    EXPECT_FALSE(s.long_gop());
    EXPECT_EQ(b.batch.size(), 41u);
}

TEST(backlog_pruning, reads_scrambled_frames_and_leaves_them_descrambled)
{
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<received_buffer> batch;
    for (int i = 1; i <= 16; ++i) {
        std::vector<uint8_t> kind_header(57, 0);
        std::memcpy(kind_header.data(), "H264", 4);
        std::vector<uint8_t> payload(40, uint8_t(i));
        payload[32] = (i == 1 || i == 9) ? 1 : 0;
        blocks.push_back(receiver_testing::source_message(3, 0, kind_header, payload, true));
    }
    for (auto& b : blocks) {
        received_buffer r;
        r.buf = b.data();
        r.len = r.filled_len = uint32_t(b.size());
        r.source_type = e_source_type::multi_tcp;
        batch.push_back(r);
    }
    const backlog_summary s = prune_backlog(batch, [](received_buffer&) {}, "src");
    EXPECT_EQ(s.keyframes, 2u);
    EXPECT_EQ(s.dropped, 7u);
    ASSERT_EQ(batch.size(), 9u);
    for (const received_buffer& r : batch) {
        EXPECT_TRUE(r.allows_unscrambled());
        EXPECT_EQ(r.buf[1] & 0x80, 0);  // no longer marked scrambled
        EXPECT_EQ(std::memcmp(r.buf + 12, "H264", 4), 0);
    }
}
