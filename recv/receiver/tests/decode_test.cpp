// H.264 and intra frames from the ZAV test source decoded by the receiver
// into the FourCC the application asks for, with the colour the source sends.
#include "include/zav_recv.h"
#include "recv/receiver/tests/delivery_application.h"
#include "recv/library_load.h"
#include "tools/zav-test-source/picture_generator.h"
#include "tools/zav-test-source/source_settings.h"
#include "tools/zav-test-source/test_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace Zurudezave::ZAV::Zivurav;
namespace TestSource = Zurudezave::ZAV::TestSource;
using receiver_testing::delivery_application;

namespace {

constexpr auto wait_time = std::chrono::milliseconds(8000);
constexpr uint32_t fourcc_h264 = 0x34363248, fourcc_uyvy = 0x59565955, fourcc_bgra = 0x41524742;
constexpr uint32_t colour = 0xC04020;
constexpr int width = 160, height = 96;

struct rgb_value {
    int r, g, b;
};

rgb_value bt709_rgb_of(const TestSource::ycbcr& c)
{
    const int t = 74 * c.y - 1192, cb = c.cb - 128, cr = c.cr - 128;
    auto clip = [](int v) { return std::clamp(v >> 6, 0, 255); };
    return {clip(t + 115 * cr), clip(t - 14 * cb - 34 * cr), clip(t + 128 * cb)};
}

struct decoded_from_test_source : ::testing::TestWithParam<uint32_t> {
    std::unique_ptr<TestSource::source> source;
    delivery_application app;
    ZAV_recv_instance_t handle = nullptr;

    void SetUp() override
    {
        TestSource::source_settings settings;
        settings.port = 0;
        settings.bind_address = "127.0.0.1";
        settings.width = width;
        settings.height = height;
        settings.colour = colour;
        settings.log = false;
        std::string error;
        source = TestSource::source::start(settings, &error);
        ASSERT_TRUE(source) << error;
        app.video_fourcc = GetParam();
        const std::string address = "127.0.0.1:" + std::to_string(source->port());
        ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "rx"};
        ASSERT_TRUE(ZAV_recv_create(&handle, &create));
        ASSERT_TRUE(app.wait([&] { return !app.states.empty() && app.states[0]; }, wait_time));
        // The licensed decoders (FFmpeg among them) only when asked for.
        ASSERT_TRUE(ZAV_recv_send_xml(handle, "<zav_video_codec type=\"licensed\"/>", 0));
    }
    void TearDown() override
    {
        ZAV_recv_destroy(handle);
        if (source) source->stop();
    }
};

}  // namespace

TEST_P(decoded_from_test_source, pictures_arrive_in_the_asked_format_and_colour)
{
    const uint32_t wanted = GetParam();
    ASSERT_TRUE(app.wait([&] {
        int decoded = 0;
        for (const auto& r : app.video) decoded += !r.failed;
        return decoded >= 3;
    }, wait_time)) << [&] {
        std::lock_guard g(app.lock);
        std::string seen;
        for (const auto& r : app.video)
            seen += std::to_string(r.info.fourcc) + (r.failed ? " failed; " : " filled; ");
        return seen;
    }();
    std::lock_guard g(app.lock);
    // The first frame of each decoder set-up is offered as it came and
    // refused; the rest decode.
    EXPECT_TRUE(app.video[0].failed);
    EXPECT_EQ(app.video[0].info.fourcc, fourcc_h264);
    const TestSource::ycbcr ycc = TestSource::ycbcr_of_rgb(colour);
    // The decoders turn Y'CbCr into RGB with the BT.709 matrix, whatever the
    // source's matrix was.
    const rgb_value rgb = bt709_rgb_of(ycc);
    bool decoded_seen = false;
    for (std::size_t i = 1; i < app.video.size(); ++i) {
        const auto& r = app.video[i];
        if (r.failed) {
            EXPECT_EQ(r.info.fourcc, fourcc_h264);
            continue;
        }
        // Frames that arrive before the licensed decoders are allowed are of
        // a format no decoder takes yet: they show the placeholder.
        if (!decoded_seen && r.info.xres == 1920 && r.info.yres == 1080) continue;
        decoded_seen = true;
        EXPECT_EQ(r.info.fourcc, wanted);
        EXPECT_EQ(r.info.xres, width);
        EXPECT_EQ(r.info.yres, height);
        EXPECT_EQ(r.info.frame_rate_n, 30);
        ASSERT_EQ(r.data.size(), std::size_t(r.stride) * height);
        // Pixels at the corners and the centre, within the coding error.
        for (auto [x, y] : {std::pair{0, 0}, {width - 2, height - 1}, {width / 2, height / 2}}) {
            const uint8_t* p = r.data.data() + std::size_t(y) * std::size_t(r.stride);
            if (wanted == fourcc_bgra) {
                p += x * 4;
                EXPECT_NEAR(p[0], rgb.b, 6) << "blue at " << x << "," << y;
                EXPECT_NEAR(p[1], rgb.g, 6) << "green";
                EXPECT_NEAR(p[2], rgb.r, 6) << "red";
                EXPECT_EQ(p[3], 255);
            } else {
                p += x * 2;  // an even x: U Y V Y
                EXPECT_NEAR(p[0], ycc.cb, 6) << "U at " << x << "," << y;
                EXPECT_NEAR(p[1], ycc.y, 6) << "Y";
                EXPECT_NEAR(p[2], ycc.cr, 6) << "V";
                EXPECT_NEAR(p[3], ycc.y, 6) << "Y";
            }
        }
    }
    EXPECT_EQ(source->connections_accepted(), 1u);
}

INSTANTIATE_TEST_SUITE_P(receiver, decoded_from_test_source, ::testing::Values(fourcc_uyvy, fourcc_bgra),
                         [](const auto& info) { return info.param == fourcc_uyvy ? "UYVY" : "BGRA"; });

TEST_P(decoded_from_test_source, pictures_without_a_buffer_are_dropped_and_decoding_goes_on)
{
    auto decoded = [&] {
        int n = 0;
        for (const auto& r : app.video) n += !r.failed;
        return n;
    };
    ASSERT_TRUE(app.wait([&] { return decoded() >= 1; }, wait_time));
    // A token without a buffer: no done call for those pictures.
    app.give_buffer = false;
    // Once a request has begun after the switch, every done call of the
    // requests before it has been made.
    const int flipped = app.video_requests.load();
    ASSERT_TRUE(app.wait([&] { return app.video_requests.load() >= flipped + 1; }, wait_time));
    std::size_t done_calls = 0;
    {
        std::lock_guard g(app.lock);
        done_calls = app.video.size();
    }
    const int requests = app.video_requests.load();
    ASSERT_TRUE(app.wait([&] { return app.video_requests.load() >= requests + 3; }, wait_time));
    {
        std::lock_guard g(app.lock);
        EXPECT_EQ(app.video.size(), done_calls);
    }
    app.give_buffer = true;
    const int before = [&] {
        std::lock_guard g(app.lock);
        return decoded();
    }();
    ASSERT_TRUE(app.wait([&] { return decoded() >= before + 2; }, wait_time));
    std::lock_guard g(app.lock);
    EXPECT_FALSE(app.video.back().failed);
    EXPECT_EQ(app.video.back().info.fourcc, GetParam());
}

// Intra frames from the test source's own encoder, in FourCCs whose frames
// the receiver once dropped with a keyframe request each: every one decodes,
// and the offers of those with alpha carry the alpha flag.
TEST(intra_from_test_source, kvq1_kvq4_and_kvq9_frames_are_delivered_decoded)
{
    // Linked statically, the library's load-time set-up (the intra decoders)
    // is ours to run.
    library_load_late();
    for (const char mode : {'1', '4', '9'}) {
        SCOPED_TRACE(std::string("KVQ") + mode);
        TestSource::source_settings settings;
        settings.port = 0;
        settings.bind_address = "127.0.0.1";
        settings.width = width;
        settings.height = height;
        settings.colour = colour;
        settings.log = false;
        settings.codec = TestSource::e_codec::kvq2;
        settings.kvq_mode = mode;
        std::string error;
        auto source = TestSource::source::start(settings, &error);
        ASSERT_TRUE(source) << error;
        delivery_application app;
        app.video_fourcc = fourcc_uyvy;
        const std::string address = "127.0.0.1:" + std::to_string(source->port());
        ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "rx"};
        ZAV_recv_instance_t handle = nullptr;
        ASSERT_TRUE(ZAV_recv_create(&handle, &create));
        EXPECT_TRUE(app.wait([&] { return !app.states.empty() && app.states[0]; }, wait_time));
        const bool decoded = app.wait([&] {
            int n = 0;
            for (const auto& r : app.video) n += !r.failed;
            return n >= 3;
        }, wait_time);
        ZAV_recv_destroy(handle);
        source->stop();
        std::lock_guard g(app.lock);
        ASSERT_TRUE(decoded) << [&] {
            std::string seen;
            for (const auto& r : app.video)
                seen += std::to_string(r.info.fourcc) + " " + std::to_string(r.info.xres) + (r.failed ? " failed; " : " filled; ");
            return seen;
        }();
        const uint32_t kvq = 0x0051564Bu | uint32_t(uint8_t(mode)) << 24;
        ASSERT_TRUE(app.video[0].failed) << "the compressed offer, refused";
        EXPECT_EQ(app.video[0].info.fourcc, kvq);
        EXPECT_EQ(app.video[0].info.alpha, mode == '4' ? 0 : 1);
        const TestSource::ycbcr ycc = TestSource::ycbcr_of_rgb(colour);
        for (std::size_t i = 1; i < app.video.size(); ++i) {
            const auto& r = app.video[i];
            ASSERT_FALSE(r.failed) << i;
            EXPECT_EQ(r.info.fourcc, fourcc_uyvy);
            EXPECT_EQ(r.info.xres, width);
            EXPECT_EQ(r.info.yres, height);
            ASSERT_EQ(r.data.size(), std::size_t(r.stride) * height);
            const uint8_t* p = r.data.data() + std::size_t(height / 2) * std::size_t(r.stride) + width;
            EXPECT_NEAR(p[0], ycc.cb, 6);
            EXPECT_NEAR(p[1], ycc.y, 6);
            EXPECT_NEAR(p[2], ycc.cr, 6);
        }
    }
}
