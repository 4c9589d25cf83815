/*
 * A mutex guards both the deque and the drop count; push signals the condition variable that
 * wait_until sleeps on, and pop returns at once when nothing is queued.
 */
#include "app/dialog/notify_queue.h"

#include "app/dialog/control_table.h"

namespace zav_dialog {

bool notify_queue::push(const notification& n, bool* was_empty) {
    {
        std::lock_guard lock(mutex_);
        if (was_empty) *was_empty = queue_.empty();
        if (queue_.size() >= max_queued_notifications) {
            ++dropped_;
            return false;
        }
        queue_.push_back(n);
    }
    changed_.notify_one();
    return true;
}

bool notify_queue::pop(notification& n) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    n = queue_.front();
    queue_.pop_front();
    return true;
}

void notify_queue::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // A message queued before the wait ends it at once; it stays queued until pop takes it.
    changed_.wait_until(lock, deadline, [&] { return !queue_.empty(); });
}

size_t notify_queue::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace zav_dialog
