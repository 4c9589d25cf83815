#include "runtime/io/init_network.h"

#include "platform/sockets/socket_startup.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

using Zurudezave::ZAV::Plugins::Lib::network::details::init_network;

TEST(init_network, holders_share_one_start_up_until_the_last_lets_go)
{
    const platform::sockets_call_counts base = platform::sockets_calls();
    auto first = init_network::acquire();
    auto second = init_network::acquire();
    EXPECT_EQ(first, second);
    EXPECT_EQ(platform::sockets_calls().startups, base.startups + 1);

    first.reset();
    EXPECT_EQ(platform::sockets_calls().cleanups, base.cleanups);
    second.reset();
    EXPECT_EQ(platform::sockets_calls().cleanups, base.cleanups + 1);

    auto again = init_network::acquire();
    EXPECT_EQ(platform::sockets_calls().startups, base.startups + 2);
    again.reset();
    EXPECT_EQ(platform::sockets_calls().cleanups, base.cleanups + 2);
}

TEST(init_network, callers_on_many_threads_get_one_instance)
{
    const platform::sockets_call_counts base = platform::sockets_calls();
    constexpr int callers = 8;
    std::vector<std::shared_ptr<init_network>> held(callers);
    std::barrier start(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            held[size_t(i)] = init_network::acquire();
        });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& h : held) EXPECT_EQ(h, held.front());
    EXPECT_EQ(platform::sockets_calls().startups, base.startups + 1);
    held.clear();
    EXPECT_EQ(platform::sockets_calls().cleanups, base.cleanups + 1);
}
