// QUIC receive against peers that try to make the receiver hold more than it
// should: connections, handshakes and streams past the caps, and a stale
// dispatcher, while a well-behaved sender on the same receiver keeps
// delivering.
#include "recv/transports/quic/quic_receiver.h"
#include "recv/transports/quic/tests/quic_test_support.h"
#include "recv/transports/quic/wrapper/listener_limits.h"
#include "recv/transports/test_senders/quic/quic_half_open_clients.h"
#include "recv/transports/test_senders/quic/quic_test_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zav_quic_test;
using ZAV_quic::details::receiver_type;
using zav_test_senders::quic::quic_half_open_clients;
using zav_test_senders::quic::quic_test_sender;

// A receiver with a sender that streams to it, one message at a time.
class streaming_source {
public:
    explicit streaming_source(uint8_t seed) : key_(key_of(seed)), receiver_(key_, consumer_) {}

    uint16_t port() const { return static_cast<uint16_t>(receiver_.port()); }
    bool start()
    {
        if (receiver_.inactive || !sender_.connect("127.0.0.1", port()))
            return false;
        stream_ = sender_.open_stream();
        return stream_ >= 0 && sender_.send_key(stream_, key_) && deliver_one();
    }
    // Sends the next message and waits until it has arrived whole.
    bool deliver_one()
    {
        const std::string text = "message " + std::to_string(sent_);
        if (!sender_.send_message(stream_, text.data(), static_cast<uint32_t>(text.size())))
            return false;
        ++sent_;
        const auto got = consumer_.wait_for(sent_, 5000);
        return got.size() == sent_ && got.back().bytes == text && got.back().complete;
    }

private:
    stream_key key_;
    recording_consumer consumer_;
    zivurav_type receiver_;
    quic_test_sender sender_;
    int64_t stream_ = -1;
    size_t sent_ = 0;
};

tvx_quic::listener_stats listener_now()
{
    return ZAV_quic::details::server_stats(*ZAV_quic::details::get_server());
}

// One message streamed over the sender's connection to a receiver made for
// it, arriving whole.
::testing::AssertionResult one_message_through(quic_test_sender& sender, uint8_t seed, const std::string& text)
{
    recording_consumer consumer;
    zivurav_type receiver(key_of(seed), consumer);
    const int64_t s = sender.open_stream();
    if (s < 0) return ::testing::AssertionFailure() << "no stream opened";
    if (!sender.send_key(s, key_of(seed)) || !sender.send_message(s, text.data(), static_cast<uint32_t>(text.size())))
        return ::testing::AssertionFailure() << "the stream could not be written";
    const auto got = consumer.wait_for(1);
    if (got.size() != 1 || got[0].bytes != text)
        return ::testing::AssertionFailure() << got.size() << " messages arrived, not \"" << text << "\"";
    return ::testing::AssertionSuccess();
}

// Half-open clients spread over loopback addresses 127.0.<subnet>.1, .2, ...
// with one address's share of handshakes from each.
using client_groups = std::vector<std::unique_ptr<quic_half_open_clients>>;
client_groups clients_from_addresses(int subnet, uint16_t port, size_t count, bool answer_retry)
{
    const size_t share = tvx_quic::listener_limits{}.max_handshakes_per_address;
    client_groups groups;
    for (size_t made = 0; made < count; made += share) {
        const std::string from = "127.0." + std::to_string(subnet) + "." + std::to_string(groups.size() + 1);
        groups.push_back(
            std::make_unique<quic_half_open_clients>("127.0.0.1", port, std::min(share, count - made), answer_retry, from));
        EXPECT_EQ(groups.back()->started(), std::min(share, count - made)) << from;
    }
    return groups;
}

// Reads what came back to every group; the Retries all of them saw.
size_t pump(const client_groups& groups)
{
    size_t retries = 0;
    for (const auto& g : groups)
        retries += g->pump(2);
    return retries;
}

TEST(quic_listener, connections_past_the_cap_are_refused_while_a_sender_streams)
{
    ZAV_quic::details::release_server();  // a listener of this test's own
    const tvx_quic::listener_limits limits;
    {
        streaming_source good(50);
        ASSERT_TRUE(good.start());
        std::vector<std::unique_ptr<quic_test_sender>> others;
        while (others.size() + 1 < limits.max_connections) {
            others.push_back(std::make_unique<quic_test_sender>());
            ASSERT_TRUE(others.back()->connect("127.0.0.1", good.port())) << others.size();
        }
        EXPECT_TRUE(wait_until([&] { return listener_now().established == limits.max_connections; }));
        {
            const uint64_t refused = listener_now().refused;
            quic_test_sender one_too_many;
            EXPECT_FALSE(one_too_many.connect("127.0.0.1", good.port(), 500));
            EXPECT_GT(listener_now().refused, refused);
            EXPECT_EQ(listener_now().established, limits.max_connections);
        }
        EXPECT_TRUE(good.deliver_one());

        // Peers that leave make room again.
        others.clear();
        EXPECT_TRUE(wait_until([&] { return listener_now().established == 1; }));
        quic_test_sender later;
        EXPECT_TRUE(later.connect("127.0.0.1", good.port()));
        EXPECT_TRUE(good.deliver_one());
    }
    ZAV_quic::details::release_server();
}

TEST(quic_listener, a_handshake_flood_turns_to_retry_and_holds_at_the_cap_while_a_sender_streams)
{
    ZAV_quic::details::release_server();
    const tvx_quic::listener_limits limits;
    {
        streaming_source good(51);
        ASSERT_TRUE(good.start());
        ASSERT_EQ(listener_now().handshakes, 0u);

        // Initials from peers that never answer, as from forged addresses
        // (loopback addresses of their own, no more from each than its
        // share): connections are made up to the threshold, the rest only
        // get Retries.
        const size_t forged_count = 3 * limits.retry_threshold;
        const auto forged = clients_from_addresses(1, good.port(), forged_count, false);
        EXPECT_TRUE(wait_until([&] { return pump(forged) == forged_count - limits.retry_threshold; }));
        tvx_quic::listener_stats now = listener_now();
        EXPECT_EQ(now.handshakes, limits.retry_threshold);
        EXPECT_EQ(now.retries_sent, forged_count - limits.retry_threshold);
        EXPECT_EQ(now.validated, 0u);

        // A real client answers the Retry, connects and streams.
        quic_test_sender real;
        ASSERT_TRUE(real.connect("127.0.0.1", good.port()));
        EXPECT_EQ(listener_now().validated, 1u);
        EXPECT_TRUE(one_message_through(real, 52, "validated"));

        // Peers that do answer Retries and then stall fill the handshakes up
        // to the cap; past it each one replaces an older handshake, and the
        // count stays at the cap. The forged ones replaced nothing.
        EXPECT_EQ(listener_now().replaced, 0u);
        const size_t owned_count = 2 * limits.max_handshakes;
        const size_t room = limits.max_handshakes - limits.retry_threshold;
        const auto owned = clients_from_addresses(2, good.port(), owned_count, true);
        EXPECT_TRUE(wait_until([&] {
            pump(owned);
            return listener_now().validated == 1u + owned_count;
        }));
        now = listener_now();
        EXPECT_EQ(now.handshakes, limits.max_handshakes);
        EXPECT_EQ(now.replaced, owned_count - room);
        EXPECT_EQ(now.established, 2u);
        EXPECT_TRUE(good.deliver_one());
    }
    ZAV_quic::details::release_server();
}

TEST(quic_listener, a_peer_that_owns_its_address_keeps_to_its_share_while_others_connect_during_its_flood)
{
    ZAV_quic::details::release_server();
    const tvx_quic::listener_limits limits;
    {
        streaming_source good(56);
        ASSERT_TRUE(good.start());
        // 40 Initials every 2 s from one address, each client answering a
        // Retry and then stalling; senders from another address connect in
        // every round.
        client_groups flood;
        for (uint8_t round = 0; round < 3; ++round) {
            const auto round_start = std::chrono::steady_clock::now();
            flood.push_back(std::make_unique<quic_half_open_clients>("127.0.0.1", good.port(), 40, true, "127.0.0.2"));
            ASSERT_EQ(flood.back()->started(), 40u);
            // Its share at most; at first exactly that (later rounds may find
            // the handshakes of the one before still under way).
            EXPECT_TRUE(wait_until([&] {
                pump(flood);
                return round > 0 || listener_now().handshakes == limits.max_handshakes_per_address;
            }));
            for (int i = 0; i < 10; ++i)
                pump(flood);
            EXPECT_LE(listener_now().handshakes, limits.max_handshakes_per_address);

            quic_test_sender other;
            ASSERT_TRUE(other.connect("127.0.0.1", good.port(), 1000)) << "round " << int(round);
            EXPECT_TRUE(one_message_through(other, uint8_t(60 + round), "during")) << "round " << int(round);
            EXPECT_LE(listener_now().handshakes, limits.max_handshakes_per_address);
            EXPECT_TRUE(good.deliver_one());
            std::this_thread::sleep_until(round_start + std::chrono::seconds(2));
        }

        flood.clear();
        EXPECT_TRUE(wait_until([&] { return listener_now().handshakes == 0; }, 5000));

        // Stalled handshakes end after a few round trips (here the floor),
        // long before the transport's own handshake timeout of 10 s.
        const auto started = std::chrono::steady_clock::now();
        quic_half_open_clients stalled("127.0.0.1", good.port(), limits.max_handshakes_per_address, true,
                                       "127.0.0.3");
        EXPECT_TRUE(wait_until([&] { return listener_now().handshakes == limits.max_handshakes_per_address; }));
        EXPECT_TRUE(wait_until([&] { return listener_now().handshakes == 0; }, 8000));
        const auto took = std::chrono::steady_clock::now() - started;
        const auto floor = std::chrono::nanoseconds(limits.handshake_floor_ns);
        EXPECT_GE(took, floor - std::chrono::milliseconds(100));
        EXPECT_LT(took, floor + std::chrono::milliseconds(1500));
        EXPECT_TRUE(good.deliver_one());
    }
    ZAV_quic::details::release_server();
}

// Half-open handshakes from the given addresses, started a few at a time
// from each and answering their Retries, on a thread of their own until the
// flood goes: slots that time out are taken again at once.
class handshake_flood {
public:
    handshake_flood(uint16_t port, std::vector<std::string> from, size_t per_round, std::chrono::milliseconds every)
        : thread_([this, port, from = std::move(from), per_round, every] {
              client_groups groups;
              auto next = std::chrono::steady_clock::now();
              while (!stop_) {
                  if (std::chrono::steady_clock::now() >= next) {
                      for (const auto& address : from)
                          groups.push_back(std::make_unique<quic_half_open_clients>("127.0.0.1", port, per_round, true,
                                                                                    address));
                      next += every;
                  }
                  pump(groups);
              }
          })
    {
    }
    ~handshake_flood()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(quic_listener, a_new_source_reaches_quic_during_a_retry_answering_handshake_flood)
{
    const tvx_quic::listener_limits limits;
    struct flood_case {
        const char* what;
        std::vector<std::string> from;
        size_t fills;  // the handshakes the flood holds
    };
    const flood_case cases[] = {
        {"from the sources' own address, as behind one NAT", {"127.0.0.1"}, limits.max_handshakes_per_address},
        {"from four addresses", {"127.0.4.1", "127.0.4.2", "127.0.4.3", "127.0.4.4"}, limits.max_handshakes},
    };
    for (const flood_case& c : cases) {
        SCOPED_TRACE(c.what);
        ZAV_quic::details::release_server();
        {
            streaming_source good(70);
            ASSERT_TRUE(good.start());
            handshake_flood flood(good.port(), c.from, limits.max_handshakes_per_address, std::chrono::milliseconds(100));
            ASSERT_TRUE(wait_until([&] { return listener_now().handshakes == c.fills; }));
            ASSERT_TRUE(wait_until([&] { return listener_now().replaced > 0; })) << "the flood keeps the slots full";

            // A source that starts now connects within 3 s and streams.
            const auto started = std::chrono::steady_clock::now();
            quic_test_sender source;
            ASSERT_TRUE(source.connect("127.0.0.1", good.port(), 3000));
            EXPECT_LE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
            EXPECT_TRUE(one_message_through(source, 71, "through"));
            const auto now = listener_now();
            EXPECT_LE(now.handshakes, limits.max_handshakes);
            EXPECT_LE(now.handshakes + now.established, limits.max_connections);
            EXPECT_TRUE(good.deliver_one());
        }
        ZAV_quic::details::release_server();
    }
}

TEST(quic_receiver, streams_that_never_send_their_key_are_capped_and_expire_while_a_sender_streams)
{
    constexpr size_t per_connection = receiver_type::max_pending_per_connection;
    constexpr size_t total = receiver_type::max_pending;
    streaming_source good(53);
    ASSERT_TRUE(good.start());
    auto dispatcher = ZAV_quic::details::get_receiver();
    auto pending = [&] { return ZAV_quic::details::dispatcher_stats(*dispatcher); };
    const receiver_type::pending_stats base = pending();
    ASSERT_EQ(base.pending, 0u);

    // Enough peers to pass the total, connected before any stream starts its
    // deadline; each stream gets one byte of a key and never the rest.
    std::vector<std::unique_ptr<quic_test_sender>> peers;
    for (size_t i = 0; i < total / per_connection + 1; ++i) {
        peers.push_back(std::make_unique<quic_test_sender>());
        ASSERT_TRUE(peers.back()->connect("127.0.0.1", good.port()));
    }
    auto open_keyless = [](quic_test_sender& peer, size_t streams) {
        for (size_t i = 0; i < streams; ++i) {
            const int64_t s = peer.open_stream();
            ASSERT_GE(s, 0);
            ASSERT_TRUE(peer.send_raw(s, "k", 1));
        }
    };
    // One peer past its own cap: the streams beyond it are reset unkept.
    open_keyless(*peers[0], per_connection + 8);
    EXPECT_TRUE(wait_until([&] {
        const auto st = pending();
        return st.pending == per_connection && st.refused == base.refused + 8;
    }));
    // The others fill the total; the last peer's streams all find it full.
    for (size_t i = 1; i < peers.size(); ++i)
        open_keyless(*peers[i], per_connection);
    EXPECT_TRUE(wait_until([&] {
        const auto st = pending();
        return st.pending == total && st.refused == base.refused + 8 + per_connection;
    }));
    EXPECT_TRUE(good.deliver_one());

    // Past the deadline every waiting stream is stopped and its record freed.
    const int deadline_ms = static_cast<int>(receiver_type::key_deadline.count());
    EXPECT_TRUE(wait_until([&] { return pending().pending == 0; }, deadline_ms + 3000));
    EXPECT_EQ(pending().expired, base.expired + total);
    EXPECT_TRUE(good.deliver_one());

    // A peer whose streams were stopped keeps its connection and can still
    // reach a receiver with a proper stream.
    EXPECT_TRUE(one_message_through(*peers[0], 54, "after"));
}

TEST(quic_receiver, a_dispatcher_destroyed_after_its_successor_took_over_leaves_it_working)
{
    // No receiver is alive here, so the receiver below builds the process-wide
    // dispatcher, whose handler replaces the predecessor's.
    auto predecessor = ZAV_quic::details::make_receiver();
    streaming_source good(55);
    predecessor.reset();
    ASSERT_TRUE(good.start());
    EXPECT_TRUE(good.deliver_one());
}

}  // namespace
