// The multi-TCP receiver over real loopback connections, driven by the test
// sender or by plain sockets where a test needs exact control of the packets.
#include "runtime/memory/block_pool_probe.h"
#include "runtime/shared/next_port.h"
#include "recv/transports/tcp/tcp_receiver_hold.h"
#include "recv/transports/tcp/zivurav.h"
#include "recv/transports/test_senders/tcp/tcp_stream_sender.h"
#include "recv/transports/tcp/tests/test_support.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

using namespace ZAV_tcp::receive;
using tcp_test::log_capture;
using tcp_test::recording_consumer;
using zav_test_sender::tcp_stream_sender;
using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

zivurav_settings loopback_settings()
{
    zivurav_settings s;
    s.port = 0;  // the system chooses
    s.stall_timeout = 100ms;
    return s;
}

tcp::endpoint at(const zivurav& r) { return {asio::ip::address_v4::loopback(), r.port()}; }

// True when the peer closed the socket within the timeout.
bool closed_by_peer(tcp::socket& s, std::chrono::milliseconds timeout)
{
    pollfd p{s.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
    char c;
    asio::error_code ec;
    s.read_some(asio::buffer(&c, 1), ec);
    return bool(ec);
}

}  // namespace

TEST(tcp_receiver, greets_every_connection_and_carries_messages_over_all_connections)
{
    recording_consumer consumer;
    zivurav receiver(loopback_settings(), consumer);
    ASSERT_FALSE(receiver.open_failed());
    ASSERT_NE(receiver.port(), 0);

    tcp_stream_sender sender;
    ASSERT_TRUE(sender.connect(at(receiver)));
    EXPECT_EQ(sender.greeting(), (std::array<std::uint8_t, 6>{0x06, 0x00, 0x00, 0x00, 0x00, 0x04}));
    // Through loopback: the accepted connection and exactly one connection back.
    EXPECT_EQ(sender.wait_for_connections(2, 2000ms), 2u);
    EXPECT_EQ(sender.wait_for_connections(3, 100ms), 2u);

    std::vector<std::string> sent;
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65018), std::size_t(65019),
                             std::size_t(300000)}) {
        std::string m(size, '\0');
        for (std::size_t i = 0; i < size; ++i) m[i] = static_cast<char>('a' + (i * 7 + size) % 26);
        sent.push_back(m);
        ASSERT_TRUE(sender.send_message(m.data(), m.size()));
    }
    ASSERT_TRUE(consumer.wait_messages(sent.size()));
    EXPECT_EQ(consumer.messages(), sent);
}

TEST(tcp_receiver, packets_sent_over_three_connections_in_order_2_0_1_arrive_as_one_message)
{
    recording_consumer consumer;
    zivurav receiver(loopback_settings(), consumer);
    ASSERT_FALSE(receiver.open_failed());
    tcp_stream_sender sender;
    ASSERT_TRUE(sender.connect(at(receiver)));
    ASSERT_TRUE(sender.add_connection());
    ASSERT_TRUE(sender.add_connection());

    ASSERT_TRUE(sender.send_packet(2, 2, tcp_stream_sender::flag_last, "third", 5));
    ASSERT_TRUE(sender.send_packet(0, 0, 0, "first ", 6));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(consumer.messages().empty());
    ASSERT_TRUE(sender.send_packet(1, 1, 0, "second ", 7));
    ASSERT_TRUE(consumer.wait_messages(1));
    EXPECT_EQ(consumer.messages(), (std::vector<std::string>{"first second third"}));
}

TEST(tcp_receiver, a_bad_length_ends_that_connection_only)
{
    log_capture log;
    recording_consumer consumer;
    zivurav receiver(loopback_settings(), consumer);
    ASSERT_FALSE(receiver.open_failed());
    asio::io_context io;
    tcp::socket bad(io), good(io);
    bad.connect(at(receiver));
    good.connect(at(receiver));
    unsigned char greeting[6];
    asio::read(bad, asio::buffer(greeting));
    asio::read(good, asio::buffer(greeting));

    // Before the fix a length below 6 looped for ever on an io thread.
    const unsigned char too_short[] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x02, 0xAA};
    asio::write(bad, asio::buffer(too_short));
    EXPECT_TRUE(closed_by_peer(bad, 2000ms));
    EXPECT_TRUE(log.wait_for("Packet length 3 outside 6 to 65024. Connection dropped."));

    const unsigned char ok[] = {0x08, 0x00, 0x00, 0x00, 0x00, 0x02, 'o', 'k'};
    asio::write(good, asio::buffer(ok));
    ASSERT_TRUE(consumer.wait_messages(1));
    EXPECT_EQ(consumer.messages(), (std::vector<std::string>{"ok"}));
}

TEST(tcp_receiver, a_connection_lost_with_the_next_packet_does_not_stall_the_stream)
{
    log_capture log;
    recording_consumer consumer;
    zivurav receiver(loopback_settings(), consumer);
    ASSERT_FALSE(receiver.open_failed());
    tcp_stream_sender sender;
    ASSERT_TRUE(sender.connect(at(receiver)));
    ASSERT_TRUE(sender.add_connection());
    // Packet 0 was "in flight" on a connection that died; 1 and 2 park behind it.
    ASSERT_TRUE(sender.send_packet(1, 1, tcp_stream_sender::flag_last, "broken", 6));
    ASSERT_TRUE(sender.send_packet(1, 2, tcp_stream_sender::flag_last, "whole", 5));
    EXPECT_TRUE(log.wait_for("Packet 0 did not arrive. Stream resumes at packet 1."));
    ASSERT_TRUE(consumer.wait_messages(1));
    EXPECT_EQ(consumer.messages(), (std::vector<std::string>{"whole"}));
}

TEST(tcp_receiver, a_port_in_use_leaves_open_failed_set)
{
    recording_consumer consumer;
    zivurav first(loopback_settings(), consumer);
    ASSERT_FALSE(first.open_failed());
    zivurav_settings same = loopback_settings();
    same.port = first.port();
    zivurav second(same, consumer);
    EXPECT_TRUE(second.open_failed());
    // Destroyed without ever having started its consumer thread.
}

TEST(tcp_receiver, destruction_with_a_half_received_message_makes_no_consumer_call)
{
    recording_consumer consumer;
    {
        zivurav receiver(loopback_settings(), consumer);
        tcp_stream_sender sender;
        ASSERT_TRUE(sender.connect(at(receiver)));
        ASSERT_TRUE(sender.send_packet(0, 0, 0, "half", 4));
        ASSERT_TRUE(sender.send_packet(0, 1, 0, "", 0));
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_TRUE(consumer.sizes().empty());
}

TEST(tcp_receiver, connections_past_the_cap_are_refused_while_the_source_streams_on)
{
    log_capture log;
    recording_consumer consumer;
    zivurav receiver(loopback_settings(), consumer);
    ASSERT_FALSE(receiver.open_failed());
    const std::size_t cap = zivurav_settings{}.max_connections;
    ASSERT_EQ(cap, 8u);

    tcp_stream_sender source;
    ASSERT_TRUE(source.connect(at(receiver)));
    ASSERT_EQ(source.wait_for_connections(2, 2000ms), 2u);
    // Each peer is a sender of its own, listening for connections back.
    std::vector<std::unique_ptr<tcp_stream_sender>> peers;
    for (std::size_t i = 1; i < cap; ++i) {
        peers.push_back(std::make_unique<tcp_stream_sender>());
        ASSERT_TRUE(peers.back()->connect(at(receiver))) << i;
    }
    // Over the cap: no greeting, the connection is closed, and nobody
    // connects back to the peer.
    for (int i = 0; i < 3; ++i) {
        tcp_stream_sender refused;
        EXPECT_FALSE(refused.connect(at(receiver), asio::ip::address_v4::loopback(), 1000ms));
        EXPECT_EQ(refused.wait_for_connections(1, 100ms), 0u);
    }
    EXPECT_EQ(log.count("8 connections open. Connection from 127.0.0.1 refused."), 1);

    const std::string m(200000, 'm');
    ASSERT_TRUE(source.send_message(m.data(), m.size()));
    ASSERT_TRUE(source.send_message("next", 4));
    ASSERT_TRUE(consumer.wait_messages(2));
    EXPECT_EQ(consumer.messages(), (std::vector<std::string>{m, "next"}));

    // The cap counts open connections: once a peer has gone, another is taken.
    peers.front()->close();
    bool taken = false;
    for (int i = 0; i < 100 && !taken; ++i) {
        tcp_stream_sender late;
        taken = late.connect(at(receiver), asio::ip::address_v4::loopback(), 200ms);
    }
    EXPECT_TRUE(taken);
}

TEST(tcp_receiver, a_peer_keeping_its_connections_back_gets_no_more_than_the_bounds)
{
    log_capture log;
    recording_consumer attacked_consumer, good_consumer;
    zivurav attacked(loopback_settings(), attacked_consumer), good(loopback_settings(), good_consumer);
    ASSERT_FALSE(attacked.open_failed());
    ASSERT_FALSE(good.open_failed());
    const zivurav_settings defaults;
    ASSERT_EQ(defaults.max_back_connections, 8u);

    tcp_stream_sender source;
    ASSERT_TRUE(source.connect(at(good)));
    ASSERT_EQ(source.wait_for_connections(2, 2000ms), 2u);

    // Each round the peer connects, takes the connection back, puts a full
    // packet ahead of the stream on it, and lets only the accepted one go.
    const std::string ahead(65018, 'a');
    std::vector<std::unique_ptr<tcp_stream_sender>> peers;
    std::vector<std::string> sent;
    std::size_t most_back = 0, most_parked = 0;
    for (int round = 0; round < 40; ++round) {
        auto peer = std::make_unique<tcp_stream_sender>();
        if (peer->connect(at(attacked), asio::ip::address_v4::loopback(), 500ms)) {
            if (peer->wait_for_connections(2, 200ms) == 2)
                (void)peer->send_packet(1, std::uint16_t(20000 + round), 0, ahead.data(), ahead.size());
            std::this_thread::sleep_for(5ms);
            asio::error_code ignored;
            peer->connection(0).close(ignored);
        }
        peers.push_back(std::move(peer));
        most_back = std::max(most_back, attacked.back_connections());
        most_parked = std::max(most_parked, attacked.parked_bytes());

        // The good source on its own receiver in the same process goes on.
        sent.push_back("message " + std::to_string(round));
        ASSERT_TRUE(source.send_message(sent.back().data(), sent.back().size()));
    }
    EXPECT_LE(most_back, defaults.max_back_connections);
    EXPECT_LE(most_parked, defaults.limits.max_parked_bytes);
    EXPECT_LE(attacked.back_connections(), defaults.max_back_connections);
    EXPECT_LE(attacked.parked_bytes(), defaults.limits.max_parked_bytes);
    EXPECT_GE(log.count("connections back open. No connection back to 127.0.0.1."), 1);
    ASSERT_TRUE(good_consumer.wait_messages(sent.size()));
    EXPECT_EQ(good_consumer.messages(), sent);
}

TEST(tcp_receiver, connections_that_carry_no_packet_are_closed_after_five_seconds)
{
    log_capture log;
    recording_consumer consumer;
    zivurav receiver(loopback_settings(), consumer);
    ASSERT_FALSE(receiver.open_failed());
    const zivurav_settings defaults;
    ASSERT_EQ(defaults.first_packet_timeout, 5000ms);

    // Idle peers take every place; a source is refused until they are closed.
    std::vector<std::unique_ptr<tcp_stream_sender>> idle;
    for (std::size_t i = 0; i < defaults.max_connections; ++i) {
        idle.push_back(std::make_unique<tcp_stream_sender>());
        ASSERT_TRUE(idle.back()->connect(at(receiver))) << i;
    }
    const auto filled = std::chrono::steady_clock::now();
    auto source = std::make_unique<tcp_stream_sender>();
    bool connected = false;
    while (!connected && std::chrono::steady_clock::now() - filled < 8s)
        connected = source->connect(at(receiver), asio::ip::address_v4::loopback(), 200ms);
    const auto waited = std::chrono::steady_clock::now() - filled;
    ASSERT_TRUE(connected);
    EXPECT_GE(waited, 4500ms);
    EXPECT_LE(waited, 7000ms);
    for (auto& p : idle) EXPECT_TRUE(closed_by_peer(p->connection(0), 500ms));
    EXPECT_GE(log.count("No packet on a connection. Connection closed."), int(defaults.max_connections));

    // The idle peers' connections back went with their accepted ones, so a
    // source that comes once they are gone has its own (the first one in may
    // have come while the last of them were still going).
    for (auto& p : idle) {
        ASSERT_EQ(p->wait_for_connections(2, 0ms), 2u);
        EXPECT_TRUE(closed_by_peer(p->connection(1), 500ms));
    }
    std::size_t connections = 0;
    for (int i = 0; i < 20 && connections < 2; ++i) {
        source = std::make_unique<tcp_stream_sender>();
        ASSERT_TRUE(source->connect(at(receiver)));
        connections = source->wait_for_connections(2, 1000ms);
    }
    ASSERT_EQ(connections, 2u);
    ASSERT_TRUE(source->send_message("first", 5));
    ASSERT_TRUE(consumer.wait_messages(1));
    std::this_thread::sleep_for(5500ms);
    ASSERT_TRUE(source->send_message("later", 5));
    ASSERT_TRUE(consumer.wait_messages(2));
    EXPECT_EQ(consumer.messages(), (std::vector<std::string>{"first", "later"}));
}

TEST(tcp_receiver, the_last_receiver_leaves_the_pool_empty_while_reads_are_pending)
{
    namespace memory = Zurudezave::ZAV::Plugins::Lib::memory;
    using probe = memory::block_pool_probe;
    ASSERT_EQ(probe::users(tcp_packet_pool()), 0);
    recording_consumer consumer;
    // The sender outlives the receiver, so that its connections are open and
    // their reads pending when the receiver goes.
    tcp_stream_sender sender;
    {
        zivurav receiver(loopback_settings(), consumer);
        ASSERT_TRUE(sender.connect(at(receiver)));
        ASSERT_TRUE(sender.add_connection());
        ASSERT_EQ(sender.wait_for_connections(3, 2000ms), 3u);
        // Half a message queued, a packet parked, a read ending inside a packet.
        ASSERT_TRUE(sender.send_packet(0, 0, 0, "half", 4));
        ASSERT_TRUE(sender.send_packet(1, 5, tcp_stream_sender::flag_last, "ahead", 5));
        ASSERT_TRUE(sender.send_bytes(2, "\x20\x00\x01\x00", 4));
        std::this_thread::sleep_for(50ms);
        EXPECT_GT(probe::private_heap_blocks_in_use(tcp_packet_pool()), 0u);
    }
    EXPECT_EQ(probe::users(tcp_packet_pool()), 0);
    EXPECT_EQ(probe::ring_occupancy(tcp_packet_pool()), 0u);
    EXPECT_EQ(probe::private_heap_blocks_in_use(tcp_packet_pool()), 0u);
    EXPECT_TRUE(consumer.sizes().empty());
}

TEST(tcp_connection, returns_its_port_to_the_counter_and_leaves_it_alone_without_a_receiver)
{
    using Zurudezave::ZAV::Zivurav::multi_tcp_next_port;
    using Zurudezave::ZAV::Zivurav::tcp_receiver_hold;
    recording_consumer consumer;

    // Find a free port by letting the system choose one.
    std::uint16_t free_port;
    {
        zivurav probe(loopback_settings(), consumer);
        free_port = probe.port();
    }
    multi_tcp_next_port().store(free_port);
    std::uint16_t used;
    {
        tcp_receiver_hold c;
        ASSERT_TRUE(c.open(loopback_settings(), consumer));
        used = c.port();
        EXPECT_EQ(used, free_port);
        EXPECT_EQ(multi_tcp_next_port().load(), free_port + 1u);
    }
    EXPECT_EQ(multi_tcp_next_port().load(), used) << "the next connection retries the port just released";

    // The only candidate is taken: no receiver, and the counter is not reset.
    zivurav holder(loopback_settings(), consumer);
    multi_tcp_next_port().store(holder.port());
    {
        tcp_receiver_hold c;
        EXPECT_FALSE(c.open(loopback_settings(), consumer, 1));
        EXPECT_TRUE(c.failed());
    }
    EXPECT_EQ(multi_tcp_next_port().load(), holder.port() + 1u);
    multi_tcp_next_port().store(Zurudezave::ZAV::Zivurav::first_stream_port);
}
