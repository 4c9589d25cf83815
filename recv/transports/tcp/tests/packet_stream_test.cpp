// The reordering and message cutting of the multi-TCP stream, without sockets:
// each fake link stands for one connection and is fed bytes by hand.
#include "runtime/memory/block_pool_probe.h"
#include "recv/transports/tcp/packet_stream.h"
#include "recv/transports/tcp/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace ZAV_tcp::receive;
using tcp_test::log_capture;
using tcp_test::recording_consumer;

namespace {

struct fake_link : packet_link {
    packet_ref buffer = make_recv_packet();
    std::size_t held = 0;
    bool reading = true;
    bool dropped = false;

    void read_more(packet_ref b, std::size_t h) override
    {
        buffer = std::move(b);
        held = h;
        reading = true;
    }
    void drop() override
    {
        dropped = true;
        reading = false;
    }
};

std::string packet(std::uint16_t seq, std::uint8_t flags, const std::string& payload, int length = -1)
{
    std::string p(packet_header_size, '\0');
    packet_header h;
    h.length = static_cast<std::uint16_t>(length >= 0 ? length : int(packet_header_size + payload.size()));
    h.sequence = seq;
    h.flags = flags;
    write_packet_header(reinterpret_cast<unsigned char*>(p.data()), h);
    return p + payload;
}

// Feeds bytes to a link the way its socket would, in reads of at most chunk bytes.
void feed(packet_stream& stream, const std::shared_ptr<fake_link>& link, const std::string& bytes,
          std::size_t chunk = packet_buffer_size)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        ASSERT_TRUE(link->reading) << "fed a link that is not reading";
        const std::size_t n = std::min({chunk, bytes.size() - at, packet_buffer_size - link->held});
        std::memcpy(link->buffer->bytes + link->held, bytes.data() + at, n);
        at += n;
        link->reading = false;
        packet_ref b = std::move(link->buffer);
        stream.on_bytes(link, std::move(b), link->held, n);
    }
}

std::vector<std::string> drain(packet_stream& stream, recording_consumer& consumer)
{
    stream.deliver(consumer, false);
    return consumer.messages();
}

}  // namespace

TEST(tcp_packet_stream, read_boundaries_do_not_change_the_messages)
{
    const std::string bytes = packet(0, 0, "hello ") + packet(1, packet_flag_last, "world") +
                              packet(2, packet_flag_unsequenced, "echo") + packet(2, packet_flag_last, "") +
                              packet(3, 0, std::string(3000, 'x')) + packet(4, packet_flag_last, "!");
    // 1 and 5 end reads inside headers, 7 just after one, the rest inside payloads.
    for (std::size_t chunk : {std::size_t(1), std::size_t(5), std::size_t(7), std::size_t(100), bytes.size()}) {
        SCOPED_TRACE(chunk);
        packet_stream stream;
        recording_consumer consumer;
        auto link = std::make_shared<fake_link>();
        feed(stream, link, bytes, chunk);
        EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"hello world", "", std::string(3000, 'x') + "!"}));
        // The length-6 packet alone makes an empty message; the unsequenced one did not count.
        EXPECT_EQ(consumer.sizes(), (std::vector<unsigned>{11, 0, 3001}));
        EXPECT_EQ(stream.expected_sequence(), 5);
        EXPECT_TRUE(link->reading);
    }
}

TEST(tcp_packet_stream, packets_over_three_links_in_order_2_0_1_make_one_message)
{
    packet_stream stream;
    recording_consumer consumer;
    auto a = std::make_shared<fake_link>(), b = std::make_shared<fake_link>(), c = std::make_shared<fake_link>();

    feed(stream, c, packet(2, packet_flag_last, "C"));
    EXPECT_FALSE(c->reading) << "a link ahead of the stream parks";
    feed(stream, a, packet(0, 0, "A"));
    EXPECT_FALSE(c->reading);
    EXPECT_EQ(stream.parked_count(), 1u);
    feed(stream, b, packet(1, 0, "B"));
    EXPECT_TRUE(c->reading) << "the parked link resumes once its predecessor is queued";
    EXPECT_EQ(stream.parked_count(), 0u);
    EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"ABC"}));
    EXPECT_EQ(consumer.appends(), 3) << "each payload is one piece";
}

TEST(tcp_packet_stream, sequence_wraps_inside_a_message)
{
    packet_stream stream({}, 65534);
    recording_consumer consumer;
    auto link = std::make_shared<fake_link>();
    feed(stream, link, packet(65534, 0, "end ") + packet(65535, 0, "of ") + packet(0, packet_flag_last, "wrap"));
    EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"end of wrap"}));
    EXPECT_EQ(stream.expected_sequence(), 1);
}

TEST(tcp_packet_stream, a_length_outside_the_buffer_drops_the_connection_and_keeps_what_was_accepted)
{
    for (int length : {0, 5, 65025, 65535}) {
        SCOPED_TRACE(length);
        log_capture log;
        packet_stream stream;
        recording_consumer consumer;
        auto link = std::make_shared<fake_link>();
        feed(stream, link, packet(0, packet_flag_last, "kept") + packet(1, 0, "", length));
        EXPECT_TRUE(link->dropped);
        EXPECT_EQ(log.count("Connection dropped."), 1);
        EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"kept"}));
        // Another connection carries the stream on.
        auto other = std::make_shared<fake_link>();
        feed(stream, other, packet(1, packet_flag_last, "next"));
        EXPECT_EQ(drain(stream, consumer).back(), "next");
    }
}

TEST(tcp_packet_stream, old_and_duplicate_packets_are_discarded_without_parking)
{
    log_capture log;
    // Past the numbers a sender that begins starts with.
    packet_stream stream({}, 100);
    recording_consumer consumer;
    auto a = std::make_shared<fake_link>(), b = std::make_shared<fake_link>(), c = std::make_shared<fake_link>();
    feed(stream, a, packet(100, packet_flag_last, "one"));
    // b repeats packet 100: behind the stream.
    feed(stream, b, packet(100, packet_flag_last, "again"));
    EXPECT_TRUE(b->reading);
    EXPECT_EQ(log.count("Old packet 100"), 1);
    // a parks on 102; c sends a second 102, which must not park as well.
    feed(stream, a, packet(102, packet_flag_last, "three"));
    feed(stream, c, packet(102, packet_flag_last, "copy"));
    EXPECT_TRUE(c->reading);
    EXPECT_EQ(log.count("Duplicate packet 102"), 1);
    EXPECT_EQ(stream.parked_count(), 1u);
    feed(stream, b, packet(101, 0, "two "));
    EXPECT_EQ(stream.parked_count(), 0u);
    EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"one", "two three"}));
}

TEST(tcp_packet_stream, a_lost_packet_is_given_up_after_the_wait_and_logged)
{
    log_capture log;
    packet_stream stream;
    recording_consumer consumer;
    int arms = 0;
    stream.set_stall_watch([&] { ++arms; });
    auto a = std::make_shared<fake_link>(), b = std::make_shared<fake_link>();
    feed(stream, a, packet(0, 0, "lost message, part 1; "));
    // Packet 1 never comes (its connection went). 2 ends that message, 3..4 are the next.
    feed(stream, b, packet(2, packet_flag_last, "part 3") + packet(3, 0, "next ") + packet(4, packet_flag_last, "one"));
    EXPECT_EQ(arms, 1);
    EXPECT_EQ(stream.parked_count(), 1u);

    // No movement since the packet parked: the stream skips the gap.
    EXPECT_EQ(log.count("did not arrive"), 0);
    EXPECT_FALSE(stream.check_stall());
    EXPECT_EQ(log.count("Packet 1 did not arrive. Stream resumes at packet 2."), 1);
    EXPECT_EQ(stream.parked_count(), 0u);
    EXPECT_TRUE(b->reading);
    EXPECT_EQ(stream.expected_sequence(), 5);
    // The broken message is dropped whole; the next one arrives intact.
    EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"next one"}));
}

TEST(tcp_packet_stream, a_moving_stream_is_not_skipped)
{
    packet_stream stream;
    recording_consumer consumer;
    auto a = std::make_shared<fake_link>(), b = std::make_shared<fake_link>();
    feed(stream, b, packet(3, packet_flag_last, "d"));
    feed(stream, a, packet(0, 0, "a"));  // progress since the packet parked
    EXPECT_TRUE(stream.check_stall());
    feed(stream, a, packet(1, 0, "b"));  // and since that check
    EXPECT_TRUE(stream.check_stall());
    feed(stream, a, packet(2, 0, "c"));
    EXPECT_FALSE(stream.check_stall()) << "nothing parked, no further check";
    EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"abcd"}));
}

TEST(tcp_packet_stream, a_message_completing_while_64_packets_wait_is_dropped_with_one_log_line)
{
    log_capture log;
    packet_stream stream;
    auto link = std::make_shared<fake_link>();
    // While the consumer takes "first", 64 packets arrive behind "second".
    struct busy_consumer : recording_consumer {
        packet_stream* s = nullptr;
        std::shared_ptr<fake_link> l;
        bool begin(unsigned size) override
        {
            if (s) {
                std::string more;
                for (unsigned i = 2; i < 2 + 64; ++i)
                    more += packet(static_cast<std::uint16_t>(i), packet_flag_last, std::to_string(i));
                auto* target = s;
                s = nullptr;
                feed(*target, l, more);
            }
            return recording_consumer::begin(size);
        }
    } consumer;
    consumer.s = &stream;
    consumer.l = link;
    feed(stream, link, packet(0, packet_flag_last, "first") + packet(1, packet_flag_last, "second"));
    stream.deliver(consumer, false);
    EXPECT_EQ(consumer.messages(), (std::vector<std::string>{"first"}));
    EXPECT_EQ(log.count("[zav:tcp] Cannot keep up with incoming stream. Message dropped."), 1);
    // Taken out together, the waiting ones complete with nothing left behind them.
    stream.deliver(consumer, false);
    ASSERT_EQ(consumer.messages().size(), 65u);
    EXPECT_EQ(consumer.messages()[1], "2");
    EXPECT_EQ(log.count("Cannot keep up"), 1);
}

TEST(tcp_packet_stream, refused_messages_stop_and_bounds)
{
    log_capture log;
    packet_stream_limits limits;
    limits.max_message_bytes = 10;
    limits.max_ready_packets = 8;
    packet_stream stream(limits);
    recording_consumer consumer;
    auto link = std::make_shared<fake_link>();

    // A refused message loses only itself.
    consumer.accept = false;
    feed(stream, link, packet(0, packet_flag_last, "no"));
    stream.deliver(consumer, false);
    consumer.accept = true;
    feed(stream, link, packet(1, packet_flag_last, "yes"));
    EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"yes"}));
    EXPECT_EQ(consumer.appends(), 1);

    // A message past the size bound is dropped to its end; the next one is whole.
    feed(stream, link, packet(2, 0, "123456") + packet(3, 0, "789012") + packet(4, packet_flag_last, "3") +
                           packet(5, packet_flag_last, "small"));
    EXPECT_EQ(drain(stream, consumer).back(), "small");
    EXPECT_EQ(log.count("Message larger than 10 bytes. Message dropped."), 1);

    // A consumer that takes nothing lets the ready queue fill only to its
    // bound; the overflowing message is lost, later ones are whole.
    std::string flood;
    for (unsigned i = 6; i < 6 + 8; ++i) flood += packet(static_cast<std::uint16_t>(i), packet_flag_last, "f");
    flood += packet(14, 0, "lost") + packet(15, packet_flag_last, "lost");
    feed(stream, link, flood);
    EXPECT_EQ(log.count("Too many packets waiting. Packet 14 discarded."), 1);
    EXPECT_EQ(drain(stream, consumer).size(), 2u + 8u);
    // The lost run ended its message, so the next one is not touched.
    feed(stream, link, packet(16, packet_flag_last, "after"));
    EXPECT_EQ(drain(stream, consumer).back(), "after");
    // A run that ends inside a message takes that message's rest with it.
    flood.clear();
    for (unsigned i = 17; i < 17 + 8; ++i) flood += packet(static_cast<std::uint16_t>(i), packet_flag_last, "g");
    flood += packet(25, 0, "lost");
    feed(stream, link, flood);
    (void)drain(stream, consumer);
    feed(stream, link, packet(26, packet_flag_last, "rest of lost") + packet(27, packet_flag_last, "fine"));
    EXPECT_EQ(drain(stream, consumer).back(), "fine");
    const auto all = consumer.messages();
    EXPECT_EQ(std::count(all.begin(), all.end(), "rest of lost"), 0);

    // Complete messages before the stop request are delivered; the unfinished
    // one after them causes no consumer call.
    feed(stream, link, packet(28, packet_flag_last, "done") + packet(29, 0, "half"));
    stream.request_stop();
    const auto before = consumer.sizes().size();
    EXPECT_FALSE(stream.deliver(consumer, true));
    EXPECT_EQ(consumer.messages().back(), "done");
    EXPECT_EQ(consumer.sizes().size(), before + 1);
}

TEST(tcp_packet_stream, a_message_the_consumer_cuts_short_ends_incomplete_and_is_not_received)
{
    // The consumer stops taking bytes at the start, inside the first piece,
    // and at a piece boundary; each time the transport gives up on the rest.
    for (std::uint64_t taken : {std::uint64_t(0), std::uint64_t(3), std::uint64_t(8)}) {
        SCOPED_TRACE(taken);
        packet_stream stream;
        recording_consumer consumer;
        auto link = std::make_shared<fake_link>();
        consumer.take_at_most = taken;
        feed(stream, link, packet(0, 0, "aaaa") + packet(1, 0, "bbbb") + packet(2, packet_flag_last, "cc"));
        EXPECT_TRUE(drain(stream, consumer).empty());
        EXPECT_EQ(consumer.cut(), 1);

        consumer.take_at_most = ~std::uint64_t(0);
        feed(stream, link, packet(3, 0, "whole ") + packet(4, packet_flag_last, "one"));
        EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"whole one"}));
        EXPECT_EQ(consumer.cut(), 1);
    }
}

TEST(tcp_packet_stream, a_flood_of_header_only_packets_holds_no_more_buffers_than_a_real_message)
{
    namespace memory = Zurudezave::ZAV::Plugins::Lib::memory;
    // The largest message by bytes, in full packets, plus a closing empty one.
    const packet_stream_limits limits;
    EXPECT_EQ(limits.max_message_packets, 4130u);
    log_capture log;
    packet_stream stream;
    recording_consumer consumer;
    auto link = std::make_shared<fake_link>();

    // 30,000 packets of 6 bytes that never end their message: 180 KB on the
    // wire, which used to hold a 65 KB buffer each.
    constexpr unsigned flood = 30000, batch = 500;
    std::size_t most_blocks = 0;
    for (unsigned first = 0; first < flood; first += batch) {
        std::string bytes;
        for (unsigned i = first; i < first + batch; ++i) bytes += packet(static_cast<std::uint16_t>(i), 0, "");
        feed(stream, link, bytes);
        stream.deliver(consumer, false);
        EXPECT_LE(stream.assembling_packets(), limits.max_message_packets);
        most_blocks = std::max(most_blocks,
                               memory::block_pool_probe::private_heap_blocks_in_use(tcp_packet_pool()));
    }
    // Buffers alive at any time: the message's, one batch in the ready queue,
    // the pool's recycling ring and the link's own.
    EXPECT_LE(most_blocks, limits.max_message_packets + batch + memory::block_pool::ring_size + 2);
    // The packets of one read share the buffer they came in.
    EXPECT_LE(most_blocks, limits.max_message_packets / batch + 2 + memory::block_pool::ring_size + 2);
    EXPECT_EQ(log.count("Message of more than 4130 packets. Message dropped."), 1);

    // The flood's own last packet closes it; the stream then carries on.
    feed(stream, link, packet(static_cast<std::uint16_t>(flood), packet_flag_last, "") +
                           packet(static_cast<std::uint16_t>(flood + 1), packet_flag_last, "after"));
    EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"after"}));
    EXPECT_EQ(stream.assembling_packets(), 0u);
}

TEST(tcp_packet_stream, packets_parked_ahead_stay_within_their_bytes_and_the_stream_goes_on)
{
    log_capture log;
    const packet_stream_limits limits;
    const std::size_t room = limits.max_parked_bytes / packet_buffer_size;
    ASSERT_EQ(room, 16u);
    packet_stream stream;
    recording_consumer consumer;
    // Links with a full packet each, far ahead of the stream.
    std::vector<std::shared_ptr<fake_link>> ahead;
    for (std::size_t i = 0; i < room + 4; ++i) {
        ahead.push_back(std::make_shared<fake_link>());
        feed(stream, ahead.back(), packet(std::uint16_t(1000 + i), 0, std::string(65018, 'p')));
        EXPECT_LE(stream.parked_bytes(), limits.max_parked_bytes);
    }
    EXPECT_EQ(stream.parked_count(), room);
    const auto dropped = std::count_if(ahead.begin(), ahead.end(), [](const auto& l) { return l->dropped; });
    EXPECT_EQ(dropped, 4);
    EXPECT_EQ(log.count("Too many packets ahead of packet 0. Connection dropped."), 4);

    // Packets at the stream's position are still taken.
    auto source = std::make_shared<fake_link>();
    feed(stream, source, packet(0, 0, "in ") + packet(1, packet_flag_last, "order"));
    EXPECT_EQ(drain(stream, consumer), (std::vector<std::string>{"in order"}));
    stream.release_parked();
    EXPECT_EQ(stream.parked_bytes(), 0u);
}

// Peers that moved the stream before a sender came: header-only packets on
// links of their own, one far ahead of the stream (parked, then given up to)
// and the next ones in order after it.
void move_the_stream(packet_stream& stream, std::vector<std::shared_ptr<fake_link>>& peers)
{
    for (std::uint16_t i = 0; i < 8; ++i) {
        peers.push_back(std::make_shared<fake_link>());
        feed(stream, peers.back(), packet(std::uint16_t(1000 + i), packet_flag_last, ""));
    }
    while (stream.check_stall()) {
    }
}

TEST(tcp_packet_stream, a_sender_that_begins_at_0_after_peers_moved_the_stream_starts_it_again)
{
    // Its first packets in either order over its two connections.
    for (const bool zero_first : {true, false}) {
        SCOPED_TRACE(zero_first);
        log_capture log;
        packet_stream stream;
        recording_consumer consumer;
        std::vector<std::shared_ptr<fake_link>> peers;
        move_the_stream(stream, peers);
        ASSERT_EQ(stream.expected_sequence(), 1008);
        // A peer that parked ahead of the new start is let go with it.
        auto ahead = std::make_shared<fake_link>();
        feed(stream, ahead, packet(3000, 0, "junk"));
        ASSERT_EQ(stream.parked_count(), 1u);

        auto a = std::make_shared<fake_link>(), b = std::make_shared<fake_link>();
        if (zero_first) {
            feed(stream, a, packet(0, 0, "first "));
            feed(stream, b, packet(1, packet_flag_last, "message"));
        } else {
            feed(stream, b, packet(1, packet_flag_last, "message"));
            EXPECT_FALSE(b->reading) << "a start packet waits for packet 0";
            feed(stream, a, packet(0, 0, "first "));
        }
        EXPECT_TRUE(a->reading);
        EXPECT_TRUE(b->reading);
        EXPECT_TRUE(ahead->dropped);
        EXPECT_EQ(stream.parked_count(), 0u);
        for (std::uint16_t i = 2; i < 20; ++i)
            feed(stream, i % 2 ? b : a, packet(i, packet_flag_last, "m" + std::to_string(i)));
        const auto got = drain(stream, consumer);
        // The peers' empty messages, then all of the sender's.
        ASSERT_GE(got.size(), 19u);
        EXPECT_EQ(std::vector<std::string>(got.end() - 19, got.end()).front(), "first message");
        EXPECT_EQ(got.back(), "m19");
        EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& m) { return !m.empty(); }), 19);
        EXPECT_EQ(log.count("Packet 0 on a new connection. Stream starts again at packet 0 (was at 1008)."), 1);
        EXPECT_EQ(stream.expected_sequence(), 20);
    }
}

TEST(tcp_packet_stream, a_stream_that_carries_data_is_not_thrown_back_by_a_new_connection)
{
    log_capture log;
    packet_stream_limits limits;
    limits.restart_quiet = std::chrono::hours(1);
    packet_stream stream(limits);
    recording_consumer consumer;
    auto source = std::make_shared<fake_link>();
    for (std::uint16_t i = 0; i < 40; ++i) feed(stream, source, packet(i, packet_flag_last, "s" + std::to_string(i)));

    // A new connection's packet 0 waits; the source goes on, and the next
    // check lets the waiting packet go as old; its connection reads on.
    // An old packet on a connection that has brought nothing else waits the
    // same way (it could be a sender's first, overtaken by its packet 0).
    auto peer = std::make_shared<fake_link>(), other = std::make_shared<fake_link>();
    feed(stream, peer, packet(0, packet_flag_last, "junk") + packet(1, packet_flag_last, "junk"));
    feed(stream, other, packet(5, packet_flag_last, "junk"));
    EXPECT_FALSE(peer->reading);
    EXPECT_FALSE(other->reading);
    EXPECT_EQ(stream.parked_count(), 2u);
    feed(stream, source, packet(40, packet_flag_last, "s40"));
    EXPECT_FALSE(stream.check_stall());
    EXPECT_TRUE(peer->reading);
    EXPECT_TRUE(other->reading);
    EXPECT_FALSE(peer->dropped);
    EXPECT_EQ(log.count("Old packet 0 (expecting 41) discarded."), 1);
    EXPECT_EQ(log.count("Old packet 5 (expecting 41) discarded."), 1);
    EXPECT_EQ(log.count("Old packet 1 (expecting 41) discarded."), 1) << "the rest of that connection at once";
    EXPECT_EQ(log.count("starts again"), 0);
    feed(stream, source, packet(41, packet_flag_last, "s41"));
    const auto got = drain(stream, consumer);
    ASSERT_EQ(got.size(), 42u);
    EXPECT_EQ(got.back(), "s41");
    EXPECT_EQ(std::count(got.begin(), got.end(), "junk"), 0);
}

TEST(tcp_packet_stream, a_sender_that_begins_soon_after_data_stopped_starts_the_stream_at_a_stall_check)
{
    log_capture log;
    packet_stream_limits limits;
    limits.restart_quiet = std::chrono::milliseconds(30);
    packet_stream stream(limits);
    recording_consumer consumer;
    // Peers that carried a byte each and then went quiet.
    std::vector<std::shared_ptr<fake_link>> peers;
    for (std::uint16_t i = 0; i < 8; ++i) {
        peers.push_back(std::make_shared<fake_link>());
        feed(stream, peers.back(), packet(i, packet_flag_last, "x"));
    }
    auto a = std::make_shared<fake_link>(), b = std::make_shared<fake_link>();
    feed(stream, b, packet(1, 0, "two "));
    feed(stream, a, packet(0, 0, "one "));
    EXPECT_FALSE(a->reading) << "the stream carried data a moment ago";
    EXPECT_EQ(stream.parked_count(), 2u);
    EXPECT_TRUE(stream.check_stall());
    EXPECT_EQ(stream.parked_count(), 2u) << "they wait while the data is recent";
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(stream.check_stall());
    EXPECT_TRUE(a->reading);
    EXPECT_TRUE(b->reading);
    feed(stream, a, packet(2, packet_flag_last, "three"));
    EXPECT_EQ(drain(stream, consumer).back(), "one two three");
    EXPECT_EQ(log.count("Stream starts again at packet 0 (was at 8)."), 1);
}
