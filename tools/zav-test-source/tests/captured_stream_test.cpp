// The test source capturing a window of a virtual X server and sending it
// as H.264 or KVQ2 to the receive library, which decodes it: the pictures
// show the window's colour at the window's size, and follow a repaint and a
// resize.
#include "include/zav_recv.h"
#include "recv/receiver/tests/delivery_application.h"
#include "recv/library_load.h"
#include "tools/zav-test-source/bgrx_to_420.h"
#include "tools/zav-test-source/picture_generator.h"
#include "tools/zav-test-source/test_source.h"
#include "tools/zav-test-source/tests/xvfb_server.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace TestSource = Zurudezave::ZAV::TestSource;
using Zurudezave::ZAV::Zivurav::receiver_testing::delivery_application;
using zav_source_test::e_title;
using zav_source_test::solid_window;
using zav_source_test::xvfb_server;

namespace {

constexpr std::uint32_t fourcc_uyvy = 0x59565955;

// Whether the newest decoded picture has this size and, at its centre and
// near two corners, this colour (within the coding error).
bool newest_shows(delivery_application& app, int width, int height, std::uint32_t rgb)
{
    const TestSource::ycbcr want = TestSource::ycbcr_of_rgb(rgb);
    for (auto it = app.video.rbegin(); it != app.video.rend(); ++it) {
        if (it->failed) continue;
        if (it->info.xres != width || it->info.yres != height || it->data.size() < std::size_t(it->stride) * height)
            return false;
        for (auto [x, y] : {std::pair{width / 2, height / 2}, {2, 2}, {width - 4, height - 3}}) {
            const std::uint8_t* p = it->data.data() + std::size_t(y) * std::size_t(it->stride) + std::size_t(x & ~1) * 2;
            if (std::abs(p[0] - want.cb) > 6 || std::abs(p[1] - want.y) > 6 || std::abs(p[2] - want.cr) > 6)
                return false;
        }
        return true;
    }
    return false;
}

}  // namespace

class captured_stream : public testing::TestWithParam<TestSource::e_codec> {};

TEST_P(captured_stream, the_receiver_decodes_the_windows_colour_and_follows_its_changes)
{
    // Linked statically, the receive library's load-time set-up (which
    // installs the intra decoder) is ours to run.
    Zurudezave::ZAV::Zivurav::library_load_late();
    xvfb_server x;
    ASSERT_TRUE(x.running());
    solid_window window(x.display(), "ZAV capture stream", e_title::net_wm_name, 40, 30, 320, 184, 0x2080e0);
    ASSERT_TRUE(window.ok());
    TestSource::source_settings settings;
    settings.port = 0;
    settings.bind_address = "127.0.0.1";
    settings.log = false;
    settings.capture = "window:capture stream";
    settings.display = x.display();
    settings.codec = GetParam();
    std::string error;
    auto source = TestSource::source::start(settings, &error);
    ASSERT_TRUE(source) << error;

    delivery_application app;
    app.video_fourcc = fourcc_uyvy;
    const std::string address = "127.0.0.1:" + std::to_string(source->port());
    ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "capture"};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &create));
    ASSERT_TRUE(app.wait([&] { return !app.states.empty() && app.states[0]; }, 8000ms));
    ASSERT_TRUE(ZAV_recv_send_xml(handle, "<zav_video_codec type=\"licensed\"/>", 0));

    // The window's own size (even already), not the settings' 640x360.
    EXPECT_TRUE(app.wait([&] { return newest_shows(app, 320, 184, 0x2080e0); }, 8000ms));
    window.paint(0xe04010);
    EXPECT_TRUE(app.wait([&] { return newest_shows(app, 320, 184, 0xe04010); }, 3000ms));
    // An odd size is cropped to even numbers; the new encoder starts with
    // a keyframe the receiver decodes at once.
    const std::uint64_t keyframes = source->keyframes_sent();
    window.resize(211, 121);
    EXPECT_TRUE(app.wait([&] { return newest_shows(app, 210, 120, 0xe04010); }, 3000ms));
    EXPECT_GT(source->keyframes_sent(), keyframes);

    ZAV_recv_destroy(handle);
    source->stop();
}

INSTANTIATE_TEST_SUITE_P(codecs, captured_stream, testing::Values(TestSource::e_codec::h264, TestSource::e_codec::kvq2),
                         [](const testing::TestParamInfo<TestSource::e_codec>& p) {
                             return p.param == TestSource::e_codec::kvq2 ? "kvq2" : "h264";
                         });
