// The test source sending KVQ2: on the wire every frame is a bare intra
// frame of the picture's size (no compressed-frame header), each one a key
// picture, halved on a low-quality request; and the receive library decodes
// what it receives to UYVY showing the generator's colour, following a
// change of colour and of quality.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/slices/codec_setup.h"
#include "include/zav_recv.h"
#include "recv/receiver/tests/delivery_application.h"
#include "recv/library_load.h"
#include "tools/zav-test-source/kvq2_encoder.h"
#include "tools/zav-test-source/picture_generator.h"
#include "tools/zav-test-source/test_source.h"
#include "tools/zav-test-source/tests/mini_receiver.h"
#include "platform/testing/settings_sandbox.h"
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/writers/rgb_writers.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace TestSource = Zurudezave::ZAV::TestSource;
using Zurudezave::ZAV::Zivurav::receiver_testing::delivery_application;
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

// Whether the newest decoded picture has this size and, at its centre and
// its corners, exactly this colour: a flat picture passes the intra codec
// unchanged.
bool newest_shows(delivery_application& app, int width, int height, std::uint32_t rgb)
{
    const TestSource::ycbcr want = TestSource::ycbcr_of_rgb(rgb);
    for (auto it = app.video.rbegin(); it != app.video.rend(); ++it) {
        if (it->failed) continue;
        if (it->info.fourcc != fourcc_uyvy || it->info.xres != width || it->info.yres != height ||
            it->data.size() < std::size_t(it->stride) * std::size_t(height))
            return false;
        for (auto [x, y] : {std::pair{width / 2, height / 2}, {0, 0}, {width - 1, 0}, {width - 2, height - 1}}) {
            const std::uint8_t* p = it->data.data() + std::size_t(y) * std::size_t(it->stride) + std::size_t(x & ~1) * 2;
            if (p[0] != want.cb || p[1] != want.y || p[2] != want.cr || p[3] != want.y) return false;
        }
        return true;
    }
    return false;
}

// A client that answers with a 32-bit RGB FourCC: four bytes a pixel.
struct rgb_application : delivery_application {
    uintptr_t video_request(const video_frame_info* info, int* fourcc, int* stride, void** out) override
    {
        ++video_requests;
        *fourcc = int(video_fourcc.load());
        *stride = info->xres * 4;
        std::lock_guard g(lock);
        last_stride = *stride;
        *out = buffer.data();
        return 1;
    }
};

// Whether the newest RGB picture shows the generator's colour as the codec
// front end converts it (BT.709, video range to full range; a flat picture's
// samples come back within a fraction of a level) with `alpha` in the fourth
// byte.
bool newest_rgb_shows(delivery_application& app, int width, int height, std::uint32_t rgb, bool red_first,
                      int alpha)
{
    const TestSource::ycbcr c = TestSource::ycbcr_of_rgb(rgb);
    vantrel::kernel_context m{};
    vantrel::set_ycbcr_to_rgb_bt709(m);
    int want[3];
    for (int row = 0; row < 3; ++row) {
        const auto& k = m.ycbcr_to_rgb_matrix[row];
        want[row] = std::clamp((k[0] * 8 * c.y + k[1] * 255 + k[2] * 8 * c.cb + k[3] * 8 * c.cr) >> 11, 0, 255);
    }
    for (auto it = app.video.rbegin(); it != app.video.rend(); ++it) {
        if (it->failed) continue;
        if (it->info.xres != width || it->info.yres != height ||
            it->data.size() < std::size_t(it->stride) * std::size_t(height))
            return false;
        for (auto [x, y] : {std::pair{width / 2, height / 2}, {0, 0}, {width - 1, 0}, {width - 1, height - 1}}) {
            const std::uint8_t* p = it->data.data() + std::size_t(y) * std::size_t(it->stride) + std::size_t(x) * 4;
            const int r = red_first ? p[0] : p[2], b = red_first ? p[2] : p[0];
            if (std::abs(r - want[0]) > 2 || std::abs(p[1] - want[1]) > 2 || std::abs(b - want[2]) > 2 || p[3] != alpha)
                return false;
        }
        return true;
    }
    return false;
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

TEST(kvq2_stream, the_receive_library_decodes_the_generators_colour_to_uyvy)
{
    // Linked statically, the receive library's load-time set-up (which
    // installs the intra decoder) is ours to run, as its shared form does
    // when it is mapped.
    Zurudezave::ZAV::Zivurav::library_load_late();
    TestSource::source_settings settings = kvq2_settings(320, 180);
    settings.colour = 0x2080e0;
    auto src = TestSource::source::start(settings);
    ASSERT_TRUE(src);

    delivery_application app;
    app.video_fourcc = fourcc_uyvy;
    const std::string address = "127.0.0.1:" + std::to_string(src->port());
    ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "kvq2"};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &create));
    EXPECT_TRUE(app.wait([&] { return newest_shows(app, 320, 180, 0x2080e0); }, 8000ms));
    src->set_colour(0xe04010);
    EXPECT_TRUE(app.wait([&] { return newest_shows(app, 320, 180, 0xe04010); }, 3000ms));
    // The receiver asking for low quality gets the half-size picture.
    ASSERT_TRUE(ZAV_recv_send_xml(handle, "<zav_video quality=\"low\"/>", 0));
    EXPECT_TRUE(app.wait([&] { return newest_shows(app, 160, 90, 0xe04010); }, 3000ms));
    ZAV_recv_destroy(handle);
    src->stop();
}

TEST(kvq2_stream, receive_library_clients_answering_bgra_and_rgba_get_the_generators_colour_and_alpha)
{
    Zurudezave::ZAV::Zivurav::library_load_late();
    for (const char mode : {'2', '7'})
        for (const bool rgba : {false, true}) {
            SCOPED_TRACE(std::string("KVQ") + mode + (rgba ? " to RGBA" : " to BGRA"));
            TestSource::source_settings settings = kvq2_settings(320, 180);
            settings.kvq_mode = mode;
            settings.colour = 0x2080e0;
            auto src = TestSource::source::start(settings);
            ASSERT_TRUE(src);
            EXPECT_EQ(src->encoder_name(), std::string("KVQ") + mode);
            rgb_application app;
            app.video_fourcc = rgba ? 0x41424752 /* RGBA */ : 0x41524742 /* BGRA */;
            const std::string address = "127.0.0.1:" + std::to_string(src->port());
            ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "kvq"};
            ZAV_recv_instance_t handle = nullptr;
            ASSERT_TRUE(ZAV_recv_create(&handle, &create));
            const int alpha = mode == '7' ? TestSource::kvq_alpha : 255;
            EXPECT_TRUE(app.wait([&] { return newest_rgb_shows(app, 320, 180, 0x2080e0, rgba, alpha); }, 8000ms));
            src->set_colour(0xe04010);
            EXPECT_TRUE(app.wait([&] { return newest_rgb_shows(app, 320, 180, 0xe04010, rgba, alpha); }, 3000ms));
            ZAV_recv_destroy(handle);
            src->stop();
        }
}
