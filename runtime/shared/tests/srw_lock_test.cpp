#include "runtime/shared/srw_lock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

TEST(srw_lock, shared_holders_admit_readers_and_exclude_writers)
{
    srw_lock lock;
    EXPECT_EQ(srw_lock_init(&lock), &lock);

    srw_lock_acquire_shared(&lock);
    EXPECT_TRUE(lock.try_lock_shared());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock_shared();
    srw_lock_release_shared(&lock);

    srw_lock_acquire_exclusive(&lock);
    EXPECT_FALSE(lock.try_lock_shared());
    srw_lock_release_exclusive(&lock);

    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(srw_lock, writers_are_serialised_and_readers_see_whole_updates)
{
    srw_lock lock;
    srw_lock_init(&lock);
    long first = 0, second = 0;
    bool torn = false;
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                srw_lock_acquire_exclusive(&lock);
                ++first;
                ++second;
                srw_lock_release_exclusive(&lock);
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                srw_lock_acquire_shared(&lock);
                const bool same = first == second;
                srw_lock_release_shared(&lock);
                if (!same) {
                    srw_lock_acquire_exclusive(&lock);
                    torn = true;
                    srw_lock_release_exclusive(&lock);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(first, 4000);
    EXPECT_EQ(second, 4000);
    EXPECT_FALSE(torn);
}
