// A receiver against a source on loopback: what it sends after connecting,
// the connection states, the source's version, video frames, and the pace
// of reconnecting to a source that drops every connection.
#include "include/zav_recv.h"
#include "recv/receiver/control_messages.h"
#include "recv/receiver/tests/fake_source.h"
#include "recv/receiver/tests/recording_callbacks.h"
#include "recv/receiver/zivurav_client.h"
#include "runtime/config/configuration.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using namespace Zurudezave::ZAV::Zivurav;
using receiver_testing::fake_source;
using receiver_testing::recording_callbacks;

namespace {

constexpr auto wait_time = std::chrono::seconds(5);

struct connected_receiver : ::testing::Test {
    fake_source source;
    recording_callbacks app;
    ZAV_recv_instance_t handle = nullptr;
    std::size_t read_at = 0;

    void SetUp() override
    {
        const std::string address = "127.0.0.1:" + std::to_string(source.port());
        ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, "rx<1>"};
        ASSERT_TRUE(ZAV_recv_create(&handle, &settings));
        ASSERT_TRUE(source.accept_connection(wait_time));
        ASSERT_TRUE(app.wait([&] { return !app.states.empty(); }));
    }
    void TearDown() override { ZAV_recv_destroy(handle); }

    // The next text message the receiver sent.
    bool next_text(uint16_t& version_field, std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + wait_time;
        while (std::chrono::steady_clock::now() < end) {
            if (receiver_testing::read_receiver_text(source.received(), read_at, version_field, text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::vector<uint8_t> video_kind_header(uint32_t fourcc, int32_t xres, int32_t yres, int32_t quality = 1)
    {
        std::vector<uint8_t> h(57, 0);
        auto put = [&](std::size_t at, uint64_t v, int n) {
            for (int i = 0; i < n; ++i) h[at + i] = uint8_t(v >> (8 * i));
        };
        put(0, fourcc, 4);
        put(4, uint32_t(xres), 4);
        put(8, uint32_t(yres), 4);
        put(12, 60000, 4);
        put(16, 1001, 4);
        const float aspect = 16.0f / 9.0f;
        uint32_t bits;
        std::memcpy(&bits, &aspect, 4);
        put(20, bits, 4);
        put(28, uint32_t(quality), 4);
        put(32, 11, 8);
        put(40, 1234567, 8);
        put(48, 98765432100, 8);
        return h;
    }
};

}  // namespace

TEST_F(connected_receiver, sends_the_version_message_then_the_identify_message)
{
    ASSERT_TRUE(source.wait_bytes(105, wait_time));
    const std::vector<uint8_t> bytes = source.received();
    // Version 1, scrambled; metadata; an 8-byte kind header; the text and its NUL.
    const uint8_t header[12] = {0x01, 0x80, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x55, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 12), 0);
    uint16_t version_field = 0;
    std::string text;
    ASSERT_TRUE(next_text(version_field, text));
    EXPECT_EQ(read_at, 105u);
    EXPECT_EQ(text,
              "<zav_version text=\"3\" video=\"6\" audio=\"4\" chunk=\"1\" sdk=\"6.1.1.0\" platform=\"WIN64\"/>");
    ASSERT_TRUE(next_text(version_field, text));
    EXPECT_EQ(version_field, 0x8001);
    const std::string machine = Zurudezave::ZAV::Config::configuration::machine_name(nullptr);
    EXPECT_EQ(text, "<zav_identify name=\"" + escape_xml_attribute(machine) + " (rx&lt;1&gt;)\"/>");
    EXPECT_EQ(app.states, std::vector<bool>{true});
}

TEST_F(connected_receiver, the_sources_version_sets_the_message_version)
{
    source.send(receiver_testing::source_metadata(3, "<zav_version text=\"7\" sdk=\"9.9\" platform=\"LINUX\"/>"));
    ASSERT_TRUE(app.wait([&] { return !app.versions.empty(); }));
    {
        std::lock_guard g(app.lock);
        EXPECT_EQ(app.versions[0], "9.9|LINUX");
    }
    ASSERT_TRUE(ZAV_recv_send_xml(handle, "<after/>", 42));
    uint16_t version_field = 0;
    std::string text;
    do {
        ASSERT_TRUE(next_text(version_field, text));
    } while (text != "<after/>");
    EXPECT_EQ(version_field, 0x8003);
}

TEST_F(connected_receiver, the_state_goes_false_when_the_source_closes)
{
    source.close_connection();
    ASSERT_TRUE(app.wait([&] { return app.states.size() >= 2 && !app.states[1]; }));
}

TEST_F(connected_receiver, video_frames_arrive_byte_identical_with_their_descriptor)
{
    std::vector<uint8_t> payload(100000);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 + 3);
    const uint32_t kvq2 = 0x3251564B;
    // An unscrambled frame is dropped; the scrambled one after it arrives.
    source.send(receiver_testing::source_message(3, 0, video_kind_header(kvq2, 1920, 1080), payload, false));
    source.send(receiver_testing::source_message(3, 0, video_kind_header(kvq2, 1920, 1080), payload, true));
    ASSERT_TRUE(app.wait([&] { return !app.frames.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard g(app.lock);
    ASSERT_EQ(app.frames.size(), 1u);
    const video_frame_info& info = app.frames[0].info;
    EXPECT_EQ(info.size, 80u);
    EXPECT_EQ(info.data_size, payload.size());
    EXPECT_EQ(info.fourcc, kvq2);
    EXPECT_EQ(info.xres, 1920);
    EXPECT_EQ(info.yres, 1080);
    EXPECT_EQ(info.alpha, 0);
    EXPECT_EQ(info.frame_rate_n, 60000);
    EXPECT_EQ(info.frame_rate_d, 1001);
    EXPECT_FLOAT_EQ(info.aspect_ratio, 16.0f / 9.0f);
    EXPECT_EQ(info.quality, 1);
    EXPECT_EQ(info.quality_timestamp, 11);
    EXPECT_EQ(info.timecode, 1234567);
    EXPECT_EQ(info.timestamp, 98765432100);
    EXPECT_EQ(info.metadata, nullptr);
    EXPECT_EQ(app.frames[0].data, payload);
}

TEST_F(connected_receiver, a_request_without_a_buffer_gets_no_done_call)
{
    app.give_buffer = false;
    const uint32_t uyvy = 0x59565955;
    source.send(receiver_testing::source_message(3, 0, video_kind_header(uyvy, 16, 16), std::vector<uint8_t>(512, 1), true));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(app.done_calls.load(), 0);
    // The connection goes on with the next frame.
    app.give_buffer = true;
    source.send(receiver_testing::source_message(3, 0, video_kind_header(uyvy, 16, 16), std::vector<uint8_t>(512, 1), true));
    EXPECT_TRUE(app.wait([&] { return app.frames.size() == 1; }));
}

TEST_F(connected_receiver, a_frame_that_fails_validation_drops_the_connection)
{
    const uint32_t uyvy = 0x59565955;
    source.send(receiver_testing::source_message(3, 0, video_kind_header(uyvy, 20001, 16), std::vector<uint8_t>(64), true));
    // The receiver reconnects at once, so later states are not looked at.
    ASSERT_TRUE(app.wait([&] { return app.states.size() >= 2 && !app.states[1] && app.frames.empty(); }));
}

TEST(reconnect_pace, a_source_that_drops_every_connection_at_once_is_tried_at_the_stated_pace)
{
    // A listener that accepts and closes each connection at once, counting them.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    std::atomic<bool> done{false};
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> accepted;
    std::thread acceptor([&] {
        while (!done) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            {
                std::lock_guard g(lock);
                accepted.push_back(std::chrono::steady_clock::now());
            }
            ::close(c);
        }
    });

    recording_callbacks app;
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    ::ZAV_recv_create_settings settings{nullptr, address.c_str(), &app, 0, nullptr};
    ZAV_recv_instance_t handle = nullptr;
    ASSERT_TRUE(ZAV_recv_create(&handle, &settings));
    const auto interval = zivurav_client::reconnect_interval;
    std::this_thread::sleep_for(interval * 2 + interval / 2);
    ZAV_recv_destroy(handle);
    done = true;
    acceptor.join();
    ::close(listener);

    // The first attempt and one per interval after it: at 0, 1 and 2
    // intervals within two and a half (without the pace, dozens).
    std::lock_guard g(lock);
    EXPECT_GE(accepted.size(), 2u);
    EXPECT_LE(accepted.size(), 3u);
    for (std::size_t i = 1; i < accepted.size(); ++i)
        EXPECT_GE(accepted[i] - accepted[i - 1], interval - std::chrono::milliseconds(50)) << i;
}
