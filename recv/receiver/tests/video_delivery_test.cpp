// Video delivery on its own, without a connection: repeated timestamps, the
// local time of old message versions, the long-GOP sequence decisions, and
// the placeholder picture shown for a format the decoder refuses.
#include "platform/testing/settings_sandbox.h"
#include "recv/receiver/tests/delivery_application.h"
#include "recv/receiver/tests/fake_source.h"
#include "codec/vantrel/codec_engine.h"
#include "recv/receiver/placeholder_picture.h"
#include "recv/receiver/video_delivery.h"
#include "runtime/time/time_base.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zurudezave::ZAV::Zivurav;
using receiver_testing::delivery_application;

namespace {

constexpr uint32_t fourcc_h264 = 0x34363248, fourcc_uyvy = 0x59565955, fourcc_bgra = 0x41524742,
                   fourcc_kvq5 = 0x3551564B;

// A video message as it reaches the handler: unscrambled, whole.
struct video_message {
    std::vector<uint8_t> bytes;
    message_view view{};

    video_message(uint16_t version, uint32_t fourcc, int32_t xres, int32_t yres, int32_t rate_n, int64_t timestamp,
                  std::vector<uint8_t> payload, const std::string& metadata = "", int32_t format = 0)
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
        put(24, uint32_t(format), 4);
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

// A flat UYVY picture of luma `y` coded as KVQ2 by the intra codec.
std::vector<uint8_t> kvq2_frame(int w, int h, uint8_t y)
{
    (void)placeholder_picture();  // sets the codec up
    const auto engine = vantrel::registered_codec_engine();
    vantrel::codec_context* c = engine->create_context();
    vantrel::bitmap_info_header format;
    format.width = w;
    format.height = h;
    format.bit_count = 16;
    format.compression = fourcc_uyvy;
    engine->set_fourcc(*c, 0x3251564B);  // "KVQ2"
    EXPECT_EQ(engine->set_encode_format(*c, format, true), 0);
    std::vector<uint8_t> uyvy(std::size_t(w) * h * 2);
    for (std::size_t i = 0; i < uyvy.size(); ++i) uyvy[i] = i % 2 ? y : 128;
    std::vector<uint8_t> out(uyvy.size() * 2 + 4096);
    const int64_t n = engine->encode_frame(*c, out, {uyvy.data(), nullptr, nullptr, w * 2, 0});
    engine->free_encoder(c);
    out.resize(std::size_t(std::max<int64_t>(n, 0)));
    return out;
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
    // Nothing decodes these frames: the two compressed offers reached the
    // application, each refused, and each frame taken for decoding showed
    // the placeholder.
    ASSERT_EQ(app.video.size(), 5u);
    for (const auto& r : app.video) {
        EXPECT_EQ(r.failed, r.info.fourcc == fourcc_h264);
        if (!r.failed) {
            EXPECT_EQ(r.info.xres, placeholder_width);
        }
    }
}

// KVQ5 is refused by the main decoder: every frame of it shows the placeholder
// in the FourCC the application asks for, at the source's picture rate
// (fields count double), until a format the decoder takes arrives.
TEST_F(video_delivery_alone, a_refused_format_shows_the_placeholder_until_an_accepted_one_returns)
{
    app.video_fourcc = fourcc_uyvy;
    const std::vector<uint8_t> garbage(256, 0x5A);
    auto kvq5 = [&](int32_t format) { return video_message{3, fourcc_kvq5, 64, 64, 30000, 7, garbage, "", format}; };
    auto last = [&] { return app.video.back(); };
    auto luma_at = [&](const std::vector<uint8_t>& d, int stride, int x, int y) { return d[y * stride + 2 * x + 1]; };

    ASSERT_EQ(deliver(kvq5(0)), e_intake_result::ok);
    ASSERT_EQ(app.video.size(), 2u);
    EXPECT_TRUE(app.video[0].failed) << "the compressed offer, refused";
    auto picture = last();
    ASSERT_FALSE(picture.failed);
    EXPECT_EQ(picture.info.fourcc, fourcc_uyvy);
    EXPECT_EQ(picture.info.xres, placeholder_width);
    EXPECT_EQ(picture.info.yres, placeholder_height);
    EXPECT_EQ(picture.info.frame_rate_n, 30000);
    EXPECT_EQ(picture.info.frame_rate_d, 1001);
    ASSERT_EQ(picture.data.size(), std::size_t(1920 * 2 * 1080));
    // Dark grey round a lighter centre panel.
    EXPECT_NEAR(luma_at(picture.data, 3840, 10, 10), 48, 2);
    EXPECT_NEAR(luma_at(picture.data, 3840, 960, 540), 150, 2);
    EXPECT_NEAR(picture.data[540 * 3840 + 1920], 128, 2);
    EXPECT_EQ(holder.placeholder.data_size, placeholder_picture().size());
    EXPECT_GT(holder.placeholder.data_size, 0u);

    // Fields: twice the frame rate.
    ASSERT_EQ(deliver(kvq5(1)), e_intake_result::ok);
    EXPECT_EQ(last().info.frame_rate_n, 60000);
    EXPECT_EQ(last().info.xres, placeholder_width);

    // Another FourCC asked for: the placeholder in it.
    app.video_fourcc = fourcc_bgra;
    ASSERT_EQ(deliver(kvq5(0)), e_intake_result::ok);
    picture = last();
    ASSERT_FALSE(picture.failed);
    EXPECT_EQ(picture.info.fourcc, fourcc_bgra);
    EXPECT_EQ(picture.info.xres, placeholder_width);
    ASSERT_EQ(picture.data.size(), std::size_t(1920 * 4 * 1080));
    const uint8_t* centre = &picture.data[(540 * 1920 + 960) * 4];
    EXPECT_NEAR(centre[0], centre[1], 2);
    EXPECT_NEAR(centre[1], centre[2], 2);
    EXPECT_GT(centre[1], picture.data[(10 * 1920 + 10) * 4 + 1] + 60);
    EXPECT_EQ(keyframe_requests, 0);

    // An accepted format: its own pictures again, and the placeholder's
    // decoder is let go.
    const std::vector<uint8_t> kvq2 = kvq2_frame(64, 32, 200);
    ASSERT_FALSE(kvq2.empty());
    ASSERT_EQ(deliver({3, 0x3251564B, 64, 32, 30000, 9, kvq2}), e_intake_result::ok);
    picture = last();
    EXPECT_FALSE(picture.failed);
    EXPECT_EQ(picture.info.fourcc, fourcc_bgra);
    EXPECT_EQ(picture.info.xres, 64);
    EXPECT_EQ(picture.info.yres, 32);
    ASSERT_EQ(picture.data.size(), std::size_t(64 * 4 * 32));
    EXPECT_GT(picture.data[1], 200);  // light grey, not the placeholder's dark grey
    EXPECT_FALSE(holder.fallback);
}
