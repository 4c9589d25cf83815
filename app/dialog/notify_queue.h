#pragma once
// The dialog's queue of notifications from other threads: senders add and
// return at once, the dialog's thread takes them in order. Bounded by
// max_queued_notifications; a message past the bound is dropped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace zav_dialog {

struct notification {
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};

class notify_queue {
public:
    // Any thread. False when the queue was full (the message is dropped).
    // was_empty tells the caller whether the dialog thread needs waking.
    bool push(const notification& n, bool* was_empty = nullptr);
    // The dialog's thread: the oldest message, if any.
    bool pop(notification& n);
    // Waits until a message is queued or the deadline passes.
    void wait_until(std::chrono::steady_clock::time_point deadline);
    size_t dropped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<notification> queue_;
    size_t dropped_ = 0;
};

}  // namespace zav_dialog
