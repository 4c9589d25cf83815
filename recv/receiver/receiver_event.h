#pragma once
// A wait-able event, manual or auto reset, as the receiver's threads use it.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

class receiver_event {
public:
    explicit receiver_event(bool manual_reset) : manual_(manual_reset) {}

    void set()
    {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_all();
    }
    void reset()
    {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }
    // True when the event was set within the wait; an auto-reset event is
    // then clear again.
    bool wait_for(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, wait, [this] { return signalled_; })) return false;
        if (!manual_) signalled_ = false;
        return true;
    }
    bool is_set()
    {
        std::lock_guard lock(mutex_);
        return signalled_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
    bool manual_;
};

}  // namespace Zurudezave::ZAV::Zivurav
