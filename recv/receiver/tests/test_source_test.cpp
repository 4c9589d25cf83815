// A receiver against the ZAV test source on loopback, through the exported
// interface only: what the receiver announces, the message version the
// source's version text sets, the connection states, H.264 frames with their
// descriptors, the outgoing ring's bound and the rewritten stream request.
#include "include/zav_recv.h"
#include "platform/testing/settings_sandbox.h"
#include "recv/receiver/control_messages.h"
#include "recv/receiver/tests/own_sockets.h"
#include "recv/receiver/tests/recording_callbacks.h"
#include "runtime/config/configuration.h"
#include "runtime/util/fnv1a.h"
#include "tools/zav-test-source/test_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

using namespace Zurudezave::ZAV::Zivurav;
namespace TestSource = Zurudezave::ZAV::TestSource;
using receiver_testing::own_socket_on;
using receiver_testing::recording_callbacks;
using receiver_testing::socket_kind;

namespace {

// The process configuration holds nothing of the machine's, and lets the
// stream transports run over loopback, where the test source is.
struct loopback_configuration : ::testing::Environment {
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("zav_recv_source_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        Zurudezave::ZAV::Config::layer_sources sources{
            [](const char* name) -> std::optional<std::string> {
                const std::string key = name;
                if (key == "zav.unicast.recv.loopback" || key == "zav.tcp.recv.loopback" ||
                    key == "zav.rudp.recv.loopback")
                    return "true";
                return std::nullopt;
            },
            platform::registry::store((dir / "registry").string()), {}, {}};
        Zurudezave::ZAV::Config::configuration::load_global_from(sources);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new loopback_configuration);

constexpr auto wait_time = std::chrono::milliseconds(8000);
constexpr uint32_t fourcc_h264 = 'H' | ('2' << 8) | ('6' << 16) | (uint32_t('4') << 24);

// Keeps each frame's metadata text too, and can post from inside a callback,
// where the client thread cannot drain the ring.
struct application : recording_callbacks {
    std::vector<std::string> frame_metadata;
    std::atomic<ZAV_recv_instance_t> handle{nullptr};
    std::atomic<bool> fill_ring{false};
    std::vector<bool> fill_results;

    void video_done(uintptr_t token, bool failed, const video_frame_info* info) override
    {
        recording_callbacks::video_done(token, failed, info);
        std::lock_guard g(lock);
        frame_metadata.push_back(info->metadata ? info->metadata : "");
    }
    uintptr_t metadata_request(const metadata_frame_info*, void**, const char* text) override
    {
        if (fill_ring && std::strstr(text, "<fill")) {
            std::vector<bool> results;
            for (int i = 0; i < 65; ++i)
                results.push_back(ZAV_recv_send_xml(handle, ("<m n=\"" + std::to_string(i) + "\"/>").c_str(), i));
            std::lock_guard g(lock);
            fill_results = results;
        }
        return 0;
    }
};

struct receiver_and_test_source : ::testing::Test {
    std::unique_ptr<TestSource::source> source;
    application app;
    ZAV_recv_instance_t handle = nullptr;

    void SetUp() override
    {
        TestSource::source_settings settings;
        settings.port = 0;
        settings.bind_address = "127.0.0.1";
        settings.width = 160;
        settings.height = 96;
        settings.log = false;
        std::string error;
        source = TestSource::source::start(settings, &error);
        ASSERT_TRUE(source) << error;
        const std::string address = "127.0.0.1:" + std::to_string(source->port());
        ::ZAV_recv_create_settings create{nullptr, address.c_str(), &app, 0, "rx1"};
        ASSERT_TRUE(ZAV_recv_create(&handle, &create));
        app.handle = handle;
        ASSERT_TRUE(app.wait([&] { return !app.states.empty() && app.states[0]; }, wait_time));
    }
    void TearDown() override
    {
        ZAV_recv_destroy(handle);
        if (source) source->stop();
    }

    // The first message the receiver sent whose text contains needle.
    std::optional<TestSource::received_message> received(const std::string& needle)
    {
        if (!source->wait_for_message(needle, wait_time)) return std::nullopt;
        for (const auto& m : source->received())
            if (m.text.find(needle) != std::string::npos) return m;
        return std::nullopt;
    }

    // Sends a marker and returns the version it went out with.
    int version_of_next_message(const std::string& marker)
    {
        EXPECT_TRUE(ZAV_recv_send_xml(handle, ("<" + marker + "/>").c_str(), 7));
        const auto m = received("<" + marker + "/>");
        return m ? m->version : -1;
    }
};

// The attributes of a one-element XML text, in order.
std::vector<std::pair<std::string, std::string>> attributes_of(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t at = text.find(' ');
    while (at != std::string::npos) {
        const std::size_t eq = text.find("=\"", at);
        if (eq == std::string::npos) break;
        const std::size_t end = text.find('"', eq + 2);
        if (end == std::string::npos) break;
        out.emplace_back(text.substr(at + 1, eq - at - 1), text.substr(eq + 2, end - eq - 2));
        at = text.find(' ', end);
    }
    return out;
}

}  // namespace

TEST_F(receiver_and_test_source, announces_its_version_then_identifies_itself)
{
    ASSERT_TRUE(source->wait_for_message("<zav_identify", wait_time));
    const auto messages = source->received();
    ASSERT_GE(messages.size(), 2u);
    const auto& version = messages[0];
    EXPECT_EQ(version.kind, 2);
    EXPECT_EQ(version.version, 1);
    EXPECT_TRUE(version.scrambled);
    EXPECT_EQ(version.timecode, 0);
    EXPECT_EQ(version.text,
              "<zav_version text=\"3\" video=\"6\" audio=\"4\" chunk=\"1\" sdk=\"6.1.1.0\" platform=\"WIN64\"/>");
    // 12 header bytes, the 8-byte timecode, the text and its NUL.
    EXPECT_EQ(12 + 8 + version.text.size() + 1, 105u);

    const auto& identify = messages[1];
    EXPECT_EQ(identify.kind, 2);
    EXPECT_EQ(identify.version, 1);  // the source's version has not been read yet
    EXPECT_TRUE(identify.scrambled);
    const std::string machine = Zurudezave::ZAV::Config::configuration::machine_name(nullptr);
    EXPECT_EQ(identify.text, "<zav_identify name=\"" + escape_xml_attribute(machine) + " (rx1)\"/>");
}

TEST_F(receiver_and_test_source, the_sources_version_text_sets_the_message_version)
{
    // The source announces text="3" when the receiver connects.
    ASSERT_TRUE(app.wait([&] { return !app.versions.empty(); }, wait_time));
    {
        std::lock_guard g(app.lock);
        EXPECT_EQ(app.versions[0], "1.0.0.0|LINUX64");
    }
    EXPECT_EQ(version_of_next_message("first"), 3);
    const struct {
        const char* text;
        int version;
    } cases[] = {{"2", 2}, {"7", 3}, {"abc", 1}, {"0", 1}, {"3", 3}};
    int n = 0;
    for (const auto& c : cases) {
        source->send_metadata(std::string("<zav_version text=\"") + c.text + "\"/>");
        // The source's message and ours cross: probe until the new version
        // shows. A busy machine can take a while to deliver it, so the bound
        // is a time rather than a number of probes.
        int seen = -1;
        const auto deadline = std::chrono::steady_clock::now() + wait_time;
        while (seen != c.version && std::chrono::steady_clock::now() < deadline)
            seen = version_of_next_message("probe" + std::to_string(n++));
        EXPECT_EQ(seen, c.version) << c.text;
    }
}

TEST_F(receiver_and_test_source, the_state_goes_false_when_the_source_closes_and_sends_are_refused)
{
    source->stop();
    ASSERT_TRUE(app.wait([&] { return app.states.size() >= 2 && !app.states[1]; }, wait_time));
    EXPECT_FALSE(ZAV_recv_send_xml(handle, "<late/>", 0));
    EXPECT_FALSE(ZAV_recv_enable_streams(handle, true, true, true));
}

TEST_F(receiver_and_test_source, h264_frames_arrive_byte_identical_with_their_descriptors)
{
    ASSERT_TRUE(app.wait([&] { return app.frames.size() >= 5; }, wait_time));
    std::lock_guard g(app.lock);
    for (std::size_t i = 0; i < app.frames.size(); ++i) {
        const video_frame_info& info = app.frames[i].info;
        EXPECT_EQ(info.size, 80u);
        EXPECT_EQ(info.fourcc, fourcc_h264);
        EXPECT_EQ(info.xres, 160);
        EXPECT_EQ(info.yres, 96);
        EXPECT_EQ(info.frame_rate_n, 30);
        EXPECT_EQ(info.frame_rate_d, 1);
        EXPECT_FLOAT_EQ(info.aspect_ratio, 160.0f / 96.0f);
        EXPECT_EQ(info.frame_format_type, 0);
        EXPECT_EQ(info.alpha, 0);
        EXPECT_EQ(info.data_size, app.frames[i].data.size());
        EXPECT_GT(info.timestamp, 0);
        // The source puts the FNV-1a of each payload in the frame's metadata;
        // the receiver lets only matching frames through and keeps the hash
        // element to itself.
        EXPECT_EQ(app.frame_metadata[i], "") << "frame " << i;
    }
    // Timecodes follow the source's frame count at 30 frames a second.
    EXPECT_GT(app.frames.back().info.timecode, app.frames.front().info.timecode);
}

TEST_F(receiver_and_test_source, the_ring_holds_64_messages_and_refuses_the_65th)
{
    app.fill_ring = true;
    source->send_metadata("<fill/>");
    ASSERT_TRUE(app.wait([&] { return !app.fill_results.empty(); }, wait_time));
    {
        std::lock_guard g(app.lock);
        for (int i = 0; i < 64; ++i) EXPECT_TRUE(app.fill_results[i]) << i;
        EXPECT_FALSE(app.fill_results[64]);
    }
    // All 64 reach the source, in order.
    ASSERT_TRUE(source->wait_for_message("<m n=\"63\"/>", wait_time));
    int next = 0;
    for (const auto& m : source->received())
        if (m.text.rfind("<m n=", 0) == 0) {
            EXPECT_EQ(m.text, "<m n=\"" + std::to_string(next++) + "\"/>");
        }
    EXPECT_EQ(next, 64);
}

TEST_F(receiver_and_test_source, a_stream_request_offers_the_receivers_own_transports)
{
    ASSERT_TRUE(ZAV_recv_enable_streams(handle, true, false, false));
    const auto m = received("<zav_enabled_streams");
    ASSERT_TRUE(m);
    // A source on this machine allows no multicast; UDP, multi-TCP and QUIC
    // are on by default, over loopback too.
    const auto attributes = attributes_of(m->text);
    const std::vector<std::string> names = {"video", "audio", "text", "kvq_skip_block", "kvq_short_dc",
                                            "video_unicast_port_v2", "video_unicast_id_v2", "video_tcp_port_v1",
                                            "video_quic_port_v1", "video_quic_id_v1"};
    ASSERT_EQ(attributes.size(), names.size()) << m->text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(attributes[i].first, names[i]);
        if (i >= 5) {
            EXPECT_GT(std::stoul(attributes[i].second), 0u) << names[i];
        }
    }
    EXPECT_EQ(attributes[0].second, "true");
    EXPECT_NE(attributes[6].second, attributes[9].second);  // separate draws
    // The test source sends its video over the control connection, so the
    // first frame after the request removes the video transports again.
    const uint16_t tcp_port = uint16_t(std::stoul(attributes[7].second));
    std::size_t frames = 0;
    ASSERT_TRUE(app.wait([&] { return (frames = app.frames.size()) > 0; }, wait_time));
    ASSERT_TRUE(app.wait([&] { return app.frames.size() > frames + 1; }, wait_time));
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        closed = !own_socket_on(socket_kind::tcp_listening, tcp_port);
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(closed);

    // No startup holds the service here, so destroying the only receiver ends
    // it, and with it the process-wide QUIC listener.
    const uint16_t quic_port = uint16_t(std::stoul(attributes[8].second));
    EXPECT_TRUE(own_socket_on(socket_kind::udp, quic_port));
    ZAV_recv_destroy(handle);
    handle = nullptr;
    bool freed = false;
    for (int i = 0; i < 100 && !freed; ++i) {
        freed = !own_socket_on(socket_kind::udp, quic_port);
        if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(freed);
}

TEST_F(receiver_and_test_source, a_url_with_a_source_name_connects_at_once)
{
    // The test source serves one receiver at a time.
    ZAV_recv_destroy(handle);
    handle = nullptr;
    application second;
    const std::string url = "zav://127.0.0.1:" + std::to_string(source->port());
    // Without a name, a URL is only taken from discovery.
    ::ZAV_recv_create_settings create{"ZAV test source", url.c_str(), &second, 0, nullptr};
    ZAV_recv_instance_t other = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&other, &create));
    EXPECT_TRUE(second.wait([&] { return !second.frames.empty(); }, wait_time));
    ZAV_recv_destroy(other);
    std::lock_guard g(second.lock);
    ASSERT_FALSE(second.states.empty());
    EXPECT_TRUE(second.states.front());
}
