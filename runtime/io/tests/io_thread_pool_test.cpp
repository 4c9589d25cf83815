#include "runtime/io/io_thread_pool.h"

#include "runtime/log/log.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Zurudezave::ZAV::Zivurav;
using namespace std::chrono_literals;

namespace {

struct worker_seen {
    pid_t tid = 0;
    std::string name;
};

worker_seen this_worker()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return {gettid(), name};
}

struct captured_log {
    std::mutex lock;
    std::vector<std::string> lines;
    captured_log()
    {
        set_log_sink([this](const char* line) {
            std::lock_guard guard(lock);
            lines.emplace_back(line);
        });
    }
    ~captured_log() { set_log_sink({}); }
    std::vector<std::string> snapshot()
    {
        std::lock_guard guard(lock);
        return lines;
    }
};

}  // namespace

TEST(io_thread_pool, one_worker_runs_handlers_in_order_on_a_thread_named_zav_io)
{
    captured_log log;
    std::vector<int> order;
    std::vector<worker_seen> seen;
    std::promise<void> done;
    {
        io_thread_pool pool(1);
        for (int i = 0; i < 20; ++i) {
            asio::post(pool.context(), [&, i] {
                order.push_back(i);
                seen.push_back(this_worker());
            });
        }
        asio::post(pool.context(), [&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    }
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[size_t(i)], i);
    for (const worker_seen& w : seen) {
        EXPECT_EQ(w.tid, seen.front().tid);
        EXPECT_EQ(w.name, "zav:io");
    }
    EXPECT_NE(seen.front().tid, gettid());
    const std::string announced = "[THREAD] ID=" + std::to_string(seen.front().tid) + " Name=zav:io\n";
    const auto lines = log.snapshot();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), announced), 1) << "log lines: " << lines.size();
}

TEST(io_thread_pool, two_workers_run_handlers_at_the_same_time)
{
    io_thread_pool pool(2);
    std::mutex lock;
    std::condition_variable both_in;
    int inside = 0;
    std::vector<worker_seen> seen;
    bool met = true;
    std::promise<void> a, b;
    auto meet = [&](std::promise<void>& done) {
        std::unique_lock guard(lock);
        seen.push_back(this_worker());
        ++inside;
        both_in.notify_all();
        // Only a second worker can let this handler go on.
        if (!both_in.wait_for(guard, 10s, [&] { return inside == 2; })) met = false;
        guard.unlock();
        done.set_value();
    };
    asio::post(pool.context(), [&] { meet(a); });
    asio::post(pool.context(), [&] { meet(b); });
    ASSERT_EQ(a.get_future().wait_for(20s), std::future_status::ready);
    ASSERT_EQ(b.get_future().wait_for(20s), std::future_status::ready);
    pool.stop();
    EXPECT_TRUE(met);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].tid, seen[1].tid);
    EXPECT_EQ(seen[0].name, "zav:io");
    EXPECT_EQ(seen[1].name, "zav:io");
}

// Workers run at the level their owner asks for (nice -10 for "highest"),
// by default at normal priority; the process itself is left as it was.
TEST(io_thread_pool, workers_run_at_the_owners_priority_level)
{
    if (geteuid() != 0) GTEST_SKIP() << "raising a thread's priority needs the right to";
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    for (const auto& [level, nice] : {std::pair{0, 0}, std::pair{50, -10}}) {
        io_thread_pool pool(1, level);
        std::promise<int> seen;
        asio::post(pool.context(), [&] { seen.set_value(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))); });
        auto result = seen.get_future();
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(result.get(), nice) << "level " << level;
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
}

TEST(io_thread_pool, stop_is_idempotent_and_joins_after_a_handler_stopped_the_context)
{
    {
        io_thread_pool pool(2);
        pool.stop();
        EXPECT_TRUE(pool.context().stopped());
        pool.stop();
    }
    {
        // The context is already stopped when the owner stops the pool; the
        // workers must still be joined, or the pool's end would be fatal.
        io_thread_pool pool(2);
        std::promise<void> stopped;
        asio::post(pool.context(), [&] {
            pool.context().stop();
            stopped.set_value();
        });
        ASSERT_EQ(stopped.get_future().wait_for(10s), std::future_status::ready);
        pool.stop();
        pool.stop();
    }
}

TEST(io_thread_pool, a_handler_that_throws_leaves_the_worker_running)
{
    captured_log log;
    io_thread_pool pool(1);
    std::promise<pid_t> after;
    pid_t thrower = 0;
    asio::post(pool.context(), [&] {
        thrower = gettid();
        throw std::runtime_error("handler failed");
    });
    asio::post(pool.context(), [&] { after.set_value(gettid()); });
    auto next = after.get_future();
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(next.get(), thrower);
    pool.stop();
    const auto lines = log.snapshot();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("[IO] zav:io worker: handler failed\n")), 1);
}
