// Video delivery on its own, without a connection: repeated timestamps, the
// local time of old message versions, and the long-GOP sequence decisions.
#include "recv/receiver/tests/delivery_application.h"
#include "recv/receiver/tests/fake_source.h"
#include "recv/receiver/video_delivery.h"
#include "recv/runtime/time/time_base.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zurudezave::ZAV::Zivurav;
using receiver_testing::delivery_application;

namespace {

constexpr uint32_t fourcc_h264 = 0x34363248, fourcc_uyvy = 0x59565955;

// A video message as it reaches the handler: unscrambled, whole.
struct video_message {
    std::vector<uint8_t> bytes;
    message_view view{};

    video_message(uint16_t version, uint32_t fourcc, int32_t xres, int32_t yres, int32_t rate_n, int64_t timestamp,
                  std::vector<uint8_t> payload, const std::string& metadata = "")
    {
        std::vector<uint8_t> h(version >= 3 ? 56 : 48, 0);
        auto put = [&](std::size_t at, uint64_t v, int n) {
            for (int i = 0; i < n; ++i) h[at + i] = uint8_t(v >> (8 * i));
        };
        put(0, fourcc, 4);
        put(4, uint32_t(xres), 4);
        put(8, uint32_t(yres), 4);
        put(12, uint32_t(rate_n), 4);
        put(16, 1001, 4);
        put(28, 1, 4);
        if (version >= 3) {
            put(48, uint64_t(timestamp), 8);
            h.insert(h.end(), metadata.begin(), metadata.end());
            h.push_back(0);
        }
        bytes = receiver_testing::source_message(version, 0, h, payload, false);
        EXPECT_TRUE(view_message(bytes, view));
    }
};

std::vector<uint8_t> long_gop_payload(uint16_t sequence, bool keyframe)
{
    std::vector<uint8_t> p(64, 0);
    p[24] = uint8_t(sequence);
    p[25] = uint8_t(sequence >> 8);
    p[32] = keyframe ? 1 : 0;
    return p;
}

struct video_delivery_alone : ::testing::Test {
    delivery_application app;
    decoder_preferences preferences;
    video_state holder{preferences};
    std::string name = "src";
    int keyframe_requests = 0;
    video_delivery delivery;

    e_intake_result deliver(const video_message& m)
    {
        const video_delivery_context context{&app, holder, name, [this] { return ++keyframe_requests, true; }, {}};
        return delivery.deliver(m.view, false, context);
    }
};

}  // namespace

TEST_F(video_delivery_alone, repeated_timestamps_advance_by_one_frame_duration)
{
    const int64_t t = 1000000000;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(deliver({3, fourcc_uyvy, 16, 16, 30000, t, std::vector<uint8_t>(512)}), e_intake_result::ok);
    // Without a rate there is no duration: the timestamp stays.
    deliver({3, fourcc_uyvy, 16, 16, 0, t, std::vector<uint8_t>(512)});
    ASSERT_EQ(app.video.size(), 4u);
    EXPECT_EQ(app.video[0].info.timestamp, t);
    EXPECT_EQ(app.video[1].info.timestamp, t + 333667);
    EXPECT_EQ(app.video[2].info.timestamp, t + 667334);
    EXPECT_EQ(app.video[3].info.timestamp, t + 667334);
}

TEST_F(video_delivery_alone, a_version_2_frame_carries_the_local_time_and_no_metadata)
{
    const int64_t before = utc_now_100ns();
    deliver({2, fourcc_uyvy, 16, 16, 30000, 0, std::vector<uint8_t>(512)});
    ASSERT_EQ(app.video.size(), 1u);
    EXPECT_GE(app.video[0].info.timestamp, before);
    EXPECT_LE(app.video[0].info.timestamp, utc_now_100ns());
    EXPECT_EQ(app.video[0].metadata, "");
}

TEST_F(video_delivery_alone, long_gop_sequence_decisions)
{
    app.video_fourcc = fourcc_uyvy;  // decoded delivery: the sequence is looked at
    auto frame = [](int32_t xres, uint16_t sequence, bool keyframe) {
        return video_message{3, fourcc_h264, xres, 64, 30000, 1, long_gop_payload(sequence, keyframe)};
    };
    deliver(frame(64, 65535, true));
    deliver(frame(64, 0, false));  // 65,535 then 0 is consecutive
    EXPECT_EQ(keyframe_requests, 0);
    EXPECT_EQ(holder.last_sequence, 0);
    deliver(frame(64, 2, false));  // a gap
    EXPECT_EQ(keyframe_requests, 1);
    EXPECT_EQ(holder.last_sequence, 0);  // dropped frames do not move it
    deliver(frame(96, 1, false));  // consecutive, but the size changed
    EXPECT_EQ(keyframe_requests, 2);
    deliver(frame(96, 7, true));  // a keyframe of the new size is taken
    EXPECT_EQ(keyframe_requests, 2);
    EXPECT_EQ(holder.last_sequence, 7);
    EXPECT_EQ(holder.last_delivered.xres, 96);
    // Nothing decodes these frames: only the two compressed offers reached
    // the application, each refused.
    ASSERT_EQ(app.video.size(), 2u);
    EXPECT_TRUE(app.video[0].failed && app.video[1].failed);
}
