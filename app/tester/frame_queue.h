#pragma once
// The hand-over between the latency test's threads: producers append at the
// back and wake the one consumer, which takes from the front. A null record
// tells the consumer to end.
//
// A queue holds at most a bounded number of records and of pixel bytes, so
// that a source sending faster than we decode cannot make us hold frames
// without end: a record that does not fit is refused and freed, and the
// frame is simply not measured.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "app/tester/frame_record.h"

namespace latency_app {

struct frame_queue_limits {
    size_t max_records;
    size_t max_bytes;
};

// Four seconds of a 60 fps stream is far more backlog than a latency
// measurement can use, and 256 MiB holds that many 1080p UYVY pictures
// (about 4 MiB each) or 16 of the largest 4K ones.
inline constexpr frame_queue_limits default_frame_queue_limits{240, size_t{256} << 20};

// Frees every record of the queue, front to back, under the mutex when one
// is given, and leaves the queue empty.
void clear_queue(std::deque<frame_record_ptr>& queue, std::mutex* mutex);

class frame_queue {
public:
    explicit frame_queue(frame_queue_limits limits = default_frame_queue_limits);
    frame_queue(const frame_queue&) = delete;
    frame_queue& operator=(const frame_queue&) = delete;
    ~frame_queue();

    // Appends a record and wakes the consumer; false when it would pass a
    // bound, and then the record is freed. A null record is refused here:
    // ending goes through push_end.
    bool push(frame_record_ptr record);

    // Appends the null record that ends the consumer; never refused.
    void push_end();

    // Waits while the queue is empty and takes the front record; null means end.
    frame_record_ptr pop();

    // Frees every record still queued.
    void clear();

    size_t size() const;
    size_t bytes() const;

private:
    const frame_queue_limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<frame_record_ptr> records_;
    size_t count_ = 0;  // records, end markers not counted
    size_t bytes_ = 0;
};

}  // namespace latency_app
