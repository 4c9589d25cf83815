/*
 * Reads all times through one atomic function pointer, so that swapping the clock is free of data
 * races; relaxed order is enough because no other data is published with the pointer.
 */
#include "app/tester/monotonic_clock.h"

#include <atomic>
#include <ctime>

namespace latency_app {
namespace {

int64_t system_monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::atomic<monotonic_clock_source> clock_source{&system_monotonic_ns};

}  // namespace

int64_t monotonic_now_ns() { return clock_source.load(std::memory_order_relaxed)(); }

void set_monotonic_clock(monotonic_clock_source source) {
    clock_source.store(source ? source : &system_monotonic_ns, std::memory_order_relaxed);
}

}  // namespace latency_app
