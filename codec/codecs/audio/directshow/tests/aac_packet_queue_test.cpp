// The packet ring between the caller and the streaming thread: order, the
// full ring, waking a waiting consumer, and the end-of-stream marker.
#include "codec/codecs/audio/directshow/aac_packet_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {
namespace {

TEST(aac_packet_queue, holds_128_packets_in_order_and_refuses_the_next)
{
    aac_packet_queue q;
    std::uint8_t byte[2] = {0, 0};
    for (int lap = 0; lap < 3; ++lap) {
        for (std::uint32_t i = 0; i < aac_packet_queue::cells; ++i) {
            byte[0] = std::uint8_t(i);
            ASSERT_TRUE(q.push(byte, 1 + i % 2, i));
        }
        EXPECT_FALSE(q.push(byte, 1, 999));
        EXPECT_FALSE(q.push_end_of_stream());
        for (std::uint32_t i = 0; i < aac_packet_queue::cells; ++i) {
            aac_packet_queue::packet p;
            ASSERT_TRUE(q.try_take(p));
            EXPECT_EQ(p.counter, std::int64_t(i));
            EXPECT_EQ(p.length, std::int64_t(1 + i % 2));
            EXPECT_EQ(p.data[0], std::uint8_t(i));
            q.release(p);
        }
        aac_packet_queue::packet none;
        EXPECT_FALSE(q.try_take(none));
    }
    // An empty data packet would read as the end of the stream: refused.
    EXPECT_FALSE(q.push(byte, 0, 1));
    EXPECT_FALSE(q.push(nullptr, 5, 1));
}

TEST(aac_packet_queue, waiting_consumer_wakes_for_each_packet_and_the_end)
{
    aac_packet_queue q;
    constexpr int count = 20000;
    std::vector<std::int64_t> seen;
    bool ended = false;
    std::thread consumer([&] {
        for (;;) {
            const aac_packet_queue::packet p = q.take();
            if (!p.data) {
                ended = true;
                return;
            }
            seen.push_back(p.counter);
            q.release(p);
        }
    });
    std::uint8_t payload[64] = {};
    for (int i = 0; i < count;) {
        if (q.push(payload, 1 + i % 64, i)) ++i;
        else std::this_thread::yield();  // full: the consumer catches up
    }
    while (!q.push_end_of_stream()) std::this_thread::yield();
    consumer.join();
    EXPECT_TRUE(ended);
    ASSERT_EQ(seen.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) ASSERT_EQ(seen[i], i);
}

}  // namespace
}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
