#pragma once
// A recursive mutex that knows which thread holds it and how often, so that
// an object can tell a call from inside its own callbacks.
#include <atomic>
#include <mutex>
#include <thread>

namespace tvx_quic::details {

class counted_mutex {
public:
    void lock()
    {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        ++depth_;
    }
    void unlock()
    {
        if (--depth_ == 0)
            owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    // How often the calling thread holds the mutex (0 when it does not).
    int held_by_this_thread() const
    {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id() ? depth_ : 0;
    }

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
};

}  // namespace tvx_quic::details
