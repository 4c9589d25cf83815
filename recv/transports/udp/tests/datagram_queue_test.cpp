#include "recv/transports/udp/datagram_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ZAV_multicast::receive {
namespace {

std::uint8_t* tag(std::uintptr_t v) { return reinterpret_cast<std::uint8_t*>(v); }

TEST(datagram_queue, holds_1024_then_refuses_until_one_is_taken)
{
    datagram_queue q;
    for (std::uintptr_t i = 1; i <= datagram_queue::capacity; ++i) ASSERT_TRUE(q.push(tag(i)));
    EXPECT_FALSE(q.push(tag(9999)));
    std::uint8_t* b = nullptr;
    ASSERT_TRUE(q.pop(b));
    EXPECT_EQ(b, tag(1));
    EXPECT_TRUE(q.push(tag(2000)));
    // FIFO across the ring's wrap.
    for (std::uintptr_t i = 2; i <= datagram_queue::capacity; ++i) {
        ASSERT_TRUE(q.pop(b));
        ASSERT_EQ(b, tag(i));
    }
    ASSERT_TRUE(q.pop(b));
    EXPECT_EQ(b, tag(2000));
    EXPECT_FALSE(q.pop(b));
}

TEST(datagram_queue, many_producers_one_consumer_lose_nothing)
{
    datagram_queue q;
    datagram_semaphore sem;
    constexpr int producers = 3, per_producer = 20000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < per_producer; ++i) {
                while (!q.push(tag(std::uintptr_t(p) << 32 | std::uintptr_t(i + 1)))) std::this_thread::yield();
                sem.signal();
            }
        });
    std::vector<int> next(producers, 1);
    for (int n = 0; n < producers * per_producer; ++n) {
        ASSERT_TRUE(sem.wait_for(std::chrono::milliseconds(5000)));
        std::uint8_t* b = nullptr;
        while (!q.pop(b)) std::this_thread::yield();
        const auto v = reinterpret_cast<std::uintptr_t>(b);
        const int p = static_cast<int>(v >> 32);
        ASSERT_EQ(static_cast<int>(v & 0xFFFFFFFF), next[p]++);  // each producer's order is kept
    }
    for (auto& t : threads) t.join();
}

TEST(datagram_semaphore, times_out_then_counts_a_later_signal)
{
    datagram_semaphore sem;
    EXPECT_FALSE(sem.wait_for(std::chrono::milliseconds(20)));
    sem.signal();
    sem.signal();
    EXPECT_TRUE(sem.wait_for(std::chrono::milliseconds(0)));
    sem.wait();  // the second signal is still counted
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sem.signal();
    });
    sem.wait();
    t.join();
    EXPECT_FALSE(sem.wait_for(std::chrono::milliseconds(10)));
}

}  // namespace
}  // namespace ZAV_multicast::receive
