#include "recv/transports/udp/datagram_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A batch goes in whole, in order, as far as there is room: the rest stays
// with the caller. Entries a pop frees take the next batch across the wrap.
TEST(datagram_queue, batch_takes_what_fits_in_order)
{
    datagram_queue q;
    std::vector<std::uint8_t*> batch;
    for (std::uintptr_t i = 1; i <= 1000; ++i) batch.push_back(tag(i));
    EXPECT_EQ(q.push_batch(batch.data(), 1000), 1000u);
    EXPECT_EQ(q.push_batch(batch.data(), 40), 24u);
    EXPECT_EQ(q.push_batch(batch.data(), 1), 0u);
    std::uint8_t* b = nullptr;
    for (std::uintptr_t i = 1; i <= 30; ++i) {
        ASSERT_TRUE(q.pop(b));
        ASSERT_EQ(b, tag(i));
    }
    EXPECT_EQ(q.push_batch(batch.data() + 100, 50), 30u);
    for (std::uintptr_t i = 31; i <= 1000; ++i) {
        ASSERT_TRUE(q.pop(b));
        ASSERT_EQ(b, tag(i));
    }
    for (std::uintptr_t i = 1; i <= 24; ++i) {
        ASSERT_TRUE(q.pop(b));
        ASSERT_EQ(b, tag(i));
    }
    for (std::uintptr_t i = 101; i <= 130; ++i) {
        ASSERT_TRUE(q.pop(b));
        ASSERT_EQ(b, tag(i));
    }
    EXPECT_FALSE(q.pop(b));
    EXPECT_EQ(q.push_batch(batch.data(), 0), 0u);
}

// Producers pushing one at a time and in batches against one consumer.
TEST(datagram_queue, many_producers_one_consumer_lose_nothing)
{
    datagram_queue q;
    datagram_semaphore sem;
    constexpr int producers = 3, per_producer = 20000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            if (p == 0) {
                for (int i = 0; i < per_producer; ++i) {
                    while (!q.push(tag(std::uintptr_t(p) << 32 | std::uintptr_t(i + 1)))) std::this_thread::yield();
                    sem.signal();
                }
                return;
            }
            std::uint8_t* batch[37];
            for (int i = 0; i < per_producer;) {
                const int n = std::min<int>(37, per_producer - i);
                for (int k = 0; k < n; ++k) batch[k] = tag(std::uintptr_t(p) << 32 | std::uintptr_t(i + k + 1));
                for (int done = 0; done < n;) {
                    const unsigned pushed = q.push_batch(batch + done, static_cast<unsigned>(n - done));
                    if (pushed == 0) std::this_thread::yield();
                    sem.signal(static_cast<std::int32_t>(pushed));
                    done += static_cast<int>(pushed);
                }
                i += n;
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
