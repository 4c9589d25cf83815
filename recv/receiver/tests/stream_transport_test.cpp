// Video over a stream transport the receiver offered in its stream request:
// a bare source reads the rewritten request, sends frames to the UDP port and
// stream id it names, and the first transport to deliver stays while the
// others offered for the stream go; video over the control connection
// closes them only once the source has had the time to read the offer.
#include "include/zav_recv.h"
#include "recv/receiver/tests/fake_source.h"
#include "recv/receiver/tests/own_sockets.h"
#include "recv/receiver/tests/recording_callbacks.h"
#include "recv/receiver/zivurav_client.h"
#include "recv/transports/test_senders/udp/udp_test_sender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace Zurudezave::ZAV::Zivurav;
using receiver_testing::fake_source;
using receiver_testing::own_socket_on;
using receiver_testing::recording_callbacks;
using receiver_testing::socket_kind;

namespace {

constexpr auto wait_time = std::chrono::milliseconds(5000);

std::map<std::string, std::string> attribute_map(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::size_t at = text.find(' ');
    while (at != std::string::npos) {
        const std::size_t eq = text.find("=\"", at);
        const std::size_t end = eq == std::string::npos ? eq : text.find('"', eq + 2);
        if (end == std::string::npos) break;
        out[text.substr(at + 1, eq - at - 1)] = text.substr(eq + 2, end - eq - 2);
        at = text.find(' ', end);
    }
    return out;
}

// A version-3 H.264 video kind header: the fixed fields and an empty
// metadata text.
std::vector<uint8_t> h264_kind_header()
{
    std::vector<uint8_t> h(57, 0);
    auto put = [&](std::size_t at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) h[at + i] = uint8_t(v >> (8 * i));
    };
    std::memcpy(h.data(), "H264", 4);
    put(4, 320, 4);
    put(8, 180, 4);
    put(12, 30, 4);
    put(16, 1, 4);
    put(28, 1, 4);
    put(48, 1000, 8);
    return h;
}

// Whether the receiver's multi-TCP receiver listens on the port it offered.
bool tcp_offer_open(uint16_t port) { return own_socket_on(socket_kind::tcp_listening, port); }

// The receiver's rewritten stream request, as the source reads it.
std::map<std::string, std::string> stream_request(fake_source& source)
{
    std::size_t read_at = 0;
    const auto end = std::chrono::steady_clock::now() + wait_time;
    while (std::chrono::steady_clock::now() < end) {
        uint16_t version_field = 0;
        std::string text;
        if (receiver_testing::read_receiver_text(source.received(), read_at, version_field, text)) {
            if (text.rfind("<zav_enabled_streams", 0) == 0) return attribute_map(text);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return {};
}

}  // namespace

TEST(stream_transport, video_over_the_offered_udp_port_keeps_udp_and_drops_the_others)
{
    fake_source source;
    recording_callbacks app;
    const std::string address = "127.0.0.1:" + std::to_string(source.port());
    ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, nullptr};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &settings));
    ASSERT_TRUE(source.accept_connection(wait_time));
    ASSERT_TRUE(app.wait([&] { return !app.states.empty(); }));
    ASSERT_TRUE(ZAV_recv_enable_streams(handle, true, false, false));

    std::map<std::string, std::string> request = stream_request(source);
    ASSERT_TRUE(request.count("video_unicast_port_v2") && request.count("video_unicast_id_v2") &&
                request.count("video_tcp_port_v1"));
    const auto udp_port = uint16_t(std::stoul(request["video_unicast_port_v2"]));
    const auto tcp_port = uint16_t(std::stoul(request["video_tcp_port_v1"]));
    EXPECT_TRUE(tcp_offer_open(tcp_port));

    Zurudezave::ZAV::test_senders::udp_test_sender udp;
    ASSERT_TRUE(udp.open({asio::ip::make_address("127.0.0.1"), udp_port},
                         uint32_t(std::stoul(request["video_unicast_id_v2"]))));
    std::vector<uint8_t> payload(3000);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 13 + 1);
    payload[32] = 1;  // keyframe
    // Unicast UDP does not vouch for unscrambled messages: the first is dropped.
    for (bool scrambled : {false, true, true}) {
        const auto m = receiver_testing::source_message(3, 0, h264_kind_header(), payload, scrambled);
        ASSERT_TRUE(udp.send_message(m.data(), m.size()));
    }
    ASSERT_TRUE(app.wait([&] { return app.frames.size() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard g(app.lock);
        ASSERT_EQ(app.frames.size(), 2u);
        EXPECT_EQ(app.frames[0].data, payload);
        EXPECT_EQ(app.frames[0].info.xres, 320);
    }
    // UDP delivered first: the multi-TCP receiver offered for video is gone.
    EXPECT_FALSE(tcp_offer_open(tcp_port));
    ZAV_recv_destroy(handle);
}

TEST(stream_transport, control_connection_video_keeps_the_offer_open_only_while_the_source_cannot_have_read_it)
{
    fake_source source;
    recording_callbacks app;
    const std::string address = "127.0.0.1:" + std::to_string(source.port());
    ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, nullptr};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &settings));
    ASSERT_TRUE(source.accept_connection(wait_time));
    ASSERT_TRUE(app.wait([&] { return !app.states.empty(); }));
    const auto requested = std::chrono::steady_clock::now();
    ASSERT_TRUE(ZAV_recv_enable_streams(handle, true, false, false));
    auto request = stream_request(source);
    ASSERT_TRUE(request.count("video_tcp_port_v1"));
    const auto tcp_port = uint16_t(std::stoul(request["video_tcp_port_v1"]));

    std::vector<uint8_t> payload(1000, 7);
    payload[32] = 1;  // keyframe
    const auto frame = receiver_testing::source_message(3, 0, h264_kind_header(), payload, true);
    // A frame the source had under way when the request came: delivered,
    // and the offered transport stays.
    source.send(frame);
    ASSERT_TRUE(app.wait([&] { return app.frames.size() >= 1; }));
    ASSERT_LT(std::chrono::steady_clock::now() - requested, zivurav_client::offer_grace);
    EXPECT_TRUE(tcp_offer_open(tcp_port));

    // Still on the control connection well after the request: the source
    // keeps the stream there, and the transport it did not take goes.
    std::this_thread::sleep_until(requested + zivurav_client::offer_grace + std::chrono::milliseconds(100));
    source.send(frame);
    ASSERT_TRUE(app.wait([&] { return app.frames.size() >= 2; }));
    EXPECT_FALSE(tcp_offer_open(tcp_port));
    ZAV_recv_destroy(handle);
}
