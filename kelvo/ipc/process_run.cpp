#include "kelvo/ipc/process_run.h"

#include "platform/named/named_mapping.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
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

struct run_object {
    uint32_t process = 0;
    uint32_t nonce = 0;
    platform::named::mapping object;
    run_object() : process(current_process())
    {
        std::random_device r;
        nonce = r() | 1;
        object.open(run_name(process, nonce), 64, platform::named::open_mode::create_or_open);
    }
};

const run_object& the_run()
{
    // Kept for the whole run. A child made by fork shares its parent's open
    // object, which it must neither close (that would touch the parent's
    // hold) nor use: it makes its own.
    static std::mutex lock;
    static run_object* run = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!run || run->process != current_process()) run = new run_object();
    return *run;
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

}  // namespace Kelvo::Zuzuzerodured3::implementation
