#include "runtime/shared/next_port.h"
#include "recv/transports/test_senders/udp/udp_test_sender.h"
#include "recv/transports/udp/tests/receiver_fixture.h"
#include "recv/transports/udp/udp_receiver.h"
#include "recv/transports/udp/udp_receiver_hold.h"

#include <gtest/gtest.h>

#include <thread>

namespace zav_udp_test {
namespace {

using ZAV_multicast::receive::zivurav;
using Zurudezave::ZAV::test_senders::udp_test_sender;
using namespace std::chrono_literals;
constexpr std::uint32_t id = 0x5a5a0001;

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + seed * 7 + (i >> 9));
    return v;
}

struct loopback_fixture : ::testing::Test {
    waiting_consumer consumer;
    std::unique_ptr<zivurav> receiver;
    udp_test_sender sender;

    void SetUp() override
    {
        zivurav::settings s;
        s.stream_id = id;
        receiver = std::make_unique<zivurav>(s, consumer);
        ASSERT_FALSE(receiver->open_failed());
        ASSERT_NE(receiver->port(), 0);
        ASSERT_TRUE(sender.open({asio::ip::address_v4::loopback(), receiver->port()}, id));
    }
};

// One datagram lost in every group, at a different index each time, parity
// included: every message still arrives intact and in order.
TEST_F(loopback_fixture, sender_losing_one_datagram_per_group_delivers_everything)
{
    const std::size_t sizes[] = {0, 1, 1440, 21600, 21601, 200000, 50000, 7};
    std::vector<std::vector<std::uint8_t>> sent;
    unsigned group = 0;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        sent.push_back(pattern(sizes[i], static_cast<unsigned>(i)));
        ASSERT_TRUE(sender.send_message(sent.back().data(), sent.back().size(), [&](std::uint16_t seq) {
            if ((seq & 15) == 0) ++group;
            return (seq & 15) == (group * 7) % 16;
        }));
    }
    ASSERT_TRUE(consumer.wait_for(sent.size()));
    EXPECT_EQ(consumer.taken(), sent);
}

// The system hands the receiver a run of equal datagrams (the last may be
// shorter) as one read, and the receiver takes several such reads at once,
// each into a share of its buffers that holds the longest run the format's
// groups make. Longer runs go on into a spill area and still arrive whole and
// in order: full data datagrams without their parity datagrams (the sender
// then coalesces up to 32), and a run of 45 equal datagrams shorter than a
// full one, which lay out differently from what the receive expects.
TEST_F(loopback_fixture, runs_longer_than_a_read_share_arrive_whole)
{
    std::vector<std::vector<std::uint8_t>> sent;
    for (unsigned i = 0; i < 3; ++i) {
        sent.push_back(pattern(i == 1 ? 50000 : 200000, i + 10));
        ASSERT_TRUE(sender.send_message(sent.back().data(), sent.back().size(),
                                        [](std::uint16_t sequence) { return (sequence & 15) == 15; }));
    }
    constexpr std::size_t payload = 993;
    const std::uint16_t first = sender.next_sequence();
    std::vector<Zurudezave::ZAV::test_senders::udp_datagram> run;
    std::vector<std::uint8_t> message;
    for (unsigned g = 0; g < 3; ++g) {
        const auto kind = static_cast<std::uint8_t>((g == 0 ? 1 : 0) | (g == 2 ? 2 : 0));
        for (unsigned i = 0; i < 15; ++i) {
            const auto sequence = static_cast<std::uint16_t>(first + 16 * g + i);
            std::vector<std::uint8_t> d = pattern(7 + payload, sequence);
            d[0] = static_cast<std::uint8_t>(sequence);
            d[1] = static_cast<std::uint8_t>(sequence >> 8);
            d[2] = kind;
            for (int k = 0; k < 4; ++k) d[3 + k] = static_cast<std::uint8_t>(id >> (8 * k));
            message.insert(message.end(), d.begin() + 7, d.end());
            run.push_back(std::move(d));
        }
    }
    ASSERT_TRUE(sender.send_run(run));
    sent.push_back(message);
    ASSERT_TRUE(consumer.wait_for(sent.size()));
    EXPECT_EQ(consumer.taken(), sent);
}

TEST_F(loopback_fixture, stream_crossing_the_sequence_wrap_is_delivered)
{
    sender.set_next_sequence(0xFF00);
    std::vector<std::vector<std::uint8_t>> sent;
    for (unsigned i = 0; i < 6; ++i) {
        sent.push_back(pattern(40000, i));
        ASSERT_TRUE(sender.send_message(sent.back().data(), sent.back().size()));
    }
    ASSERT_TRUE(consumer.wait_for(sent.size()));
    EXPECT_EQ(consumer.taken(), sent);
}

// Short datagrams (which leave stale bytes of an earlier datagram in the
// buffer, right stream id included), foreign kinds and foreign stream ids are
// dropped; the decode thread keeps going.
TEST_F(loopback_fixture, malformed_and_foreign_datagrams_are_dropped)
{
    const auto first = pattern(3000, 1);
    ASSERT_TRUE(sender.send_message(first.data(), first.size()));
    ASSERT_TRUE(consumer.wait_for(1));
    const std::uint8_t junk[][8] = {
        {0x00},
        {0x10, 0x00, 0x00},
        {0x10, 0x00, 0x04, 0x01, 0x00, 0x5a},
        {0x20, 0x00, 0x05, 0x01, 0x00, 0x5a, 0x5a},
        {0x21, 0x00, 0xFF, 0x01, 0x00, 0x5a, 0x5a, 1},
        {0x22, 0x00, 0x03, 0x02, 0x00, 0x5a, 0x5a, 1},  // another stream
    };
    const std::size_t lengths[] = {1, 3, 6, 7, 8, 8};
    for (int round = 0; round < 8; ++round)
        for (std::size_t i = 0; i < std::size(junk); ++i) ASSERT_TRUE(sender.send_raw(junk[i], lengths[i]));
    const auto second = pattern(3000, 2);
    ASSERT_TRUE(sender.send_message(second.data(), second.size()));
    ASSERT_TRUE(consumer.wait_for(2));
    EXPECT_EQ(consumer.taken(), (std::vector<std::vector<std::uint8_t>>{first, second}));
    // No reply came for the short "control" datagram.
    EXPECT_FALSE(sender.receive_control_reply(50ms).has_value());
}

// A datagram longer than any the format allows is cut short by the receive;
// taken as it is, it would occupy the place of a real datagram of the next
// message and spoil it.
TEST_F(loopback_fixture, datagram_longer_than_the_format_is_dropped)
{
    const std::uint16_t next = sender.next_sequence();
    for (const std::size_t size : {std::size_t(1459), std::size_t(4000)}) {
        std::vector<std::uint8_t> d(size, 0xEE);
        for (unsigned index : {0u, 3u}) {
            const auto sequence = static_cast<std::uint16_t>(next + index);
            d[0] = static_cast<std::uint8_t>(sequence);
            d[1] = static_cast<std::uint8_t>(sequence >> 8);
            d[2] = 3;
            for (int i = 0; i < 4; ++i) d[3 + i] = static_cast<std::uint8_t>(id >> (8 * i));
            ASSERT_TRUE(sender.send_raw(d.data(), d.size()));
        }
    }
    const auto message = pattern(20000, 3);
    ASSERT_TRUE(sender.send_message(message.data(), message.size()));
    ASSERT_TRUE(consumer.wait_for(1));
    EXPECT_EQ(consumer.taken(), (std::vector<std::vector<std::uint8_t>>{message}));
}

TEST_F(loopback_fixture, control_datagram_is_answered_from_each_socket)
{
    ASSERT_TRUE(sender.send_control());
    std::size_t replies = 0;
    while (sender.receive_control_reply(300ms)) ++replies;
    EXPECT_EQ(replies, receiver->local_endpoints().size());

    udp_test_sender stranger;
    ASSERT_TRUE(stranger.open({asio::ip::address_v4::loopback(), receiver->port()}, id + 1));
    ASSERT_TRUE(stranger.send_control());
    EXPECT_FALSE(stranger.receive_control_reply(200ms).has_value());
}

TEST_F(loopback_fixture, pause_discards_the_unfinished_message)
{
    const auto interrupted = pattern(40000, 3);
    int sent = 0;
    ASSERT_TRUE(sender.send_message(interrupted.data(), interrupted.size(), [&](std::uint16_t) { return ++sent > 20; }));
    std::this_thread::sleep_for(700ms);
    const auto next = pattern(40000, 4);
    ASSERT_TRUE(sender.send_message(next.data(), next.size()));
    ASSERT_TRUE(consumer.wait_for(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(consumer.taken(), std::vector<std::vector<std::uint8_t>>{next});
}

TEST(udp_receiver, port_in_use_leaves_open_failed)
{
    asio::io_context context;
    asio::ip::udp::socket holder(context, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    waiting_consumer consumer;
    zivurav::settings s;
    s.port = holder.local_endpoint().port();
    zivurav receiver(s, consumer);
    EXPECT_TRUE(receiver.open_failed());
    EXPECT_TRUE(receiver.local_endpoints().empty());
}

TEST(udp_receiver_hold, gives_its_port_back_only_with_a_receiver)
{
    using Zurudezave::ZAV::Zivurav::udp_next_port;
    using Zurudezave::ZAV::Zivurav::udp_receiver_hold;
    udp_next_port() = 7100;
    {
        udp_receiver_hold none;
        none.port = 7005;
    }
    EXPECT_EQ(udp_next_port().load(), 7100u);

    waiting_consumer consumer;
    {
        udp_receiver_hold owning;
        owning.receiver = std::make_unique<zivurav>(zivurav::settings{}, consumer);
        owning.port = owning.receiver->port();
        ASSERT_FALSE(owning.receiver->open_failed());
    }
    EXPECT_NE(udp_next_port().load(), 7100u);
    // The port is free again once the connection is gone.
    asio::io_context context;
    std::error_code ec;
    asio::ip::udp::socket again(context);
    again.open(asio::ip::udp::v4());
    again.bind({asio::ip::address_v4::any(), static_cast<std::uint16_t>(udp_next_port().load())}, ec);
    EXPECT_FALSE(ec) << ec.message();
}

}  // namespace
}  // namespace zav_udp_test
