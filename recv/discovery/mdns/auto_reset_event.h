#pragma once
// An auto-reset event: set wakes one wait (or the next one) and clears itself.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Zurudezave::ZAV::Zivurav {

class auto_reset_event {
public:
    void set()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    // True when the event was set within the wait (zero: just polls); the
    // event is then clear again.
    bool wait_for(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, wait, [this] { return signalled_; })) return false;
        signalled_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace Zurudezave::ZAV::Zivurav
