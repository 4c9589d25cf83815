/*
 * Tests the ring's capacity and order on one thread, then its delivery with four threads posting
 * against a single taker, which is the use the ring is built for.
 */
#include "recv/receiver/outgoing/outgoing_ring.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {
namespace {

TEST(OutgoingRing, FullAtSixtyFourUntilOneIsDrained)
{
    outgoing_ring ring;
    // Each round posts and takes 65 messages, so the next one starts one slot further on: at index
    // 65, which is slot 1, then at 130, slot 2.
    for (int round = 0; round < 3; ++round) {  // the indices pass the ring's size more than once
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(ring.post("m" + std::to_string(i), i, i % 2 == 0)) << i;
        EXPECT_FALSE(ring.post("65th", 0, false));
        outgoing_ring::entry e;
        ASSERT_TRUE(ring.take(e));
        EXPECT_EQ(e.text, "m0");
        // One take frees exactly one slot, so this post succeeds and the next is refused.
        EXPECT_TRUE(ring.post("after", 7, false));
        EXPECT_FALSE(ring.post("full again", 0, false));
        for (int i = 1; i < 64; ++i) {
            ASSERT_TRUE(ring.take(e));
            EXPECT_EQ(e.text, "m" + std::to_string(i));
            EXPECT_EQ(e.timecode, i);
            EXPECT_EQ(e.local, i % 2 == 0);
        }
        ASSERT_TRUE(ring.take(e));
        EXPECT_EQ(e.text, "after");
        EXPECT_FALSE(ring.take(e));
    }
}

// Values are unique across producers, and the timecode carries the producer's number, so the taker
// can check order for each producer separately.
TEST(OutgoingRing, ManyProducersOneConsumerLoseNothing)
{
    outgoing_ring ring;
    constexpr int producers = 4, per_producer = 2000;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < per_producer; ++i) {
                // A full ring refuses the post, so the producer yields and tries the same value
                // again.
                while (!ring.post(std::to_string(p * per_producer + i), p, false)) {
                    refused.fetch_add(1, std::memory_order_relaxed);
                    std::this_thread::yield();
                }
            }
        });
    }
    std::set<int> seen;
    // Starts at -1 so that producer 0's first value, 0, counts as an advance.
    std::vector<int> last(producers, -1);
    outgoing_ring::entry e;
    while (seen.size() < producers * per_producer) {
        if (!ring.take(e)) {
            std::this_thread::yield();
            continue;
        }
        const int value = std::stoi(e.text);
        // A failed insert would mean that a message was delivered twice.
        EXPECT_TRUE(seen.insert(value).second);
        EXPECT_GT(value, last[e.timecode]);  // each producer's messages stay in order
        last[e.timecode] = value;
    }
    for (auto& t : threads) t.join();
    // All 8000 values have been seen and the producers have ended, so anything left would be a
    // duplicate.
    EXPECT_FALSE(ring.take(e));
}

}  // namespace
}  // namespace Zurudezave::ZAV::Zivurav
