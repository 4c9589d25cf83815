#pragma once
// A wait-able event, manual or auto reset, as the receiver's threads use it.
//
// Waking a thread that sleeps costs tens of microseconds on a virtual
// machine whose idle processors halt, and a frame handed from the thread
// that read it to the thread that delivers it pays that after its last byte.
// A producer that knows it will set the event shortly (a large message is
// arriving) says so with expect(): a sleeping waiter wakes now, while the
// bytes still come in, and then spins for the set instead of sleeping again,
// for at most the time the producer named. set() makes a system call only
// when a waiter sleeps.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <immintrin.h>

namespace Zurudezave::ZAV::Zivurav {

class receiver_event {
public:
    using clock = std::chrono::steady_clock;

    explicit receiver_event(bool manual_reset) : manual_(manual_reset) {}

    void set()
    {
        signalled_.store(true, std::memory_order_seq_cst);
        wake_sleepers();
    }
    void reset() { signalled_.store(false, std::memory_order_seq_cst); }
    // A set() is due within `within`: a waiter spins for it until then
    // rather than sleep. Any thread.
    void expect(std::chrono::microseconds within)
    {
        const int64_t until = (clock::now() + within).time_since_epoch().count();
        int64_t was = expected_until_.load(std::memory_order_relaxed);
        while (was < until && !expected_until_.compare_exchange_weak(was, until, std::memory_order_seq_cst)) {
        }
        wake_sleepers();
    }
    // The set that was expected has come: a waiter sleeps again as soon as
    // it finds nothing to do instead of waiting awake for the rest of the time.
    void expected_done() { expected_until_.store(0, std::memory_order_seq_cst); }
    // True when the event was set within the wait; an auto-reset event is
    // then clear again.
    bool wait_for(std::chrono::milliseconds wait)
    {
        return wait_for(wait, [] {});
    }
    // The same; while it waits awake, it calls spin_work() between tests.
    template <class Work>
    bool wait_for(std::chrono::milliseconds wait, Work&& spin_work)
    {
        const clock::time_point end = clock::now() + wait;
        for (;;) {
            if (take()) return true;
            const clock::time_point now = clock::now();
            if (now >= end) return false;
            if (now.time_since_epoch().count() < expected_until_.load(std::memory_order_seq_cst)) {
                spin_work();
                _mm_pause();
                continue;
            }
            std::unique_lock lock(mutex_);
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            cv_.wait_until(lock, end, [this] {
                return signalled_.load(std::memory_order_seq_cst) ||
                       clock::now().time_since_epoch().count() < expected_until_.load(std::memory_order_seq_cst);
            });
            sleepers_.fetch_sub(1, std::memory_order_seq_cst);
        }
    }
    bool is_set() const { return signalled_.load(std::memory_order_seq_cst); }

private:
    bool take()
    {
        if (manual_) return signalled_.load(std::memory_order_seq_cst);
        return signalled_.load(std::memory_order_relaxed) && signalled_.exchange(false, std::memory_order_seq_cst);
    }
    // A waiter counts itself in under the mutex before it tests the event,
    // and the setter tests the count after it changed the event, so one of
    // them sees the other; the mutex orders the notification after the wait.
    void wake_sleepers()
    {
        if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
        { std::lock_guard lock(mutex_); }
        cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> signalled_{false};
    std::atomic<int> sleepers_{0};
    std::atomic<int64_t> expected_until_{0};
    const bool manual_;
};

}  // namespace Zurudezave::ZAV::Zivurav
