/*
 * Passes records between threads through a deque guarded by one mutex, with a condition variable
 * to wake the consumer. push adds to the record and byte totals, pop takes the same amounts off,
 * and clear zeroes them; null end markers touch neither.
 */
#include "app/tester/frame_queue.h"

#include <utility>

namespace latency_app {

void clear_queue(std::deque<frame_record_ptr>& queue, std::mutex* mutex) {
    std::unique_lock<std::mutex> lock;
    if (mutex) lock = std::unique_lock<std::mutex>(*mutex);
    while (!queue.empty()) queue.pop_front();
}

frame_queue::frame_queue(frame_queue_limits limits) : limits_(limits) {}

frame_queue::~frame_queue() { clear(); }

bool frame_queue::push(frame_record_ptr record) {
    if (!record) return false;
    const size_t held = record->held_bytes();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Null end markers do not count against the bound.
        if (count_ >= limits_.max_records || held > limits_.max_bytes ||
            bytes_ > limits_.max_bytes - held)
            return false;
        // The test above compares held with the limit first, so its subtraction cannot wrap. With
        // a 256 MiB limit and 200 queued, a 100 MiB record is refused because 200 exceeds 156.
        bytes_ += held;
        ++count_;
        records_.push_back(std::move(record));
    }
    ready_.notify_all();
    return true;
}

void frame_queue::push_end() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(nullptr);
    }
    ready_.notify_all();
}

frame_record_ptr frame_queue::pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !records_.empty(); });
    frame_record_ptr record = std::move(records_.front());
    records_.pop_front();
    if (record) {
        // Measured again here, so a record's buffers must not change while it is queued, or the
        // total drifts.
        bytes_ -= record->held_bytes();
        --count_;
    }
    return record;
}

void frame_queue::clear() {
    std::deque<frame_record_ptr> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(records_);
        bytes_ = 0;
        count_ = 0;
    }
    // Freed outside the lock, front to back.
    clear_queue(taken, nullptr);
}

size_t frame_queue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
}

size_t frame_queue::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

}  // namespace latency_app
