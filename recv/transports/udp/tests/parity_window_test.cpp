#include "recv/transports/udp/tests/reassembly_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace zav_udp_test {
namespace {

using Zurudezave::ZAV::test_senders::build_udp_message;
constexpr std::uint32_t id = 0x11223344;

struct window_fixture : ::testing::Test {
    recording_consumer consumer;
    parity_window window{consumer};

    void feed(const udp_datagram& d) { window.assemble_datagram(to_buffer(d)); }
    void feed_all(const std::vector<udp_datagram>& ds)
    {
        for (const auto& d : ds) feed(d);
    }
    // Feeds the message's datagrams group by group in the given group order.
    void feed_groups(const std::vector<udp_datagram>& ds, const std::vector<unsigned>& order)
    {
        for (unsigned g : order)
            for (unsigned i = 0; i < 16; ++i) feed(ds[g * 16 + i]);
    }
};

TEST_F(window_fixture, window_check_drops_late_moves_and_resets)
{
    struct row {
        std::uint16_t sequence;
        std::uint16_t expected_base;
        bool filed;
    };
    const row rows[] = {
        {0x0F9C, 0x1000, false},  // 100 behind: late
        {0x0F80, 0x1000, false},  // 128 behind: still late
        {0x0F7F, 0x0F70, true},   // 129 behind: too far, the window resets to its group
        {0x5E20, 0x5E20, true},   // 20,000 ahead: reset
        {0x3000, 0x1010, true},   // just past the window: it moves by one group
        {0x2FF5, 0x1000, true},   // last sequence of the window: inside
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.sequence);
        window.reset_groups(0x1000);
        feed(make_group(r.sequence & 0xFFF0, 0, id, std::vector<std::size_t>(15, 10))[r.sequence & 15]);
        EXPECT_EQ(window.window_base(), r.expected_base);
        EXPECT_EQ(window.group_of(r.sequence).count, r.filed ? 1u : 0u);
    }
}

TEST_F(window_fixture, duplicate_is_dropped_without_changing_count)
{
    const auto ds = build_udp_message(0, id, "x", 1);
    feed(ds[3]);
    feed(ds[3]);
    EXPECT_EQ(window.group_of(3).count, 1u);
}

// A one-group message loses each of its 16 datagrams in turn (the parity one
// included) and is still delivered byte for byte, as soon as 15 are filed.
TEST_F(window_fixture, each_single_loss_of_a_group_is_repaired)
{
    const auto message = pattern(15 * 1440 - 700, 1);  // datagram 14 short, so lengths differ
    for (unsigned lost = 0; lost < 16; ++lost) {
        SCOPED_TRACE(lost);
        consumer.messages.clear();
        const std::uint16_t first = static_cast<std::uint16_t>(0x100 + 16 * lost);
        const auto ds = build_udp_message(first, id, message.data(), message.size());
        for (unsigned i = 0; i < 16; ++i)
            if (i != lost) feed(ds[i]);
        ASSERT_EQ(consumer.messages.size(), 1u);
        EXPECT_EQ(consumer.messages[0], message);
    }
}

// Losses at the flag carriers and in the middle of a three-group message,
// one per group: first flag from parity, length check on a rebuilt datagram
// 0, last flag from parity.
TEST_F(window_fixture, losses_across_a_multi_group_message_are_repaired)
{
    const auto message = pattern(2 * 15 * 1440 + 5000, 2);
    const auto ds = build_udp_message(0x2000, id, message.data(), message.size());
    const unsigned lost[] = {0, 16 + 7, 32 + 14};
    for (unsigned i = 0; i < ds.size(); ++i)
        if (std::find(std::begin(lost), std::end(lost), i) == std::end(lost)) feed(ds[i]);
    ASSERT_EQ(consumer.messages.size(), 1u);
    EXPECT_EQ(consumer.messages[0], message);
}

TEST_F(window_fixture, sixteenth_datagram_after_delivery_changes_nothing)
{
    const auto message = pattern(3000, 3);
    window.reset_groups(0x40);
    const auto ds = build_udp_message(0x40, id, message.data(), message.size());
    feed_all(ds);
    ASSERT_EQ(consumer.messages.size(), 1u);
    EXPECT_EQ(consumer.messages[0], message);
    EXPECT_EQ(window.window_base(), 0x50);
}

TEST_F(window_fixture, groups_completing_in_any_order_deliver_once)
{
    const auto message = pattern(2 * 15 * 1440 + 100, 4);
    const std::vector<std::vector<unsigned>> orders = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}};
    std::uint16_t first = 0x300;
    for (const auto& order : orders) {
        consumer.messages.clear();
        window.reset_groups(first);
        feed_groups(build_udp_message(first, id, message.data(), message.size()), order);
        ASSERT_EQ(consumer.messages.size(), 1u) << order[0] << order[1] << order[2];
        EXPECT_EQ(consumer.messages[0], message);
        first = static_cast<std::uint16_t>(first + 0x100);
    }
}

TEST_F(window_fixture, message_across_sequence_wrap_is_delivered_in_any_order)
{
    const auto message = pattern(2 * 15 * 1440 + 1, 5);
    std::vector<unsigned> order = {0, 1, 2};
    do {
        consumer.messages.clear();
        window.reset_groups(0xFFE0);
        const auto ds = build_udp_message(0xFFE0, id, message.data(), message.size());
        ASSERT_EQ(ds[32][0] | (ds[32][1] << 8), 0x0000);
        feed_groups(ds, order);
        ASSERT_EQ(consumer.messages.size(), 1u);
        EXPECT_EQ(consumer.messages[0], message);
        EXPECT_EQ(window.window_base(), 0x0010);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(window_fixture, empty_message_and_refused_message)
{
    feed_all(build_udp_message(0, id, nullptr, 0));
    ASSERT_EQ(consumer.messages.size(), 1u);
    EXPECT_TRUE(consumer.messages[0].empty());

    consumer.refuse_next = true;
    feed_all(build_udp_message(16, id, "abc", 3));
    feed_all(build_udp_message(32, id, "defg", 4));
    ASSERT_EQ(consumer.messages.size(), 2u);
    EXPECT_EQ(consumer.messages[1], (std::vector<std::uint8_t>{'d', 'e', 'f', 'g'}));
}

// A consumer that stops taking bytes part-way (or at once) gets end(false):
// the cut message never counts as received, and the next one is whole.
TEST_F(window_fixture, message_cut_short_by_the_consumer_ends_incomplete)
{
    const auto payload = pattern(5000, 3);
    for (std::uint64_t taken : {std::uint64_t(0), std::uint64_t(2000), std::uint64_t(4999)}) {
        SCOPED_TRACE(taken);
        const std::uint16_t base = window.window_base();
        const int cut_before = consumer.cut;
        const std::size_t got_before = consumer.messages.size();
        consumer.take_at_most = taken;
        feed_all(build_udp_message(base, id, payload.data(), payload.size()));
        EXPECT_EQ(consumer.cut, cut_before + 1);
        EXPECT_EQ(consumer.messages.size(), got_before);

        consumer.take_at_most = ~std::uint64_t(0);
        feed_all(build_udp_message(window.window_base(), id, payload.data(), payload.size()));
        EXPECT_EQ(consumer.cut, cut_before + 1);
        ASSERT_EQ(consumer.messages.size(), got_before + 1);
        EXPECT_EQ(consumer.messages.back(), payload);
    }
}

// The parity's length sum decides the rebuilt length: 1,440 is the largest
// payload, 1,441 marks the message damaged. Either way the next message is
// delivered.
TEST_F(window_fixture, rebuilt_remainder_limit)
{
    struct row {
        std::uint32_t remainder;
        bool delivered;
    };
    for (const row r : {row{1440, true}, row{1441, false}}) {
        SCOPED_TRACE(r.remainder);
        consumer.messages.clear();
        window.reset_groups(0);
        auto ds = make_group(0, 3, id, std::vector<std::size_t>(15, 1440));
        // Datagram 7 is lost; the sum field claims a remainder of r.
        store_u32(ds[15].data() + ds[15].size() - 4, 14 * 1440 + r.remainder);
        for (unsigned i = 0; i < 16; ++i)
            if (i != 7) feed(ds[i]);
        EXPECT_EQ(consumer.messages.size(), r.delivered ? 1u : 0u);
        feed_all(build_udp_message(16, id, "next", 4));
        ASSERT_EQ(consumer.messages.size(), r.delivered ? 2u : 1u);
        EXPECT_EQ(consumer.messages.back(), (std::vector<std::uint8_t>{'n', 'e', 'x', 't'}));
    }
}

// A parity datagram that rebuilds another index than the missing one, or
// one too short to cover the data datagrams, damages the message instead
// of leaving a hole or reading past the datagram.
TEST_F(window_fixture, inconsistent_parity_damages_only_its_message)
{
    const auto message = pattern(4000, 6);
    {
        auto ds = build_udp_message(0, id, message.data(), message.size());
        ds[15][7] ^= 0x01;  // the rebuilt sequence now names index 6 while 7 is missing
        for (unsigned i = 0; i < 16; ++i)
            if (i != 7) feed(ds[i]);
    }
    {
        auto ds = build_udp_message(16, id, message.data(), message.size());
        udp_datagram short_parity(7 + 11, 0);
        std::copy(ds[15].begin(), ds[15].begin() + 7, short_parity.begin());
        for (unsigned i = 0; i < 15; ++i)
            if (i != 1) feed(ds[i]);
        feed(short_parity);
    }
    EXPECT_TRUE(consumer.messages.empty());
    feed_all(build_udp_message(32, id, message.data(), message.size()));
    ASSERT_EQ(consumer.messages.size(), 1u);
    EXPECT_EQ(consumer.messages[0], message);
}

TEST_F(window_fixture, growing_payload_lengths_damage_the_message)
{
    std::vector<std::size_t> full(15, 1440), tail(15, 0);
    tail[0] = 500;
    struct row {
        const char* name;
        std::vector<std::size_t> first, second;
    };
    std::vector<std::size_t> growing_in_group = tail;
    growing_in_group[3] = 200;  // longer than datagram 2
    // The next group's datagram 0 (1,440) is longer than this group's (100).
    const std::vector<std::size_t> short_first(15, 100);
    std::vector<std::size_t> shrinking = full;
    shrinking[14] = 1000;
    const row rows[] = {{"second group's datagram 0 longer", short_first, full},
                        {"datagram 3 longer than datagram 2", full, growing_in_group}};
    std::uint16_t base = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        consumer.messages.clear();
        window.reset_groups(base);
        feed_all(make_group(base, kind_first, id, r.first));
        feed_all(make_group(static_cast<std::uint16_t>(base + 16), kind_last, id, r.second));
        EXPECT_TRUE(consumer.messages.empty());
        base = static_cast<std::uint16_t>(base + 0x100);
    }
    // Lengths that only shrink pass: 1,440 x 14 + 1,000, then 500.
    window.reset_groups(base);
    feed_all(make_group(base, kind_first, id, shrinking));
    feed_all(make_group(static_cast<std::uint16_t>(base + 16), kind_last, id, tail));
    ASSERT_EQ(consumer.messages.size(), 1u);
    EXPECT_EQ(consumer.messages[0].size(), 14u * 1440 + 1000 + 500);
}

TEST_F(window_fixture, malformed_lengths_are_dropped_before_filing)
{
    auto ds = build_udp_message(0, id, "abc", 3);
    udp_datagram long_data(7 + 1441, 0);
    std::copy(ds[4].begin(), ds[4].begin() + 7, long_data.begin());
    feed(long_data);
    udp_datagram short_parity(ds[15].begin(), ds[15].begin() + 7 + 10);
    feed(short_parity);
    udp_datagram foreign_kind = ds[5];
    foreign_kind[2] = 9;
    feed(foreign_kind);
    EXPECT_EQ(window.group_of(0).count, 0u);
    feed_all(ds);
    ASSERT_EQ(consumer.messages.size(), 1u);
}

// A stream sent to several of the receiver's addresses reaches the window
// through several receive loops, so the datagrams of consecutive messages
// interleave (each message's own datagrams stay in order). Whatever the
// interleaving, every message arrives once and whole; the first row is the
// one where the second message completes while the first one's last
// datagrams are still on their way.
TEST_F(window_fixture, messages_interleaved_across_receive_loops_all_arrive)
{
    constexpr unsigned message_count = 3;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::vector<udp_datagram>> ds;
    for (unsigned m = 0; m < message_count; ++m) {
        sent.push_back(pattern(50000, 10 + m));
        ds.push_back(build_udp_message(static_cast<std::uint16_t>(0x700 + 48 * m), id, sent[m].data(), sent[m].size()));
        ASSERT_EQ(ds[m].size(), 48u);
    }
    // Each order names the message whose next datagram goes in.
    std::vector<std::vector<unsigned>> orders;
    {
        std::vector<unsigned> tail_last(40, 0);
        tail_last.insert(tail_last.end(), 48, 1);
        tail_last.insert(tail_last.end(), 8, 0);
        tail_last.insert(tail_last.end(), 48, 2);
        orders.push_back(tail_last);
        std::vector<unsigned> reversed;
        for (unsigned m = message_count; m-- > 0;) reversed.insert(reversed.end(), 48, m);
        orders.push_back(reversed);
    }
    std::mt19937 random(13);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<unsigned> order;
        for (unsigned m = 0; m < message_count; ++m) order.insert(order.end(), 48, m);
        std::shuffle(order.begin(), order.end(), random);
        orders.push_back(order);
    }
    for (std::size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE(o);
        consumer.messages.clear();
        window.reset_groups(0x700);
        std::vector<unsigned> next(message_count, 0);
        for (unsigned m : orders[o]) feed(ds[m][next[m]++]);
        EXPECT_EQ(consumer.messages.size(), message_count);
        for (unsigned m = 0; m < message_count; ++m)
            EXPECT_EQ(std::count(consumer.messages.begin(), consumer.messages.end(), sent[m]), 1) << "message " << m;
        EXPECT_EQ(window.window_base(), 0x700 + 48 * message_count);
    }
}

// The last datagrams of a message that lagged far behind arrive after the
// window has moved past many newer messages: they complete it, and its
// straggling parity datagram, far behind the window by then, is dropped
// instead of resetting the window under a message still in progress.
TEST_F(window_fixture, far_lagging_message_completes_without_resetting_the_window)
{
    const auto first = pattern(50000, 20), newer = pattern(50000, 21), last = pattern(50000, 22);
    const auto lagging = build_udp_message(0, id, first.data(), first.size());
    for (unsigned i = 0; i < 40; ++i) feed(lagging[i]);
    std::uint16_t sequence = 48;
    for (int m = 0; m < 11; ++m, sequence = static_cast<std::uint16_t>(sequence + 48))
        feed_all(build_udp_message(sequence, id, newer.data(), newer.size()));
    EXPECT_EQ(consumer.messages.size(), 11u);
    EXPECT_EQ(window.window_base(), 0);
    const auto in_progress = build_udp_message(sequence, id, last.data(), last.size());
    for (unsigned i = 0; i < 20; ++i) feed(in_progress[i]);
    for (unsigned i = 40; i < 48; ++i) feed(lagging[i]);
    ASSERT_EQ(consumer.messages.size(), 12u);
    EXPECT_EQ(consumer.messages.back(), first);
    EXPECT_EQ(window.window_base(), sequence);
    for (unsigned i = 20; i < 48; ++i) feed(in_progress[i]);
    ASSERT_EQ(consumer.messages.size(), 13u);
    EXPECT_EQ(consumer.messages.back(), last);
}

// A message that lost two datagrams of a group cannot be rebuilt. Newer
// messages are delivered meanwhile, and their own datagrams arriving again
// are not taken as new; the lost one is dropped when the window has to move
// past it, and the window then moves on over the messages already gone.
TEST_F(window_fixture, unrepairable_message_is_dropped_when_the_window_moves_past_it)
{
    const auto a = build_udp_message(0, id, "older", 5);
    for (unsigned i = 2; i < 16; ++i) feed(a[i]);
    const auto b = build_udp_message(16, id, "newer", 5);
    feed_all(b);
    feed_all(build_udp_message(32, id, "newest", 6));
    ASSERT_EQ(consumer.messages.size(), 2u);
    EXPECT_EQ(window.group_of(0).count, 14u);
    EXPECT_EQ(window.window_base(), 0);
    feed_all(b);
    EXPECT_EQ(window.group_of(16).count, 0u);
    EXPECT_EQ(consumer.messages.size(), 2u);

    // The first datagram a whole window ahead of the second group pushes the
    // lost message out.
    const auto c = build_udp_message(0x2010, id, "ahead", 5);
    feed(c[0]);
    EXPECT_EQ(window.group_of(0).count, 0u);
    EXPECT_EQ(window.window_base(), 48);
    feed(a[0]);
    feed(a[1]);
    EXPECT_EQ(window.group_of(0).count, 0u);
    for (unsigned i = 1; i < 16; ++i) feed(c[i]);
    ASSERT_EQ(consumer.messages.size(), 3u);
    EXPECT_EQ(consumer.messages.back(), (std::vector<std::uint8_t>{'a', 'h', 'e', 'a', 'd'}));
}

}  // namespace
}  // namespace zav_udp_test
