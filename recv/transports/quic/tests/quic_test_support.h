#pragma once
// What the QUIC receiver tests share: a consumer that records what reaches
// it, keys, bounded waits and the length prefix.
#include "recv/transports/quic/quic_receiver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zav_quic_test {

using ZAV_quic::stream_key;
using ZAV_quic::zivurav_type;

struct message {
    std::string bytes;
    bool complete;
};

class recording_consumer : public zivurav_type::buffer_destination_type {
public:
    bool begin(uint32_t size) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++begins;
        current_.clear();
        current_.reserve(size);
        return accept;
    }
    uint64_t append(const void* data, uint64_t count) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_.append(static_cast<const char*>(data), count);
        return count;
    }
    void end(bool complete) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({current_, complete});
        cv_.notify_all();
    }
    // Waits (bounded) for n messages and returns what has arrived.
    std::vector<message> wait_for(size_t n, int timeout_ms = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return messages_.size() >= n; });
        return messages_;
    }
    // Set and read by the test's thread while the worker thread calls in.
    std::atomic<bool> accept{true};
    std::atomic<int> begins{0};

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string current_;
    std::vector<message> messages_;
};

inline stream_key key_of(uint8_t seed)
{
    stream_key k;
    for (size_t i = 0; i < k.size(); ++i)
        k[i] = static_cast<uint8_t>(seed * 17 + i);
    return k;
}

template <class F>
bool wait_until(F f, int timeout_ms = 3000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!f()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::string le32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

}  // namespace zav_quic_test
