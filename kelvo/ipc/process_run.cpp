#include "kelvo/ipc/process_run.h"

#include "platform/named/named_mapping.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

std::string run_name(uint32_t process, uint32_t nonce)
{
    char text[48];
    std::snprintf(text, sizeof text, "TXKC4_run_%08X_%08X", process, nonce);
    return text;
}

// This process's id, put right in a child after fork.
std::atomic<uint32_t> g_process{0};

uint32_t current_process()
{
    static const bool registered = [] {
        g_process = uint32_t(::getpid());
        return pthread_atfork(nullptr, nullptr, [] { g_process = uint32_t(::getpid()); }) == 0;
    }();
    (void)registered;
    return g_process.load(std::memory_order_relaxed);
}

// Holds at or above 0 while the run lasts; ended_holds once it has ended.
constexpr int64_t ended_holds = INT64_MIN / 2;

struct run_object {
    uint32_t process = 0;
    uint32_t nonce = 0;
    platform::named::mapping object;
    std::atomic<int64_t> holds{0};
    std::atomic<bool> ending{false};
    run_object() : process(current_process())
    {
        std::random_device r;
        nonce = r() | 1;
        object.open(run_name(process, nonce), 64, platform::named::open_mode::create_or_open);
    }
};

std::mutex g_lock;
run_object* g_run = nullptr;

// Kept for the whole run. A child made by fork shares its parent's open
// object, which it must neither close (that would touch the parent's hold)
// nor use: it makes its own.
run_object& the_run()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_run || g_run->process != current_process()) g_run = new run_object();
    return *g_run;
}

void end_if_free(run_object& run)
{
    int64_t free = 0;
    if (!run.ending.load() || !run.holds.compare_exchange_strong(free, ended_holds)) return;
    std::lock_guard<std::mutex> guard(g_lock);
    run.object.close();
}

}  // namespace

uint32_t run_process()
{
    return current_process();
}

uint32_t run_nonce()
{
    return the_run().nonce;
}

bool run_alive(uint32_t process, uint32_t nonce)
{
    const run_object& self = the_run();
    if (process == self.process && nonce == self.nonce) return true;
    return platform::named::object_exists(run_name(process, nonce));
}

bool hold_run()
{
    run_object& run = the_run();
    int64_t n = run.holds.load();
    do {
        if (n < 0) return false;
    } while (!run.holds.compare_exchange_weak(n, n + 1));
    return true;
}

void let_go_run()
{
    run_object& run = the_run();
    if (run.holds.fetch_sub(1) == 1) end_if_free(run);
}

void end_run_when_free()
{
    {
        // A run nobody asked for is not made just to end it.
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_run || g_run->process != current_process()) return;
    }
    run_object& run = the_run();
    run.ending = true;
    end_if_free(run);
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
