// The receiver against the ZAV test source through the exports: over the
// source's multicast groups inside network namespaces the test makes (the
// receiver in one, the source on the veth address of the other, so that
// multicast is allowed and loopback plays no part), the same hash-checked
// video, audio and metadata as over the control connection; a quality
// request that switches the frames to the low-quality size on either path;
// and a keyframe request that reaches the source.
#include "include/zav_recv.h"
#include "recv/receiver/tests/delivery_application.h"
#include "runtime/config/configuration.h"
#include "recv/transports/udp/tests/net_namespace.h"
#include "tools/zav-test-source/test_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

namespace TestSource = Zurudezave::ZAV::TestSource;
using Zurudezave::ZAV::Zivurav::receiver_testing::delivery_application;

namespace {

// The machine's own settings are left out; multicast from the test's subnet
// is allowed even when the interface list was read outside the namespace.
struct multicast_configuration : ::testing::Environment {
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("zav_recv_multicast_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        Zurudezave::ZAV::Config::layer_sources sources{
            [](const char* name) -> std::optional<std::string> {
                if (std::string(name) == "zav.multicast.recv.subnets") return "10.203.0.0/24";
                return std::nullopt;
            },
            platform::registry::store((dir / "registry").string()), {}, {}};
        Zurudezave::ZAV::Config::configuration::load_global_from(sources);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new multicast_configuration);

constexpr auto wait_time = std::chrono::milliseconds(15000);
constexpr int width = 320, height = 180;
const std::string periodic_text = "<test_clock>tick</test_clock>";

TestSource::source_settings source_settings(TestSource::e_transport transport, const std::string& address)
{
    TestSource::source_settings s;
    s.port = 0;
    s.bind_address = address;
    s.width = width;
    s.height = height;
    s.frame_rate_n = 30;
    s.moving_pattern = true;
    s.log = std::getenv("ZAV_MULTICAST_LOG") != nullptr;
    s.transport = transport;
    s.multicast_group = "239.255.43.1";
    s.audio = TestSource::e_audio::fowt;
    s.periodic_metadata = periodic_text;
    return s;
}

// Delivered frames of this size since index `from`, not failed; called
// with the application's lock held (inside its wait).
std::size_t frames_of_size(delivery_application& app, std::size_t from, int w, int h)
{
    std::size_t n = 0;
    for (std::size_t i = from; i < app.video.size(); ++i)
        n += !app.video[i].failed && app.video[i].info.xres == w && app.video[i].info.yres == h;
    return n;
}

std::size_t video_count(delivery_application& app)
{
    std::lock_guard g(app.lock);
    return app.video.size();
}

// Video at full size, audio and the periodic text arrive; a low-quality
// request makes later frames half size; a keyframe request reaches the source.
void expect_streams_quality_and_keyframes(delivery_application& app, ZAV_recv_instance_t handle,
                                          TestSource::source& source)
{
    ASSERT_TRUE(app.wait([&] { return frames_of_size(app, 0, width, height) >= 20; }, wait_time));
    ASSERT_TRUE(app.wait([&] { return app.audio.size() >= 20; }, wait_time));
    ASSERT_TRUE(app.wait(
        [&] {
            for (const auto& m : app.metadata)
                if (m.text == periodic_text) return true;
            return false;
        },
        wait_time));
    {
        std::lock_guard g(app.lock);
        for (const auto& f : app.video) EXPECT_FALSE(f.failed);
        std::size_t failed_audio = 0;
        // The first block may go out before the source has read the
        // receiver's version and be written in a form it does not take.
        for (std::size_t i = 1; i < app.audio.size(); ++i) failed_audio += app.audio[i].failed;
        EXPECT_EQ(failed_audio, 0u) << "of " << app.audio.size();
    }

    ASSERT_TRUE(ZAV_recv_send_xml(handle, "<zav_video quality=\"low\"/>", 0));
    const std::size_t from = video_count(app);
    EXPECT_TRUE(app.wait([&] { return frames_of_size(app, from, width / 2, height / 2) >= 10; }, wait_time));

    ASSERT_TRUE(ZAV_recv_send_xml(handle, "<zav_video request_keyframe=\"true\"/>", 0));
    EXPECT_TRUE(source.wait_for_message("request_keyframe", wait_time));
}

}  // namespace

TEST(multicast_receiver, quality_and_keyframe_requests_over_the_control_connection)
{
    auto source = TestSource::source::start(source_settings(TestSource::e_transport::control, "127.0.0.1"));
    ASSERT_TRUE(source);
    delivery_application app;
    app.audio_fourcc = 0x70544C46;  // planar float
    const std::string address = "127.0.0.1:" + std::to_string(source->port());
    ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "multicast test"};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &create));
    expect_streams_quality_and_keyframes(app, handle, *source);
    EXPECT_EQ(source->video_sent_over_transport(), 0u);
    ZAV_recv_destroy(handle);
}

TEST(multicast_receiver, streams_quality_and_keyframes_over_the_source_groups)
{
    if (const std::string why = zav_udp_test::namespace_support(); !why.empty()) GTEST_SKIP() << why;
    zav_udp_test::net_namespace r("zavrmr"), s("zavrms");
    ASSERT_TRUE(r.ok() && s.ok());
    ASSERT_TRUE(r.ip("link add zrr0 type veth peer name zrs0 netns " + s.name()));
    ASSERT_TRUE(r.ip("addr add 10.203.0.1/24 dev zrr0") && r.ip("link set zrr0 up") && r.ip("link set lo up"));
    ASSERT_TRUE(s.ip("addr add 10.203.0.2/24 dev zrs0") && s.ip("link set zrs0 up") && s.ip("link set lo up"));
    ASSERT_TRUE(r.ip("route add 224.0.0.0/4 dev zrr0") && s.ip("route add 224.0.0.0/4 dev zrs0"));

    std::unique_ptr<TestSource::source> source;
    {
        zav_udp_test::inside_namespace in(s);
        ASSERT_TRUE(in.ok());
        auto settings = source_settings(TestSource::e_transport::multicast, "10.203.0.2");
        settings.multicast_interface = "10.203.0.2";
        source = TestSource::source::start(settings);
        ASSERT_TRUE(source);
    }
    delivery_application app;
    app.audio_fourcc = 0x70544C46;
    ZAV_recv_instance_t handle = nullptr;
    {
        // The receiver's threads and sockets are made here, inside.
        zav_udp_test::inside_namespace in(r);
        ASSERT_TRUE(in.ok());
        const std::string address = "10.203.0.2:" + std::to_string(source->port());
        ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "multicast test"};
        ASSERT_TRUE(ZAV_recv_create(&handle, &create));
        ASSERT_TRUE(app.wait([&] { return !app.states.empty() && app.states.back(); }, wait_time));
        ASSERT_TRUE(ZAV_recv_enable_streams(handle, true, true, true));
        ASSERT_TRUE(source->wait_for_message("video_multicast_v2=\"true\"", wait_time));
        expect_streams_quality_and_keyframes(app, handle, *source);
        EXPECT_GT(source->video_sent_over_transport(), 0u);
        EXPECT_GT(source->audio_sent_over_transport(), 0u);
        ZAV_recv_destroy(handle);
    }
    source->stop();
}
