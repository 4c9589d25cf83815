// The test source sending KVQ2: on the wire every frame is a bare intra
// frame of the picture's size (no compressed-frame header), each one a key
// picture, halved on a low-quality request.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/slices/codec_setup.h"
#include "tools/zav-test-source/kvq2_encoder.h"
#include "tools/zav-test-source/test_source.h"
#include "tools/zav-test-source/tests/mini_receiver.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace TestSource = Zurudezave::ZAV::TestSource;
using zav_source_test::mini_receiver;

namespace {

constexpr std::uint32_t fourcc_uyvy = 0x59565955;

const std::string receiver_version =
    "<zav_version text=\"3\" video=\"6\" audio=\"4\" chunk=\"1\" sdk=\"6.1.1.0\" platform=\"WIN64\"/>";

TestSource::source_settings kvq2_settings(int width, int height)
{
    TestSource::source_settings s;
    s.port = 0;
    s.bind_address = "127.0.0.1";
    s.width = width;
    s.height = height;
    s.log = false;
    s.codec = TestSource::e_codec::kvq2;
    return s;
}

// Whether the codec's own frame check takes `payload` as a KVQ2 frame of
// width x height.
bool is_kvq2_frame(const std::vector<std::uint8_t>& payload, int width, int height)
{
    vantrel::init_intra_codec();
    vantrel::bitmap_info_header h;
    h.width = width;
    h.height = height;
    h.bit_count = 16;
    h.compression = fourcc_uyvy;
    vantrel::codec_context* c = vantrel::create_decoder(h, TestSource::fourcc_kvq2);
    const bool ok = c && c->setup_ok() && vantrel::validate_frame(c, payload.data(), payload.size()) == 1;
    vantrel::destroy_decoder(c);
    return ok;
}

}  // namespace

TEST(kvq2_stream, every_frame_is_a_bare_key_picture_and_a_low_quality_request_halves_it)
{
    auto src = TestSource::source::start(kvq2_settings(160, 96));
    ASSERT_TRUE(src);
    EXPECT_EQ(src->encoder_name(), "KVQ2");
    mini_receiver rx(src->port());
    ASSERT_TRUE(rx.send_metadata(receiver_version, 1));
    for (int i = 0; i < 4; ++i) {
        auto v = rx.next_video();
        ASSERT_TRUE(v) << "frame " << i;
        EXPECT_EQ(v->fourcc, TestSource::fourcc_kvq2);
        EXPECT_EQ(v->xres, 160);
        EXPECT_EQ(v->yres, 96);
        EXPECT_EQ(v->format, 0);
        EXPECT_EQ(v->quality, 1);
        EXPECT_TRUE(is_kvq2_frame(v->payload, 160, 96)) << "frame " << i;
    }
    // A keyframe request changes nothing: every frame is one already.
    ASSERT_TRUE(rx.send_metadata("<zav_video request_keyframe=\"true\"/>", 3));
    ASSERT_TRUE(rx.send_metadata("<zav_video quality=\"LOW\" quality_timestamp=\"42\"/>", 3));
    std::optional<zav_source_test::video_message> v;
    for (int i = 0; i < 50; ++i) {
        v = rx.next_video();
        ASSERT_TRUE(v);
        if (v->quality == 0) break;
    }
    EXPECT_EQ(v->quality, 0);
    EXPECT_EQ(v->quality_timestamp, 42);
    EXPECT_EQ(v->xres, 80);
    EXPECT_EQ(v->yres, 48);
    EXPECT_TRUE(is_kvq2_frame(v->payload, 80, 48));
    src->stop();
    EXPECT_GE(src->frames_sent(), 5u);
    EXPECT_EQ(src->keyframes_sent(), src->frames_sent());
}
