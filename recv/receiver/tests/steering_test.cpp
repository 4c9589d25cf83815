// The source's steering texts (multicast groups, failover, routing) and the
// reconnect that brings a lost source back, against test sources on loopback.
#include "include/zav_recv.h"
#include "recv/receiver/source_control.h"
#include "recv/receiver/tests/recording_callbacks.h"
#include "recv/receiver/zav_recv_wrapper.h"
#include "recv/receiver/zivurav_service.h"
#include "runtime/config/configuration.h"
#include "tools/zav-test-source/test_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace Zurudezave::ZAV::Zivurav;
namespace TestSource = Zurudezave::ZAV::TestSource;
using receiver_testing::recording_callbacks;

namespace {

// Nothing of the machine's configuration reaches the receivers.
struct sandboxed_configuration : ::testing::Environment {
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("zav_recv_steering_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        Zurudezave::ZAV::Config::layer_sources sources{[](const char*) -> std::optional<std::string> { return {}; },
                                                       platform::registry::store((dir / "registry").string()),
                                                       {},
                                                       {}};
        Zurudezave::ZAV::Config::configuration::load_global_from(sources);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new sandboxed_configuration);

constexpr auto wait_time = std::chrono::milliseconds(10000);

std::string endpoint_text(const asio::ip::udp::endpoint& e)
{
    return e.address().to_string() + "|" + std::to_string(e.port());
}

std::size_t entries_of(const char* folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}
std::size_t open_descriptors() { return entries_of("/proc/self/fd"); }
std::size_t threads() { return entries_of("/proc/self/task"); }

// Test sources told apart by their picture width.
std::unique_ptr<TestSource::source> start_source(int width, uint16_t port = 0)
{
    TestSource::source_settings settings;
    settings.port = port;
    settings.bind_address = "127.0.0.1";
    settings.width = width;
    settings.height = 96;
    settings.log = false;
    std::string error;
    auto s = TestSource::source::start(settings, &error);
    EXPECT_TRUE(s) << error;
    return s;
}

std::string address_of(const TestSource::source& s) { return "127.0.0.1:" + std::to_string(s.port()); }

struct application : recording_callbacks {
    // Frames of the given width since the last clear.
    std::size_t frames_of(int32_t width)
    {
        std::size_t n = 0;
        for (const frame& f : frames) n += f.info.xres == width;
        return n;
    }
    bool last_state() { return !states.empty() && states.back(); }
};

// A receiver for the application, pointed at the address.
ZAV_recv_instance_t receive_from(application& app, const std::string& address)
{
    ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "rx"};
    ZAV_recv_instance_t handle = nullptr;
    return ZAV_recv_create(&handle, &create) ? handle : nullptr;
}

// Sends a steering text and waits until frames sent after it are out, so
// that the text has reached the receiver before the test goes on.
bool steer(TestSource::source& source, const std::string& text)
{
    source.send_metadata(text);
    return source.wait_for_frames(source.frames_sent() + 3, wait_time);
}

std::string failover_to(const TestSource::source& s)
{
    return "<zav_failover name=\"\" ip=\"" + address_of(s) + "\"/>";
}

}  // namespace

TEST(source_control, multicast_types_match_by_prefix_ignoring_case)
{
    struct row {
        const char* type;
        std::optional<e_multicast_group> group;
    } rows[] = {
        {"vmclq", e_multicast_group::video_low}, {"VMCHQ", e_multicast_group::video_high},
        {"v", e_multicast_group::video_low},     {"vmch", e_multicast_group::video_high},
        {"a", e_multicast_group::audio},         {"AMC", e_multicast_group::audio},
        {"x", std::nullopt},                     {"vmclqx", std::nullopt},
        {"", std::nullopt},
    };
    for (const row& r : rows) EXPECT_EQ(multicast_group_of(r.type), r.group) << r.type;
}

TEST(source_control, multicast_addresses_read_with_their_port_after_the_last_colon)
{
    struct row {
        const char* text;
        const char* endpoint;
    } rows[] = {
        {"239.1.2.3:5000", "239.1.2.3|5000"},   {"239.1.2.3", "239.1.2.3|0"},
        {"[ff02::1]:6000", "ff02::1|6000"},     {"ff02::1", "ff02::1|1"},
        {"239.1.2.3:99999", "239.1.2.3|0"},     {"nowhere:5000", "0.0.0.0|5000"},
        {"239.1.2.3:x", "239.1.2.3|0"},
    };
    for (const row& r : rows) EXPECT_EQ(endpoint_text(multicast_endpoint_of(r.text)), r.endpoint) << r.text;
}

TEST(source_control, multicast_streams_skip_incomplete_entries_and_bad_xml_gives_nothing)
{
    const auto streams = multicast_streams_of(
        "<zav_multicast_v2>"
        "<stream type=\"vmchq\" address=\"239.0.0.1:5001\" id=\"7\"/>"
        "<stream type=\"vmclq\" address=\"239.0.0.2:5002\"/>"
        "<stream type=\"x\" address=\"239.0.0.3:5003\" id=\"8\"/>"
        "<other type=\"amc\" address=\"239.0.0.4:5004\" id=\"9\"/>"
        "<stream type=\"amc\" address=\"239.0.0.5:5005\" id=\"10\"/>"
        "<stream type=\"vmclq\" address=\"\" id=\"11\"/>"
        "</zav_multicast_v2>");
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 2u);
    EXPECT_EQ((*streams)[0].group, e_multicast_group::video_high);
    EXPECT_EQ(endpoint_text((*streams)[0].endpoint), "239.0.0.1|5001");
    EXPECT_EQ((*streams)[0].id, "7");
    EXPECT_EQ((*streams)[1].group, e_multicast_group::audio);
    EXPECT_EQ((*streams)[1].id, "10");

    EXPECT_FALSE(multicast_streams_of("<zav_multicast_v2><stream"));
    EXPECT_FALSE(multicast_streams_of(std::string(300, '<')));
    EXPECT_FALSE(multicast_streams_of(""));
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    EXPECT_FALSE(multicast_streams_of(deep));
}

TEST(source_control, steering_targets_need_both_keys_and_their_quotes)
{
    const auto both = steering_target_of("<zav_failover name=\"HOST (b)\" ip=\"10.0.0.2:5961\"/>", 13);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->name, "HOST (b)");
    EXPECT_EQ(both->ip, "10.0.0.2:5961");
    const auto empty = steering_target_of("<zav_routing name=\"\" ip=\"\"/>", 12);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->name.empty() && empty->ip.empty());
    EXPECT_FALSE(steering_target_of("<zav_failover name=\"a\"/>", 13));
    EXPECT_FALSE(steering_target_of("<zav_failover name=\"a\" ip=\"1.2.3.4/>", 13));
    EXPECT_FALSE(steering_target_of("<zav_failover", 13));
    // The keys are looked for after the element's name only.
    EXPECT_FALSE(steering_target_of("<zav_failover ip=\"x\"/>", 20));
}

TEST(steering, failover_reaches_the_second_source_and_the_primary_takes_over_again)
{
    const std::size_t descriptors = open_descriptors();
    auto primary = start_source(160);
    auto second = start_source(128);
    ASSERT_TRUE(primary && second);
    const uint16_t primary_port = primary->port();
    {
        application app;
        ZAV_recv_instance_t handle = receive_from(app, address_of(*primary));
        ASSERT_TRUE(handle);
        ASSERT_TRUE(app.wait([&] { return app.frames_of(160) > 2; }, wait_time));

        // An empty pair leaves the stored target alone.
        primary->send_metadata(failover_to(*second));
        ASSERT_TRUE(steer(*primary, "<zav_failover name=\"\" ip=\"\"/>"));
        primary->stop();
        ASSERT_TRUE(app.wait([&] { return app.frames_of(128) > 2; }, wait_time));
        EXPECT_TRUE(app.wait([&] { return app.last_state(); }, wait_time)) << "the failover receiver connected";
        EXPECT_EQ(zivurav_service::current()->receiver_count(), 2u);
        zivurav_client* connection = reinterpret_cast<zav_recv_wrapper*>(handle)->native_connection();
        ASSERT_TRUE(connection && connection->nested_receiver());
        EXPECT_EQ(connection->failover_depth(), 8);

        primary = start_source(160, primary_port);
        ASSERT_TRUE(primary);
        {
            std::lock_guard g(app.lock);
            app.frames.clear();
        }
        ASSERT_TRUE(app.wait([&] { return app.frames_of(160) > 2; }, wait_time));
        EXPECT_TRUE(app.wait([&] { return app.last_state(); }, wait_time));
        EXPECT_TRUE(app.wait([&] { return zivurav_service::current()->receiver_count() == 1; }, wait_time))
            << "the failover receiver went when the primary came back";
        // Nothing more from the second source once the primary delivers.
        std::size_t from_second = 0;
        {
            std::lock_guard g(app.lock);
            from_second = app.frames_of(128);
        }
        ASSERT_TRUE(primary->wait_for_frames(primary->frames_sent() + 5, wait_time));
        {
            std::lock_guard g(app.lock);
            EXPECT_EQ(app.frames_of(128), from_second);
        }
        ZAV_recv_destroy(handle);
    }
    EXPECT_EQ(zivurav_service::current(), nullptr);
    primary.reset();
    second.reset();
    EXPECT_EQ(open_descriptors(), descriptors) << "no socket of the connections is left";
}

TEST(steering, routing_switches_delivery_and_naming_the_source_itself_cancels_it)
{
    auto own = start_source(160);
    auto routed = start_source(128);
    ASSERT_TRUE(own && routed);
    application app;
    const std::string address = address_of(*own);
    ZAV_recv_instance_t handle = receive_from(app, address);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(app.wait([&] { return app.frames_of(160) > 2; }, wait_time));

    // Naming the source itself without a routing does nothing.
    own->send_metadata("<zav_routing name=\"self\" ip=\"" + address + "\"/>");
    own->send_metadata("<zav_routing name=\"elsewhere\" ip=\"" + address_of(*routed) + "\"/>");
    ASSERT_TRUE(app.wait([&] { return app.frames_of(128) > 2; }, wait_time));
    EXPECT_TRUE(routed->connected());
    // The routed receiver's messages go to the routed source.
    ASSERT_TRUE(ZAV_recv_send_xml(handle, "<routed_marker/>", 3));
    EXPECT_TRUE(routed->wait_for_message("<routed_marker/>", wait_time));
    {
        std::lock_guard g(app.lock);
        app.frames.clear();
    }
    ASSERT_TRUE(own->wait_for_frames(own->frames_sent() + 5, wait_time));
    {
        std::lock_guard g(app.lock);
        EXPECT_EQ(app.frames_of(160), 0u) << "this connection is muted while routed";
    }
    // The same routing name again changes nothing.
    own->send_metadata("<zav_routing name=\"ELSEWHERE\" ip=\"10.1.1.1:1\"/>");

    own->clear_received();
    own->send_metadata("<zav_routing name=\"self\" ip=\"" + address + "\"/>");
    EXPECT_TRUE(own->wait_for_message("<zav_enabled_streams video=\"false\" audio=\"false\" text=\"false\"/>",
                                      wait_time));
    EXPECT_TRUE(app.wait([&] { return zivurav_service::current()->receiver_count() == 1; }, wait_time));
    EXPECT_TRUE(app.wait([&] { return !routed->connected(); }, wait_time));
    EXPECT_TRUE(app.last_state());
    ZAV_recv_destroy(handle);
    own->stop();
    routed->stop();
}

TEST(steering, a_failover_target_that_is_the_source_itself_makes_no_receiver)
{
    auto primary = start_source(160);
    ASSERT_TRUE(primary);
    application app;
    ZAV_recv_instance_t handle = receive_from(app, address_of(*primary));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(app.wait([&] { return app.frames_of(160) > 0; }, wait_time));
    ASSERT_TRUE(steer(*primary, failover_to(*primary)));
    primary->stop();
    ASSERT_TRUE(app.wait([&] { return !app.last_state(); }, wait_time));
    // Two turns of reconnecting.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(zivurav_service::current()->receiver_count(), 1u);
    ZAV_recv_destroy(handle);
}

TEST(steering, a_receiver_destroyed_while_it_reconnects_returns_at_once_and_leaves_nothing)
{
    const std::size_t descriptors = open_descriptors();
    const std::size_t threads_before = threads();
    auto primary = start_source(160);
    auto second = start_source(128);
    ASSERT_TRUE(primary && second);
    application app;
    ZAV_recv_instance_t handle = receive_from(app, address_of(*primary));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(app.wait([&] { return app.frames_of(160) > 0; }, wait_time));
    ASSERT_TRUE(steer(*primary, failover_to(*second)));
    primary->stop();
    ASSERT_TRUE(app.wait([&] { return app.frames_of(128) > 0; }, wait_time));
    // The connection sits in its reconnect turns with a failover receiver.
    const auto before = std::chrono::steady_clock::now();
    ZAV_recv_destroy(handle);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
    EXPECT_EQ(zivurav_service::current(), nullptr);
    EXPECT_TRUE(app.wait([&] { return !second->connected(); }, wait_time));
    primary.reset();
    second.reset();
    // A joined thread can still be listed for a moment on a busy machine, at
    // the end and also when the counts were taken (a thread of an earlier
    // test going): nothing is left when there are no more than before.
    EXPECT_TRUE(app.wait([&] { return open_descriptors() <= descriptors && threads() <= threads_before; }, wait_time))
        << open_descriptors() << " descriptors (were " << descriptors << "), " << threads() << " threads (were "
        << threads_before << ")";
}
