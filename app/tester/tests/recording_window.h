#pragma once
// A dialog window for tests: keeps every notification it is sent, from any
// thread, and lets a test wait for a number of them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/tester/notify.h"

namespace latency_app::testing {

struct notification {
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};

class recording_window : public notify_window {
public:
    void send_notify(uint32_t message, uint64_t wparam, int64_t lparam) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sent_.push_back({message, wparam, lparam});
        }
        changed_.notify_all();
    }

    std::vector<notification> sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

    // True when at least n notifications arrived within the timeout.
    bool wait_for(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return sent_.size() >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<notification> sent_;
};

}  // namespace latency_app::testing
