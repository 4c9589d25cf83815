/*
 * Passes buffer pointers through a ring in which each entry's position number tells whose turn it
 * is, and counts them in a semaphore that enters the system only to sleep or to wake a sleeper. A
 * producer claims an entry by moving producer_, writes the pointer and then publishes it through
 * the position; pop does the same from the other side. The queue and the semaphore do not know
 * each other, so the caller has to signal what it has pushed.
 */
#include "recv/transports/udp/datagram_queue.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace ZAV_multicast::receive {

// Position i marks entry i as free for push number i.
datagram_queue::datagram_queue() : entries_(new entry[capacity])
{
    for (std::uint32_t i = 0; i < capacity; ++i) entries_[i].position.store(i, std::memory_order_relaxed);
}

// Entry 5 starts at position 5, becomes 6 when push 5 has filled it and 1029 when pop has emptied
// it, ready for push 1029. A position behind p means the entry still holds the previous round's
// buffer, so the queue is full; one ahead means another producer took p. The signed difference
// keeps this right when the counters wrap.
bool datagram_queue::push(std::uint8_t* buffer)
{
    std::uint32_t p = producer_.load(std::memory_order_relaxed);
    for (;;) {
        entry& e = entries_[p % capacity];
        const std::uint32_t position = e.position.load(std::memory_order_acquire);
        const auto d = static_cast<std::int32_t>(position - p);
        if (d == 0) {
            if (producer_.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
                e.buffer = buffer;
                // Release after the pointer is written: a consumer that sees the new position also
                // sees the buffer.
                e.position.store(p + 1, std::memory_order_release);
                return true;
            }
        } else if (d < 0) {
            return false;
        } else {
            p = producer_.load(std::memory_order_relaxed);
        }
    }
}

unsigned datagram_queue::push_batch(std::uint8_t* const* buffers, unsigned count)
{
    std::uint32_t p = producer_.load(std::memory_order_relaxed);
    for (;;) {
        // With p read as 10 and the consumer already at 12, the difference is -2, which shows that
        // p is old.
        const std::uint32_t used = p - consumer_.load(std::memory_order_acquire);
        if (static_cast<std::int32_t>(used) < 0) {
            p = producer_.load(std::memory_order_relaxed);  // p is stale
            continue;
        }
        unsigned k = used >= capacity ? 0 : std::min<std::uint32_t>(count, capacity - used);
        // The consumer frees entries in order, so the run from p is free up to
        // its last entry when that one is; the consumer's counter moves a
        // moment before it frees the entry.
        while (k > 0 && entries_[(p + k - 1) % capacity].position.load(std::memory_order_acquire) != p + k - 1) --k;
        if (k == 0) {
            // No room is final only if producer_ has not moved; otherwise p was stale and the
            // count is worked out again.
            const std::uint32_t again = producer_.load(std::memory_order_relaxed);
            if (again == p) return 0;
            p = again;
            continue;
        }
        // One exchange claims all k entries, then each is published on its own, so the consumer
        // can take the first before the last is written. A failed exchange reloads p and starts
        // over.
        if (producer_.compare_exchange_weak(p, p + k, std::memory_order_relaxed)) {
            for (unsigned i = 0; i < k; ++i) {
                entry& e = entries_[(p + i) % capacity];
                e.buffer = buffers[i];
                e.position.store(p + i + 1, std::memory_order_release);
            }
            return k;
        }
    }
}

bool datagram_queue::pop(std::uint8_t*& buffer)
{
    std::uint32_t c = consumer_.load(std::memory_order_relaxed);
    for (;;) {
        entry& e = entries_[c % capacity];
        const std::uint32_t position = e.position.load(std::memory_order_acquire);
        // Zero means filled. Negative means empty, or claimed by a producer that has not published
        // yet.
        const auto d = static_cast<std::int32_t>(position - (c + 1));
        if (d == 0) {
            if (consumer_.compare_exchange_weak(c, c + 1, std::memory_order_relaxed)) {
                buffer = e.buffer;
                // Frees the entry for the push one full round later.
                e.position.store(c + capacity, std::memory_order_release);
                return true;
            }
        } else if (d < 0) {
            return false;
        } else {
            c = consumer_.load(std::memory_order_relaxed);
        }
    }
}

namespace {
void acquire(sem_t& s)
{
    while (::sem_wait(&s) != 0 && errno == EINTR) {
    }
}
}  // namespace

datagram_semaphore::datagram_semaphore() { ::sem_init(&system_, 0, 0); }
datagram_semaphore::~datagram_semaphore() { ::sem_destroy(&system_); }

// With a waiter at -1, signal(5) leaves 4 and posts once; the next four waits then return without
// a system call.
void datagram_semaphore::signal(std::int32_t n)
{
    // Only one thread waits, so a negative count is -1 and one release
    // wakes it; the rest of n stays counted for its next waits.
    if (n > 0 && count_.fetch_add(n, std::memory_order_acq_rel) < 0) ::sem_post(&system_);
}

bool datagram_semaphore::try_wait()
{
    std::int32_t c = count_.load(std::memory_order_acquire);
    while (c > 0) {
        if (count_.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void datagram_semaphore::wait()
{
    std::int32_t c = count_.load(std::memory_order_acquire);
    while (c > 0) {
        if (count_.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) return;
    }
    // A previous count of 0 becomes -1, which tells signal to post. A positive one means a signal
    // arrived after the loop, so there is no need to sleep.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) <= 0) acquire(system_);
}

bool datagram_semaphore::wait_for(std::chrono::milliseconds timeout)
{
    std::int32_t c = count_.load(std::memory_order_acquire);
    while (c > 0) {
        if (count_.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) return true;
    }
    if (count_.fetch_sub(1, std::memory_order_acq_rel) > 0) return true;
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    until.tv_sec += static_cast<time_t>(ns / 1000000000);
    until.tv_nsec += static_cast<long>(ns % 1000000000);
    // 700,000,000 ns plus 500,000,000 ns is over a second; the nanoseconds must stay below
    // 1,000,000,000 or the wait is refused as invalid.
    if (until.tv_nsec >= 1000000000) {
        ++until.tv_sec;
        until.tv_nsec -= 1000000000;
    }
    // The end time is absolute, so a retry after an interruption does not lengthen the wait.
    for (;;) {
        if (::sem_clockwait(&system_, CLOCK_MONOTONIC, &until) == 0) return true;
        if (errno != EINTR) break;
    }
    // Take the wait back, unless a signal already counted it: that signal
    // releases the system semaphore, so the acquire below returns at once.
    c = count_.load(std::memory_order_acquire);
    while (c < 0) {
        if (count_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) return false;
    }
    acquire(system_);
    return true;
}

}  // namespace ZAV_multicast::receive
