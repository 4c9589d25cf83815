// A receiver created with a source's name only finds the source through its
// announcements (mDNS inside a network namespace, or a discovery server on
// loopback), and finds it again after the source was stopped and started on
// another port: the client re-resolves the name on each reconnect turn.
#include "include/zav_recv.h"
#include "recv/discovery/mdns/tests/netns.h"
#include "recv/discovery/tdns/tests/loopback_server.h"
#include "recv/receiver/tests/recording_callbacks.h"
#include "recv/receiver/zivurav_service.h"
#include "runtime/config/configuration.h"
#include "tools/zav-test-source/discovery_registration.h"
#include "tools/zav-test-source/mdns_responder.h"
#include "tools/zav-test-source/test_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

using namespace Zurudezave::ZAV::Zivurav;
namespace TestSource = Zurudezave::ZAV::TestSource;
using receiver_testing::recording_callbacks;
using namespace std::chrono_literals;

namespace {

// The discovery server the receivers are configured with: the test scripts
// it, forwarding what the source registers. It exists before the
// configuration is loaded, so that its port can be the configured one.
std::unique_ptr<tdns_test::loopback_server> query_server;

// Nothing of the machine's configuration reaches the receivers; the
// discovery server is the scripted one.
struct sandboxed_configuration : ::testing::Environment {
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("zav_recv_rediscovery_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        query_server = std::make_unique<tdns_test::loopback_server>();
        static std::string server_text;
        server_text = "127.0.0.1:" + std::to_string(query_server->port());
        Zurudezave::ZAV::Config::layer_sources sources{
            [](const char* key) -> std::optional<std::string> {
                if (std::string_view(key) == "zav.networks.discovery") return server_text;
                return {};
            },
            platform::registry::store((dir / "registry").string()),
            {},
            {}};
        Zurudezave::ZAV::Config::configuration::load_global_from(sources);
    }
    void TearDown() override
    {
        query_server.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new sandboxed_configuration);

constexpr auto wait_time = std::chrono::milliseconds(12000);

std::unique_ptr<TestSource::source> start_source(uint16_t avoid_port = 0)
{
    TestSource::source_settings settings;
    settings.port = 0;
    settings.width = 96;
    settings.height = 64;
    settings.log = false;
    std::string error;
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto s = TestSource::source::start(settings, &error);
        EXPECT_TRUE(s) << error;
        if (!s || s->port() != avoid_port) return s;
    }
    return nullptr;
}

std::unique_ptr<TestSource::mdns_responder> announce(const TestSource::source& s)
{
    TestSource::mdns_responder_settings settings;
    settings.name = "rediscovered";
    settings.machine = "NETNSHOST";
    settings.port = s.port();
    settings.log = false;
    std::string error;
    auto r = TestSource::mdns_responder::start(settings, &error);
    EXPECT_TRUE(r) << error;
    return r;
}

struct application : recording_callbacks {
    std::size_t frame_count()
    {
        return frames.size();
    }
    // A false state after the mark and a true one after that.
    bool lost_and_back(std::size_t mark)
    {
        bool lost = false;
        for (std::size_t i = mark; i < states.size(); ++i) {
            if (!states[i]) lost = true;
            else if (lost) return true;
        }
        return false;
    }
    std::size_t mark()
    {
        std::lock_guard g(lock);
        frames.clear();
        return states.size();
    }
};

// Stops the source (with goodbyes, or as a killed one without) and starts it
// on another port under the same name; the receiver must follow.
void restart_over_mdns(bool goodbye)
{
    auto source = start_source();
    ASSERT_TRUE(source);
    auto responder = announce(*source);
    ASSERT_TRUE(responder);
    ASSERT_EQ(responder->instance_name(), "NETNSHOST (rediscovered)");
    application app;
    ::ZAV_recv_create_settings create{"NETNSHOST (rediscovered)", nullptr, &app, 0, "rx"};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &create));
    // A name is looked up: the service's finder searches from the first lookup on.
    EXPECT_TRUE(zivurav_service::current()->finder_searching());
    EXPECT_TRUE(app.wait([&] { return app.frame_count() > 2; }, wait_time)) << "the announced source was not found";
    EXPECT_TRUE(app.wait([&] { return !app.states.empty() && app.states.back(); }, wait_time));

    const uint16_t old_port = source->port();
    const std::size_t mark = app.mark();
    if (goodbye) responder->stop();
    else responder->abandon();
    source->stop();
    EXPECT_TRUE(app.wait([&] { return mark < app.states.size() && !app.states.back(); }, wait_time));
    source = start_source(old_port);
    ASSERT_TRUE(source);
    ASSERT_NE(source->port(), old_port);
    responder = announce(*source);
    ASSERT_TRUE(responder);
    EXPECT_TRUE(app.wait([&] { return app.lost_and_back(mark); }, wait_time)) << "not connected again";
    EXPECT_TRUE(app.wait([&] { return app.frame_count() > 2; }, wait_time)) << "frames did not resume";
    EXPECT_GT(source->connections_accepted(), 0u);
    ZAV_recv_destroy(handle);
    EXPECT_EQ(zivurav_service::current(), nullptr);
}

}  // namespace

TEST(rediscovery, over_mdns_after_a_stop_with_goodbyes)
{
    ZAV_IN_NETNS();
    restart_over_mdns(true);
}

TEST(rediscovery, over_mdns_after_a_kill_without_goodbyes)
{
    ZAV_IN_NETNS();
    restart_over_mdns(false);
}

TEST(rediscovery, over_a_discovery_server_after_a_restart)
{
    // The receiver's search asks mDNS as well.
    ZAV_ISOLATED();
    tdns_test::loopback_server registrations;
    auto register_source = [&](const TestSource::source& s) {
        TestSource::discovery_registration_settings settings;
        settings.server = "127.0.0.1:" + std::to_string(registrations.port());
        settings.name = "SERVERHOST (rediscovered)";
        settings.port = s.port();
        settings.retry_ms = 100;
        settings.log = false;
        std::string error;
        auto r = TestSource::discovery_registration::start(settings, &error);
        EXPECT_TRUE(r) << error;
        return r;
    };
    // The server's part: what the source registers goes to the receiver's
    // client as it stands, an "add_source" or "remove_source" document.
    auto forward = [&] {
        const std::string document = registrations.read_to_nul();
        EXPECT_FALSE(document.empty());
        EXPECT_TRUE(query_server->send(document));
        return document;
    };

    auto source = start_source();
    ASSERT_TRUE(source);
    auto registration = register_source(*source);
    ASSERT_TRUE(registration);
    application app;
    ::ZAV_recv_create_settings create{"SERVERHOST (rediscovered)", nullptr, &app, 0, "rx"};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &create));
    ASSERT_TRUE(query_server->accept());
    EXPECT_EQ(query_server->read_to_nul(), tdns_test::doc("<query/>"));
    ASSERT_TRUE(query_server->send(tdns_test::doc("<sources/>")));
    ASSERT_TRUE(registrations.accept());
    EXPECT_NE(forward().find("<port>" + std::to_string(source->port()) + "</port>"), std::string::npos);
    EXPECT_TRUE(app.wait([&] { return app.frame_count() > 2; }, wait_time)) << "the registered source was not found";

    const uint16_t old_port = source->port();
    const std::size_t mark = app.mark();
    registration->stop();
    EXPECT_NE(forward().find("<remove_source>"), std::string::npos);
    source->stop();
    EXPECT_TRUE(app.wait([&] { return mark < app.states.size() && !app.states.back(); }, wait_time));
    source = start_source(old_port);
    ASSERT_TRUE(source);
    ASSERT_NE(source->port(), old_port);
    registration = register_source(*source);
    ASSERT_TRUE(registrations.accept());
    EXPECT_NE(forward().find("<port>" + std::to_string(source->port()) + "</port>"), std::string::npos);
    EXPECT_TRUE(app.wait([&] { return app.lost_and_back(mark); }, wait_time)) << "not connected again";
    EXPECT_TRUE(app.wait([&] { return app.frame_count() > 2; }, wait_time)) << "frames did not resume";
    ZAV_recv_destroy(handle);
    query_server->close_client();
    EXPECT_EQ(zivurav_service::current(), nullptr);
}
