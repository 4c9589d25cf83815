// The received-buffer pools and the in-flight buffer the adapters share,
// driven directly.
#include "recv/receiver/transports/received_message_writer.h"
#include "recv/receiver/transports/stream_id.h"
#include "recv/receiver/transports/tests/fake_connection.h"
#include "runtime/memory/block_pool_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace receiver_transports_test;
using probe = Zurudezave::ZAV::Plugins::Lib::memory::block_pool_probe;

TEST(received_buffer_pools, size_classes_split_at_16384_and_65536_bytes)
{
    struct row {
        std::uint32_t length;
        // 16352 is the longest message that still fits the first class once the writer has added
        // its 32 bytes: 16352 + 32 = 16384. A message of 16384 bytes needs 16416 and lands in the
        // second class.
        unsigned pool;
    } rows[] = {{1, 0}, {16352, 0}, {16384, 0}, {16384 + 32, 1}, {65536, 1}, {65537, 2}, {4u << 20, 2}};
    received_buffer_pools pools;
    for (const row& r : rows) {
        EXPECT_EQ(received_buffer_pools::choose(r.length), r.pool) << r.length;
        received_buffer b;
        // Set by hand so that the check after give_back shows the flag being cleared; a later user
        // of the record must not inherit it.
        b.unscrambled_allowed = 1;
        ASSERT_TRUE(pools.allocate(b, r.length)) << r.length;
        EXPECT_EQ(b.len, r.length);
        EXPECT_EQ(b.filled(), 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 8, 0u);
        pools.give_back(b);
        EXPECT_EQ(b.data(), nullptr);
        EXPECT_EQ(b.len, 0u);
        EXPECT_FALSE(b.allows_unscrambled());
        // The block waits on the ring of its own class.
        EXPECT_EQ(probe::ring_occupancy(pools.pool(r.pool)), 1u) << r.length;
        pools.drain();
    }
}

TEST(received_buffer_pools, bounds_in_length_buffers_and_bytes_hold_and_free_up_on_give_back)
{
    received_buffer_limits limits;
    limits.max_buffer_bytes = 100000;
    limits.max_held_buffers = 3;
    limits.max_held_bytes = 250000;
    received_buffer_pools pools(limits);

    received_buffer too_long;
    // One byte past max_buffer_bytes. A refusal has to leave the record without data, so that
    // there is nothing to give back.
    EXPECT_FALSE(pools.allocate(too_long, 100001));
    EXPECT_EQ(too_long.data(), nullptr);

    // Buffers: three small ones, then none.
    received_buffer small[4];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pools.allocate(small[i], 100));
    // The fourth buffer would pass max_held_buffers, which is 3.
    EXPECT_FALSE(pools.allocate(small[3], 100));
    EXPECT_EQ(pools.held_buffers(), 3u);
    for (int i = 0; i < 3; ++i) pools.give_back(small[i]);
    EXPECT_EQ(pools.held_buffers(), 0u);
    // Blocks that wait in the pools for reuse do not count as held, so both totals return to zero.
    EXPECT_EQ(pools.held_bytes(), 0u);

    // Bytes, counted in whole blocks: two of 100,000 fit, a third does not,
    // nor does a recycled block that would pass the bound.
    received_buffer big[3];
    ASSERT_TRUE(pools.allocate(big[0], 100000));
    ASSERT_TRUE(pools.allocate(big[1], 100000));
    EXPECT_GE(pools.held_bytes(), 200000u);
    // The count of three would still allow this one. The bytes do not: at least 200,000 are held,
    // and 60,000 more would pass 250,000.
    EXPECT_FALSE(pools.allocate(big[2], 60000));
    pools.give_back(big[1]);
    ASSERT_TRUE(pools.allocate(big[2], 60000));  // the recycled 100,000-byte block
    EXPECT_LE(pools.held_bytes(), limits.max_held_bytes);
    pools.give_back(big[0]);
    pools.give_back(big[2]);
    EXPECT_EQ(pools.held_bytes(), 0u);
}

TEST(received_message_writer, queues_whole_messages_with_32_bytes_of_slack_and_gives_back_every_other)
{
    fake_connection c;
    {
        // The writer sits in an inner scope so that its destructor runs in mid-message while the
        // connection is still there to be asked about it.
        received_message_writer w(c, e_source_type::quic, true, L"%s receiving via QUIC");
        const std::string m = pattern(1000, 1);
        ASSERT_TRUE(w.begin(m.size()));
        EXPECT_EQ(w.append(m.data(), 600), 600u);
        // Only 400 bytes of m are left, although 10,000 are offered, so the writer has to cut the
        // count before it copies.
        EXPECT_EQ(w.append(m.data() + 600, 10000), 400u) << "no byte past the announced size";
        EXPECT_EQ(w.append(m.data(), 1), 0u);
        w.end(true);
        ASSERT_EQ(c.queued().size(), 1u);
        const received_buffer r = c.queued()[0];
        EXPECT_EQ(r.len, 1032u);
        EXPECT_EQ(r.source_type, e_source_type::quic);
        EXPECT_TRUE(r.allows_unscrambled());
        EXPECT_EQ(c.payloads()[0], m);
        EXPECT_EQ(c.waits()[0], 250u);

        // Cut by the transport; complete by its flag but short of its size;
        // a begin that follows a begin; destruction mid-message.
        ASSERT_TRUE(w.begin(10));
        w.append("abcd", 4);
        w.end(false);
        ASSERT_TRUE(w.begin(10));
        w.append("abcd", 4);
        w.end(true);
        ASSERT_TRUE(w.begin(10));
        ASSERT_TRUE(w.begin(10));
        w.append("abcd", 4);
        // One return each for the cut message, the short one and the begin that was replaced. The
        // buffer of the last begin is still with the writer, so together with the queued one two
        // are held.
        EXPECT_EQ(c.returned(), 3);
        EXPECT_EQ(c.pools.held_buffers(), 2u);
    }
    EXPECT_EQ(c.returned(), 4);
    EXPECT_EQ(c.queued().size(), 1u);
    EXPECT_EQ(c.pools.held_buffers(), 1u) << "only the queued buffer is out";
}

TEST(received_message_writer, tells_how_far_a_message_is_once_its_rest_is_due)
{
    fake_connection c;
    received_message_writer w(c, e_source_type::multi_tcp, false, L"%s receiving via multi-TCP");
    // The size is chosen so that the first write leaves due_bytes + 65,000 to come, which is too
    // much for a notice, and the second leaves exactly due_bytes, which is enough.
    const std::uint64_t write_bytes = 65000, size = received_buffer_queue::due_bytes + 2 * write_bytes;
    const std::string m = pattern(std::size_t(size), 3);
    ASSERT_TRUE(w.begin(size));
    for (std::uint64_t at = 0; at < size; at += write_bytes)
        ASSERT_EQ(w.append(m.data() + at, std::min(write_bytes, size - at)), std::min(write_bytes, size - at));
    w.end(true);
    ASSERT_EQ(c.queued().size(), 1u);
    // After the first write more than due_bytes are still to come; from the
    // second on, every write says how much of the buffer that is queued holds.
    const auto dues = c.dues();
    // Rounded up, because the last write may be shorter than the others. The first write gives no
    // notice, hence one notice fewer than writes.
    const std::size_t writes = std::size_t((size + write_bytes - 1) / write_bytes);
    ASSERT_EQ(dues.size(), writes - 1);
    for (std::size_t i = 0; i < dues.size(); ++i) {
        // The notices point into the same memory that is queued later, so the buffer must not move
        // while it fills.
        EXPECT_EQ(dues[i].data, c.queued()[0].buf);
        // Notice 0 belongs to the second write and reports 2 * 65,000 = 130,000 bytes. The last
        // one is capped at the size of the message.
        EXPECT_EQ(dues[i].filled, std::min<std::uint64_t>(size, (i + 2) * write_bytes));
    }
    EXPECT_EQ(c.payloads()[0], m);
}

TEST(received_message_writer, a_buffer_the_pools_refuse_drops_the_message)
{
    received_buffer_limits limits;
    // Exactly room for 1000 bytes and the 32 of slack; 1001 would need 1033 and is refused.
    limits.max_buffer_bytes = 1032;
    fake_connection c(limits);
    received_message_writer w(c, e_source_type::multi_tcp, false, L"%s receiving via multi-TCP");
    EXPECT_TRUE(w.begin(1000));
    w.end(false);
    EXPECT_FALSE(w.begin(1001));
    // After a refused begin the writer has no buffer: append takes nothing, and even end(true)
    // queues nothing.
    EXPECT_EQ(w.append("x", 1), 0u);
    w.end(true);
    // In 32 bits the sum would come out as 31, which is within the limit, and a tiny buffer would
    // be handed out for a huge message.
    EXPECT_FALSE(w.begin(0xffffffffu)) << "size + 32 does not wrap";
    EXPECT_TRUE(c.queued().empty());
}

TEST(stream_id, reads_unsigned_decimal_text_and_keys_quic_streams_by_it)
{
    EXPECT_EQ(parse_stream_id("0"), 0u);
    EXPECT_EQ(parse_stream_id("4294967295"), 4294967295u);
    // One past the largest 32-bit value has to throw rather than wrap to stream 0.
    EXPECT_THROW(parse_stream_id("4294967296"), std::out_of_range);
    EXPECT_THROW(parse_stream_id("video"), std::invalid_argument);
    EXPECT_THROW(parse_stream_id(""), std::invalid_argument);

    const auto a = quic_stream_key_for_id(0x01020304u), b = quic_stream_key_for_id(0x01020305u);
    // The two ids differ only in their lowest byte, 04 against 05, and that difference has to show
    // in the first element of the key and nowhere else.
    EXPECT_NE(a[0], b[0]);
    EXPECT_TRUE(std::equal(a.begin() + 1, a.end(), b.begin() + 1)) << "only the id's bytes differ";
    EXPECT_EQ(a, quic_stream_key_for_id(0x01020304u));
}
