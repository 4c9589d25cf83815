#include "platform/heap/private_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

TEST(private_heap, serves_blocks_only_between_create_and_destroy)
{
    platform::private_heap heap;
    EXPECT_FALSE(heap.created());
    EXPECT_EQ(heap.allocate(64), nullptr);

    ASSERT_TRUE(heap.create());
    EXPECT_TRUE(heap.created());
    void* a = heap.allocate(100'000);
    void* b = heap.allocate(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    std::memset(a, 0x5a, 100'000);
    EXPECT_EQ(heap.blocks_in_use(), 2u);

    heap.free(a);
    heap.free(nullptr);
    EXPECT_EQ(heap.blocks_in_use(), 1u);
    EXPECT_EQ(heap.allocate(SIZE_MAX), nullptr);

    // b is still out: destroying the heap takes it back (the leak checker
    // of the sanitizer build sees it otherwise).
    heap.destroy();
    EXPECT_FALSE(heap.created());
    EXPECT_EQ(heap.blocks_in_use(), 0u);
    ASSERT_TRUE(heap.create());
    EXPECT_EQ(heap.blocks_in_use(), 0u);
}

TEST(private_heap, threads_share_one_heap)
{
    platform::private_heap heap;
    ASSERT_TRUE(heap.create());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&heap, t] {
            std::vector<unsigned char*> held;
            for (int i = 0; i < 2000; ++i) {
                auto* p = static_cast<unsigned char*>(heap.allocate(32 + i % 200));
                ASSERT_NE(p, nullptr);
                p[0] = static_cast<unsigned char>(t);
                held.push_back(p);
                if (held.size() > 8) {
                    EXPECT_EQ(held.front()[0], t);
                    heap.free(held.front());
                    held.erase(held.begin());
                }
            }
            for (auto* p : held) heap.free(p);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(heap.blocks_in_use(), 0u);
}
