/*
 * Checks the shared lifetime of the logger: who gets the same one, and when a new one is made. The
 * threaded test runs get on eight threads twice, first with a holder that pins one logger, then
 * with none.
 */
#include "runtime/log/logger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;

TEST(logger, holders_share_one_logger_and_a_new_one_follows_the_last_release)
{
    std::shared_ptr<logger> first = logger::get();
    std::shared_ptr<logger> second = logger::get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    first->print(L"ZAVR", L"%ls", L"discarded");

    // A weak pointer watches the logger without counting as a holder, so it expires at the last
    // release.
    std::weak_ptr<logger> old = first;
    first.reset();
    EXPECT_FALSE(old.expired());  // still held by the second
    second.reset();
    EXPECT_TRUE(old.expired());

    std::shared_ptr<logger> fresh = logger::get();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(logger::get(), fresh);
}

TEST(logger, threads_getting_and_releasing_at_once_always_see_a_live_logger)
{
    std::shared_ptr<logger> held = logger::get();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::shared_ptr<logger> l = logger::get();
                ASSERT_EQ(l, held);
            }
        });
    for (std::thread& t : threads) t.join();
    // Without this holder, a last release on one thread can overlap a get on another. The logger
    // may change between rounds, so the threads below expect a live one, not a particular one.
    held.reset();

    threads.clear();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                std::shared_ptr<logger> l = logger::get();
                ASSERT_NE(l, nullptr);
                l->print(L"ZAVR", L"x");
            }
        });
    for (std::thread& t : threads) t.join();
}
