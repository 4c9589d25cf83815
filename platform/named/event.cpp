/*
 * Implements events on a 32-bit futex word in a shared mapping, so that threads and processes wait
 * on the same state. Setting stores 1 and wakes the sleepers; every waiter then loops over
 * try_take, which decides who gets the signal, and sleeps only while the word is 0. Wake-ups are
 * therefore mere hints, and system call results need no inspection. The same object carries robust
 * mutexes, reached through claim, and spare words for its users.
 */
#include "platform/named/event.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

namespace platform::named {

namespace {

// Layout of an event object.
constexpr size_t word_offset = 0;
constexpr size_t kind_offset = 4;  // 1 for manual reset
constexpr size_t claim_offset = 64;
constexpr size_t claim_stride = 64;
constexpr size_t user_offset = 192;
static_assert(sizeof(pthread_mutex_t) <= claim_stride);
// The regions meet exactly: the claims end at 64 + 2 * 64 = 192, where the user words start, and
// those end at 192 + 16 * 4 = 256, the object size. Growing one region means moving the next.
static_assert(claim_offset + event::claims * claim_stride <= user_offset);
static_assert(user_offset + event::user_words * 4 <= event::object_size);

struct event_setup {
    bool manual_reset;
    bool initially_set;
};

// Called by the mapping only for a fresh object, before open returns. The mapping's memory starts
// zeroed, so the user words need no set-up here.
void init_event(uint8_t* data, size_t, void* context)
{
    const auto* setup = static_cast<const event_setup*>(context);
    new (data + word_offset) std::atomic<uint32_t>(setup->initially_set ? 1 : 0);
    new (data + kind_offset) std::atomic<uint32_t>(setup->manual_reset ? 1 : 0);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Without the shared attribute the mutexes would be valid only inside the creating process;
    // the robust one makes a holder's death show up as EOWNERDEAD instead of a lock that is never
    // released.
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    for (int k = 0; k < event::claims; ++k)
        pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(data + claim_offset + k * claim_stride), &attr);
    pthread_mutexattr_destroy(&attr);
}

int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

timespec to_timespec(int64_t ns)
{
    // Splits into whole seconds and the rest, as tv_nsec must stay below one second: 1,500,000,000
    // becomes 1 s and 500,000,000 ns. Expects ns not to be negative.
    return timespec{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

// Remaining time to a deadline; false once it has passed.
bool remaining(int64_t deadline, timespec& out)
{
    const int64_t left = deadline - now_ns();
    if (left <= 0) return false;
    out = to_timespec(left);
    return true;
}

int64_t deadline_of(unsigned timeout_ms)
{
    // INT64_MAX stands for no deadline, and the wait loops test for it before they compare with
    // the clock. Widening to 64 bits before multiplying keeps long time-outs from overflowing.
    return timeout_ms == infinite ? INT64_MAX : now_ns() + int64_t(timeout_ms) * 1'000'000;
}

// Sleeps only if the word still equals expected, which the kernel checks atomically with queueing;
// a set that lands just before the call makes it return at once, so no signal is missed. The
// time-out is relative here.
void futex_wait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* relative)
{
    // Shared futexes: the word may be mapped by other processes.
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, relative, nullptr, 0);
}

void futex_wake_all(std::atomic<uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Waits until one of the words leaves 0, or the deadline.
void futex_wait_any(event* const* events, size_t count, int64_t deadline)
{
    futex_waitv waiters[wait_any_limit] = {};
    for (size_t i = 0; i < count; ++i) {
        waiters[i].val = 0;
        waiters[i].uaddr = reinterpret_cast<uintptr_t>(&events[i]->word());
        // Leaving out the private flag makes these shared futexes, matching the wake in
        // futex_wake_all.
        waiters[i].flags = FUTEX_32;
    }
    if (deadline == INT64_MAX) {
        ::syscall(SYS_futex_waitv, waiters, count, 0, nullptr, CLOCK_MONOTONIC);
    } else {
        // Unlike FUTEX_WAIT, this call takes an absolute time, so the deadline is passed
        // unchanged; it must be on the monotonic clock that now_ns reads.
        const timespec absolute = to_timespec(deadline);
        ::syscall(SYS_futex_waitv, waiters, count, 0, &absolute, CLOCK_MONOTONIC);
    }
}

}  // namespace

claim_result robust_claim::lock(unsigned timeout_ms)
{
    if (!m_) return claim_result::failed;
    int r;
    if (timeout_ms == infinite) {
        r = pthread_mutex_lock(m_);
    } else {
        // A bounded wait by trying: holders keep these claims for a few
        // instructions, and a try, unlike the timed lock, reports a dead
        // holder to the thread checker as well.
        const int64_t deadline = now_ns() + int64_t(timeout_ms) * 1'000'000;
        int64_t pause_ns = 20'000;
        for (int tries = 0;; ++tries) {
            r = pthread_mutex_trylock(m_);
            if (r != EBUSY) break;
            // Tested after the attempt, so a time-out of 0 still tries the lock once.
            if (now_ns() >= deadline) return claim_result::timed_out;
            if (tries < 64) {
                sched_yield();
            } else {
                const timespec pause = to_timespec(pause_ns);
                nanosleep(&pause, nullptr);
                // Doubles from 20 microseconds and stops growing at 1.28 ms, the first value past
                // the 1 ms test.
                if (pause_ns < 1'000'000) pause_ns *= 2;
            }
        }
    }
    if (r == 0) return claim_result::taken;
    if (r == EOWNERDEAD) {
        // Marked consistent at once: the caller's repair is idempotent, so a
        // repairer that dies in turn leaves the next one the same work.
        pthread_mutex_consistent(m_);
        // The mutex is held in this case too, so the caller must unlock it after the repair.
        return claim_result::taken_after_death;
    }
    return claim_result::failed;
}

void robust_claim::unlock()
{
    if (m_) pthread_mutex_unlock(m_);
}

bool event::open(const std::string& name, bool manual_reset, bool initially_set, open_mode mode, bool* existed)
{
    // May live on the stack because init_event reads it before open returns. When the object is
    // already in use it is ignored, and the existing kind and state stand.
    event_setup setup{manual_reset, initially_set};
    return object_.open(name, object_size, mode, existed, init_event, &setup);
}

bool event::open_unnamed(bool manual_reset, bool initially_set)
{
    event_setup setup{manual_reset, initially_set};
    return object_.open_unnamed(object_size, init_event, &setup);
}

// Does not check that the event is open; callers test valid() first.
std::atomic<uint32_t>& event::word() const
{
    return *reinterpret_cast<std::atomic<uint32_t>*>(object_.data() + word_offset);
}

bool event::manual_reset() const
{
    return valid() && reinterpret_cast<std::atomic<uint32_t>*>(object_.data() + kind_offset)->load() != 0;
}

robust_claim event::claim(int index) const
{
    // An empty claim answers lock with failed and ignores unlock, so a bad index or a closed event
    // needs no special handling by the caller.
    if (!valid() || index < 0 || index >= claims) return robust_claim();
    return robust_claim(reinterpret_cast<pthread_mutex_t*>(object_.data() + claim_offset + index * claim_stride));
}

std::atomic<uint32_t>* event::user_word(int index) const
{
    if (!valid() || index < 0 || index >= user_words) return nullptr;
    return reinterpret_cast<std::atomic<uint32_t>*>(object_.data() + user_offset + 4 * index);
}

void event::set()
{
    if (!valid()) return;
    word().store(1);
    // Wakes everyone, whatever the kind: all waiters of a manual-reset event may pass, while those
    // of an auto-reset event compete in try_take and the losers sleep again. The store must come
    // first, or a woken waiter could still read 0 and go back to sleep.
    futex_wake_all(word());
}

void event::reset()
{
    if (valid()) word().store(0);
}

bool event::try_take()
{
    if (!valid()) return false;
    if (manual_reset()) return word().load() != 0;
    uint32_t expected = 1;
    // Test and clear are one atomic step, so of several threads or processes racing for one signal
    // exactly one succeeds.
    return word().compare_exchange_strong(expected, 0);
}

bool event::wait(unsigned timeout_ms)
{
    if (!valid()) return false;
    const int64_t deadline = deadline_of(timeout_ms);
    for (;;) {
        // Tried before the deadline is looked at, so a time-out of 0 polls once and a signal that
        // arrives at the last moment still counts.
        if (try_take()) return true;
        timespec left;
        if (deadline == INT64_MAX) {
            futex_wait(word(), 0, nullptr);
        } else {
            if (!remaining(deadline, left)) return false;
            futex_wait(word(), 0, &left);
        }
    }
}

int wait_any(event* const* events, size_t count, unsigned timeout_ms)
{
    if (count == 0 || count > wait_any_limit) return -1;
    for (size_t i = 0; i < count; ++i)
        if (!events[i] || !events[i]->valid()) return -1;
    const int64_t deadline = deadline_of(timeout_ms);
    for (;;) {
        // The scan restarts at index 0 on each round, so when several events are set the lowest
        // index wins and the others keep their signals.
        for (size_t i = 0; i < count; ++i)
            if (events[i]->try_take()) return int(i);
        if (deadline != INT64_MAX && now_ns() >= deadline) return -1;
        futex_wait_any(events, count, deadline);
    }
}

bool wait_all(event* const* events, size_t count, unsigned timeout_ms)
{
    if (count == 0 || count > wait_all_limit) return false;
    for (size_t i = 0; i < count; ++i)
        if (!events[i] || !events[i]->valid()) return false;
    const int64_t deadline = deadline_of(timeout_ms);
    for (;;) {
        // Takes in order and stops at the first clear event. If the third of three is clear, taken
        // is 2 and the first two are handed back below; manual-reset ones are skipped there
        // because taking them changed nothing.
        size_t taken = 0;
        while (taken < count && events[taken]->try_take()) ++taken;
        if (taken == count) return true;
        // Not all at once: hand back what was taken, so nobody loses a signal.
        for (size_t i = 0; i < taken; ++i)
            if (!events[i]->manual_reset()) events[i]->set();
        if (deadline != INT64_MAX && now_ns() >= deadline) return false;
        // Only the clear events are slept on, since a word that is already set would end the wait
        // at once and turn the loop into a spin.
        event* waiting[wait_all_limit];
        size_t n = 0;
        for (size_t i = 0; i < count; ++i)
            if (events[i]->word().load() == 0) waiting[n++] = events[i];
        if (n == 0) {
            // All set but taken by someone else in between: try again.
            continue;
        }
        futex_wait_any(waiting, n, deadline);
    }
}

}  // namespace platform::named
