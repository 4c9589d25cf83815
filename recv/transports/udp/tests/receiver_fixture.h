/*
 * Assembles each message in current without locking, then publishes it in end() under the mutex
 * that wait_for() and taken() also take.
 */
#pragma once
// A consumer that the decode thread fills and the test thread waits on.
#include "recv/transports/common/stream_consumer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zav_udp_test {

struct waiting_consumer : ZAV_multicast::receive::buffer_destination_t {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::uint8_t>> messages;
    // Not guarded in begin() and append(), so only the delivering thread may touch it.
    std::vector<std::uint8_t> current;

    bool begin(unsigned size) override
    {
        current.clear();
        current.reserve(size);
        return true;
    }
    std::uint64_t append(const void* data, std::uint64_t count) override
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        current.insert(current.end(), p, p + count);
        return count;
    }
    void end(bool complete) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An incomplete message is dropped and never counts towards wait_for().
        if (complete) messages.push_back(std::move(current));
        current.clear();
        changed.notify_all();
    }
    // True when at least n messages arrived within the time.
    bool wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
    {
        std::unique_lock<std::mutex> lock(mutex);
        // n is a total since construction, not a number of new arrivals: after two messages,
        // wait_for(2) returns at once.
        return changed.wait_for(lock, timeout, [&] { return messages.size() >= n; });
    }
    std::vector<std::vector<std::uint8_t>> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy and keeps the messages, so later totals still include them.
        return messages;
    }
};

}  // namespace zav_udp_test
