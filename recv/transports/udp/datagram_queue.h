#pragma once
// The hand-over from the io threads to the decode thread: a bounded
// lock-free queue of 1,024 buffer references (many producers, one consumer)
// and a counting semaphore that lets the decode thread sleep while it is
// empty. A null entry is the stop request: no received datagram is null.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include <semaphore.h>

namespace ZAV_multicast::receive {

class datagram_queue {
public:
    static constexpr std::uint32_t capacity = 1024;

    datagram_queue();
    datagram_queue(const datagram_queue&) = delete;
    datagram_queue& operator=(const datagram_queue&) = delete;

    // False when the queue is full; the caller keeps the buffer.
    bool push(std::uint8_t* buffer);
    // Queues the first buffers of `count` in order, as many as there is room
    // for, with one claim on the ring; returns how many.
    unsigned push_batch(std::uint8_t* const* buffers, unsigned count);
    // The consumer's side only. False when nothing is queued.
    bool pop(std::uint8_t*& buffer);
    // Entries free at this moment (a lower bound while only the caller pushes).
    std::uint32_t room() const
    {
        const std::uint32_t used = producer_.load(std::memory_order_acquire) - consumer_.load(std::memory_order_acquire);
        return used >= capacity ? 0 : capacity - used;
    }

private:
    struct entry {
        std::atomic<std::uint32_t> position;
        std::uint8_t* buffer = nullptr;
    };
    std::unique_ptr<entry[]> entries_;
    alignas(64) std::atomic<std::uint32_t> producer_{0};
    alignas(64) std::atomic<std::uint32_t> consumer_{0};
};

// An atomic count in front of a system semaphore: a signal with nobody
// waiting costs one atomic add.
class datagram_semaphore {
public:
    datagram_semaphore();
    ~datagram_semaphore();
    datagram_semaphore(const datagram_semaphore&) = delete;
    datagram_semaphore& operator=(const datagram_semaphore&) = delete;

    // Counts n queued buffers at once; the waiter is woken once at most.
    void signal(std::int32_t n = 1);
    // Only one thread waits. False when the time passed without a signal;
    // the wait is then taken back, and a signal that came meanwhile counts.
    bool wait_for(std::chrono::milliseconds timeout);
    // Takes one signal if one is counted, without waiting.
    bool try_wait();
    void wait();

private:
    std::atomic<std::int32_t> count_{0};
    // A POSIX semaphore (count 0, at most SEM_VALUE_MAX = 2147483647): the
    // standard library's timed wait on a 64-bit counter can sleep through a
    // release for milliseconds, long enough for the queue to overflow.
    sem_t system_;
};

}  // namespace ZAV_multicast::receive
