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

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

TEST(tcp_receiver, connections_past_the_cap_take_the_places_of_idle_ones_and_are_refused_while_all_carry)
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
    ASSERT_TRUE(source.send_message("first", 5));
    ASSERT_TRUE(consumer.wait_messages(1));
    // Each peer is a sender of its own, listening for connections back; none
    // sends anything.
    std::vector<std::unique_ptr<tcp_stream_sender>> peers;
    for (std::size_t i = 1; i < cap; ++i) {
        peers.push_back(std::make_unique<tcp_stream_sender>());
        ASSERT_TRUE(peers.back()->connect(at(receiver))) << i;
    }
    // Past the cap a newcomer takes the place of the idle peer that came
    // first, never that of the source, which carries the stream.
    std::vector<std::unique_ptr<tcp_stream_sender>> late;
    for (std::size_t i = 0; i < 3; ++i) {
        late.push_back(std::make_unique<tcp_stream_sender>());
        EXPECT_TRUE(late.back()->connect(at(receiver))) << i;
        EXPECT_TRUE(closed_by_peer(peers[i]->connection(0), 1000ms)) << i;
    }
    EXPECT_EQ(log.count("Quiet connection closed for a new one."), 1) << "once for the run";
    EXPECT_EQ(log.count("refused"), 0);
    const std::string m(200000, 'm');
    ASSERT_TRUE(source.send_message(m.data(), m.size()));
    ASSERT_TRUE(source.send_message("next", 4));
    ASSERT_TRUE(consumer.wait_messages(3));
    EXPECT_EQ(consumer.messages(), (std::vector<std::string>{"first", m, "next"}));

    // On a receiver whose every place carries the stream (one sender's
    // eight connections), a newcomer gets no greeting, and nobody connects
    // back to it.
    recording_consumer full_consumer;
    zivurav full(loopback_settings(), full_consumer);
    tcp_stream_sender wide;
    ASSERT_TRUE(wide.connect(at(full)));
    for (std::size_t i = 1; i < cap; ++i) ASSERT_TRUE(wide.add_connection()) << i;
    ASSERT_EQ(wide.wait_for_connections(cap + 1, 2000ms), cap + 1);
    wide.set_max_payload(100);
    const std::string spread(2000, 's');
    ASSERT_TRUE(wide.send_message(spread.data(), spread.size()));
    ASSERT_TRUE(full_consumer.wait_messages(1));
    for (int i = 0; i < 3; ++i) {
        tcp_stream_sender refused;
        EXPECT_FALSE(refused.connect(at(full), asio::ip::address_v4::loopback(), 1000ms));
        EXPECT_EQ(refused.wait_for_connections(1, 100ms), 0u);
    }
    EXPECT_EQ(log.count("8 connections open. Connection from 127.0.0.1 refused."), 1);

    // The cap counts open connections: once one has gone, another is taken.
    asio::error_code ignored;
    wide.connection(1).close(ignored);
    bool taken = false;
    for (int i = 0; i < 100 && !taken; ++i) {
        tcp_stream_sender newcomer;
        taken = newcomer.connect(at(full), asio::ip::address_v4::loopback(), 200ms);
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
    ASSERT_TRUE(good_consumer.wait_messages(sent.size()));
    EXPECT_EQ(good_consumer.messages(), sent);

    // Connections back that carried a packet stay when their accepted one
    // goes; once the bound is taken by them, a newcomer is greeted but gets
    // no connection back.
    const int refusals = log.count("8 connections back open. No connection back to 127.0.0.1.");
    recording_consumer kept_consumer;
    zivurav kept(loopback_settings(), kept_consumer);
    std::vector<std::unique_ptr<tcp_stream_sender>> keepers;
    for (std::uint16_t i = 0; i < defaults.max_back_connections; ++i) {
        keepers.push_back(std::make_unique<tcp_stream_sender>());
        ASSERT_TRUE(keepers.back()->connect(at(kept)));
        ASSERT_EQ(keepers.back()->wait_for_connections(2, 2000ms), 2u);
        ASSERT_TRUE(keepers.back()->send_packet(1, i, tcp_stream_sender::flag_last, "k", 1));
        ASSERT_TRUE(kept_consumer.wait_messages(i + 1u));
        asio::error_code ignored;
        keepers.back()->connection(0).close(ignored);
    }
    EXPECT_EQ(kept.back_connections(), defaults.max_back_connections);
    tcp_stream_sender newcomer;
    EXPECT_TRUE(newcomer.connect(at(kept)));
    EXPECT_EQ(newcomer.wait_for_connections(2, 300ms), 1u);
    EXPECT_EQ(log.count("8 connections back open. No connection back to 127.0.0.1."), refusals + 1);
}

// Holds the io thread that first reaches a named step, for a while or until
// the test lets it go (at most 2 s, so that a failing test still ends).
class first_step_hold {
public:
    first_step_hold(std::string_view step, std::chrono::milliseconds hold, bool until_let_go)
        : step_(step), hold_(hold), until_let_go_(until_let_go)
    {
    }

    void operator()(const char* step)
    {
        if (std::string_view(step) != step_ || seen_.exchange(true)) return;
        if (!until_let_go_) {
            std::this_thread::sleep_for(hold_);
            return;
        }
        std::unique_lock<std::mutex> lock(lock_);
        let_go_cv_.wait_for(lock, 2s, [&] { return let_go_; });
    }
    void let_go()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            let_go_ = true;
        }
        let_go_cv_.notify_all();
    }

private:
    const std::string_view step_;
    const std::chrono::milliseconds hold_;
    const bool until_let_go_;
    std::atomic<bool> seen_{false};
    std::mutex lock_;
    std::condition_variable let_go_cv_;
    bool let_go_ = false;
};

TEST(tcp_receiver, connections_that_carry_no_packet_are_closed_after_the_first_packet_timeout)
{
    ASSERT_EQ(zivurav_settings{}.first_packet_timeout, 5000ms);
    // The place order is the accept order, however long the thread that
    // greeted the first peer is held before it makes its connections back:
    // the peers that come meanwhile are accepted on the other io thread.
    // And the source gets its connection back, the eighth, even while the
    // first peer's is still being set up when it gives way.
    const struct {
        const char* name;
        const char* step;
        std::chrono::milliseconds hold;
        bool until_let_go;
    } cases[] = {
        {"not held", "accept-greeted", 0ms, false},
        {"held 2 ms", "accept-greeted", 2ms, false},
        {"held 5 ms", "accept-greeted", 5ms, false},
        {"held 20 ms", "accept-greeted", 20ms, false},
        {"held until the source has come", "accept-greeted", 0ms, true},
        {"connection back held until the source has come", "back-connected", 0ms, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool back_held = std::string_view(c.step) == "back-connected";
        log_capture log;
        recording_consumer consumer;
        first_step_hold hold(c.step, c.hold, c.until_let_go);
        zivurav_settings settings = loopback_settings();
        settings.first_packet_timeout = 1000ms;  // the default's 5 s, made short
        settings.on_step = [&hold](const char* step) { hold(step); };
        zivurav receiver(settings, consumer);
        ASSERT_FALSE(receiver.open_failed());

        // Idle peers take every place; a source still gets one at once, from
        // the peer that came first, and the others stay.
        std::vector<std::unique_ptr<tcp_stream_sender>> idle;
        for (std::size_t i = 0; i < settings.max_connections; ++i) {
            idle.push_back(std::make_unique<tcp_stream_sender>());
            ASSERT_TRUE(idle.back()->connect(at(receiver))) << i;
            // The held connection back is the first peer's.
            if (back_held && i == 0) {
                ASSERT_EQ(idle[0]->wait_for_connections(2, 2000ms), 2u);
            }
        }
        const auto filled = std::chrono::steady_clock::now();
        tcp_stream_sender source;
        ASSERT_TRUE(source.connect(at(receiver), asio::ip::address_v4::loopback(), 200ms));
        EXPECT_TRUE(closed_by_peer(idle[0]->connection(0), 200ms));
        for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_FALSE(closed_by_peer(idle[i]->connection(0), 0ms)) << i;
        EXPECT_EQ(log.count("Quiet connection closed for a new one."), 1);
        hold.let_go();
        ASSERT_EQ(source.wait_for_connections(2, 1000ms), 2u);
        if (back_held) {
            EXPECT_TRUE(closed_by_peer(idle[0]->connection(1), 2000ms));
        }
        ASSERT_TRUE(source.send_message("first", 5));
        ASSERT_TRUE(consumer.wait_messages(1));

        // The others are closed when the timeout has passed, and their
        // connections back with them.
        for (std::size_t i = 1; i < idle.size(); ++i) {
            EXPECT_TRUE(closed_by_peer(idle[i]->connection(0), 2000ms)) << i;
            ASSERT_EQ(idle[i]->wait_for_connections(2, 0ms), 2u);
            EXPECT_TRUE(closed_by_peer(idle[i]->connection(1), 500ms)) << i;
        }
        EXPECT_GE(std::chrono::steady_clock::now() - filled, 900ms);
        EXPECT_EQ(log.count("No packet on a connection. Connection closed."), int(idle.size()) - 1);

        // The source's connections, which carried a packet, stay.
        std::this_thread::sleep_for(settings.first_packet_timeout + 200ms);
        ASSERT_TRUE(source.send_message("later", 5));
        ASSERT_TRUE(consumer.wait_messages(2));
        EXPECT_EQ(consumer.messages(), (std::vector<std::string>{"first", "later"}));
    }
}

// Peers that each send one packet and then nothing, numbered so that
// together they move the stream away from 0. A header-only packet carries
// nothing; one with a byte of payload does.
std::vector<std::unique_ptr<tcp_stream_sender>> silent_peers(const zivurav& receiver, std::uint16_t first_sequence,
                                                            std::size_t payload)
{
    std::vector<std::unique_ptr<tcp_stream_sender>> peers;
    const std::string bytes(payload, 'p');
    for (std::uint16_t i = 0; i < 8; ++i) {
        peers.push_back(std::make_unique<tcp_stream_sender>());
        EXPECT_TRUE(peers.back()->connect(at(receiver))) << i;
        EXPECT_TRUE(peers.back()->send_packet(0, std::uint16_t(first_sequence + i), tcp_stream_sender::flag_last,
                                              bytes.data(), bytes.size()));
    }
    return peers;
}

// A sender that connects from 0, sends 20 messages over its connections and
// counts those of its own that arrive.
std::size_t twenty_messages_through(const zivurav& receiver, recording_consumer& consumer)
{
    tcp_stream_sender good;
    if (!good.connect(at(receiver)) || good.wait_for_connections(2, 2000ms) != 2) return 0;
    std::vector<std::string> sent;
    for (int i = 0; i < 20; ++i) {
        sent.push_back("message " + std::to_string(i));
        if (!good.send_message(sent.back().data(), sent.back().size())) return 0;
    }
    const auto own = [&] {
        std::vector<std::string> got;
        for (const auto& m : consumer.messages())
            if (m.rfind("message ", 0) == 0) got.push_back(m);
        return got;
    };
    for (int i = 0; i < 300 && own().size() < sent.size(); ++i) std::this_thread::sleep_for(10ms);
    const auto got = own();
    EXPECT_EQ(got, std::vector<std::string>(sent.begin(), sent.begin() + std::ptrdiff_t(std::min(got.size(), sent.size()))));
    return got.size();
}

TEST(tcp_receiver, eight_peers_that_sent_one_empty_packet_keep_no_sender_out)
{
    log_capture log;
    recording_consumer consumer;
    zivurav_settings settings = loopback_settings();
    settings.first_packet_timeout = 1000ms;
    zivurav receiver(settings, consumer);
    ASSERT_FALSE(receiver.open_failed());
    // Far ahead of the stream: they park, and the stream then gives up
    // waiting and goes on at their packets.
    auto peers = silent_peers(receiver, 1000, 0);
    EXPECT_TRUE(log.wait_for("Packet 0 did not arrive. Stream resumes at packet 1000."));

    // While all eight are open, a sender that begins at 0 gets a place and
    // every message through.
    EXPECT_EQ(twenty_messages_through(receiver, consumer), 20u);
    EXPECT_EQ(log.count("Quiet connection closed for a new one."), 1);
    EXPECT_EQ(log.count("Stream starts again at packet 0 (was at 1008)."), 1);
    // And the silent ones do not keep their places.
    for (auto& p : peers) EXPECT_TRUE(closed_by_peer(p->connection(0), 2000ms));
}

TEST(tcp_receiver, eight_peers_that_sent_one_byte_and_went_quiet_keep_no_sender_out)
{
    log_capture log;
    recording_consumer consumer;
    zivurav_settings settings = loopback_settings();
    settings.first_packet_timeout = 300ms;  // how long a connection that carried data keeps its place quiet
    zivurav receiver(settings, consumer);
    ASSERT_FALSE(receiver.open_failed());
    auto peers = silent_peers(receiver, 0, 1);
    for (int i = 0; i < 100 && consumer.messages().size() < peers.size(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(consumer.messages().size(), peers.size());

    // Once they have been quiet for the timeout, a sender that begins takes
    // a place, and the stream starts again at its packet 0 once it has
    // carried no data for the stream's quiet time.
    std::this_thread::sleep_for(settings.first_packet_timeout + 100ms);
    EXPECT_EQ(twenty_messages_through(receiver, consumer), 20u);
    EXPECT_EQ(log.count("Quiet connection closed for a new one."), 1);
    EXPECT_EQ(log.count("Stream starts again at packet 0 (was at 8)."), 1);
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
