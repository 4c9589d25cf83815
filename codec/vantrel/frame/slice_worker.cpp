#include "codec/vantrel/frame/slice_worker.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantrel {

namespace {

// How long a thread spins on a word before it sleeps: long enough to catch
// the second field of a frame or a frame that follows at once, short enough
// not to take a core from other work for long.
constexpr auto worker_spin = std::chrono::microseconds(50);
// The coding thread waits only for the last steps of the other threads.
constexpr auto caller_spin = std::chrono::microseconds(200);
// How long a thread without a slice waits for one to come free before it
// leaves the frame to the others: a few rows' time, so that a slow thread's
// slice moves on, but not for ever behind a holder whose core was taken.
constexpr auto slice_wait = std::chrono::milliseconds(2);
// How long a thread that gave up its slice for being slow leaves it to the
// others before it may take it back: about a step of a thread at full speed,
// which then takes it up.
constexpr auto behind_wait = std::chrono::microseconds(400);
// Frames that come at a steady pace (a stream's, or a field pair's every
// other picture) are expected when the last gap but one says: a worker sleeps
// until a margin before that and then spins for the frame until a margin
// after it, so that it is already awake when the frame comes. Waking a
// sleeping thread costs the coding thread a system call and the worker tens
// of microseconds more on a virtual machine, which at 1080p is a row's time
// of the frame's last slice. A frame that has not come by then is waited for
// asleep. The margin is twice the frames' mean distance from their due
// times, within these bounds: a worker spins at most twice the upper one a
// frame.
constexpr auto least_margin = std::chrono::microseconds(150);
constexpr auto most_margin = std::chrono::microseconds(1000);
// Gaps longer than this are not a pace.
constexpr auto longest_gap = std::chrono::milliseconds(200);

void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Sleeps while `word` holds `expected`; may return early.
void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected)
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

// The same until the steady clock reaches `deadline` at the latest.
void futex_wait_until(std::atomic<std::uint32_t>& word, std::uint32_t expected,
                      std::chrono::steady_clock::time_point deadline)
{
    // The steady clock is CLOCK_MONOTONIC, the bitset wait's clock.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec at{};
    at.tv_sec = time_t(ns / 1000000000);
    at.tv_nsec = long(ns % 1000000000);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected, &at, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

void futex_wake_all(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Spins until `done` holds or `limit` passes; true when it holds.
template <class Done>
bool spin_until(Done&& done, std::chrono::nanoseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    for (unsigned n = 1;; ++n) {
        if (done()) return true;
        cpu_relax();
        if (n % 32 == 0 && std::chrono::steady_clock::now() - start > limit) return done();
    }
}

}  // namespace

void slice_timeline::add(int thread, kind what, int slice)
{
    const std::size_t i = count.fetch_add(1, std::memory_order_relaxed);
    if (i >= capacity) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    events[i] = {std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), std::int8_t(thread),
                 std::uint8_t(what), std::int8_t(slice)};
}

void slice_worker::set_owner(slice_team* team, int slice_index)
{
    team_ = team;
    slice_index_ = slice_index;
}

bool slice_worker::start(bool encoder, std::size_t buffer_bytes)
{
    if (started_) return true;
    encoder_ = encoder;
    if (encoder) {
        buffer_.reset(new (std::nothrow) std::uint8_t[buffer_bytes]);
        if (!buffer_) return false;
        buffer_bytes_ = buffer_bytes;
    }
    if (slice_index_ != 0) {
        stop_.store(false);
        first_generation_ = team_->generation();
        pthread_attr_t attr;
        bool created = pthread_attr_init(&attr) == 0;
        if (created) {
            pthread_attr_setstacksize(&attr, stack_bytes);
            created = pthread_create(&thread_, &attr, &slice_worker::thread_main, this) == 0;
            pthread_attr_destroy(&attr);
        }
        if (!created) {
            buffer_.reset();
            buffer_bytes_ = 0;
            return false;
        }
        has_thread_ = true;
    }
    started_ = true;
    return true;
}

void slice_worker::stop()
{
    if (!started_) return;
    if (has_thread_) {
        // A job always completes, so the join ends; the record outlives the thread.
        stop_.store(true);
        team_->wake_all();
        pthread_join(thread_, nullptr);
        has_thread_ = false;
    }
    started_ = false;
    buffer_.reset();
    buffer_bytes_ = 0;
    output = {};
}

void* slice_worker::thread_main(void* self)
{
    auto& w = *static_cast<slice_worker*>(self);
    std::uint32_t seen = w.first_generation_;
    for (;;) {
        seen = w.team_->wait_for_frame(seen, w.stop_);
        if (w.stop_.load()) return nullptr;
        w.team_->note(w.slice_index_, slice_timeline::woke);
        w.team_->take_part(seen, w.slice_index_);
    }
}

std::optional<std::chrono::steady_clock::time_point> next_frame_due(const frame_starts& starts)
{
    using namespace std::chrono;
    if (starts.oldest.count() == 0 || starts.middle <= starts.oldest || starts.latest <= starts.middle) return {};
    const nanoseconds gap = starts.middle - starts.oldest;
    if (gap > longest_gap || starts.latest - starts.middle > longest_gap) return {};
    return steady_clock::time_point(starts.latest + gap);
}

std::uint32_t slice_team::wait_for_frame(std::uint32_t seen, const std::atomic<bool>& stop)
{
    using clock = std::chrono::steady_clock;
    const auto changed = [&] {
        return generation_.load(std::memory_order_acquire) != seen || stop.load(std::memory_order_acquire);
    };
    if (spin_until(changed, worker_spin)) return generation_.load(std::memory_order_acquire);
    const auto margin = std::max<std::chrono::nanoseconds>(
        least_margin, std::chrono::nanoseconds(margin_ns_.load(std::memory_order_relaxed)));
    if (const auto due = next_frame_due(starts()); due && clock::now() < *due + margin) {
        sleep(seen, stop, *due - margin);
        if (spin_until(changed, *due + margin - clock::now())) return generation_.load(std::memory_order_acquire);
    }
    sleep(seen, stop, std::nullopt);
    return generation_.load(std::memory_order_acquire);
}

void slice_team::sleep(std::uint32_t seen, const std::atomic<bool>& stop,
                       std::optional<std::chrono::steady_clock::time_point> until)
{
    // The coding thread reads sleepers_ after bumping the generation and we
    // read the generation after counting ourselves (both sequentially
    // consistent), so either it wakes us or we see the new frame.
    sleepers_.fetch_add(1);
    while (generation_.load() == seen && !stop.load()) {
        if (!until) {
            futex_wait(generation_, seen);
        } else {
            if (std::chrono::steady_clock::now() >= *until) break;
            futex_wait_until(generation_, seen, *until);
        }
    }
    sleepers_.fetch_sub(1);
}

frame_starts slice_team::starts() const
{
    using std::chrono::nanoseconds;
    return {nanoseconds(start_ns_[0].load(std::memory_order_relaxed)),
            nanoseconds(start_ns_[1].load(std::memory_order_relaxed)),
            nanoseconds(start_ns_[2].load(std::memory_order_relaxed))};
}

void slice_team::wake_all()
{
    generation_.fetch_add(1);
    if (sleepers_.load() != 0) futex_wake_all(generation_);
}

void slice_team::run(slice_job& job, const std::array<std::int64_t, slices_per_picture>& work)
{
    note(0, slice_timeline::frame_start);
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (const auto due = next_frame_due(starts())) {
        // The mean distance from the due time, an eighth of each new one.
        const std::int64_t off =
            std::abs(now - std::chrono::duration_cast<std::chrono::nanoseconds>(due->time_since_epoch()).count());
        const std::int64_t most = std::chrono::nanoseconds(most_margin).count();
        distance_ns_ += (std::min(off, most) - distance_ns_) / 8;
        margin_ns_.store(std::min(2 * distance_ns_, most), std::memory_order_relaxed);
    }
    start_ns_[0].store(start_ns_[1].load(std::memory_order_relaxed), std::memory_order_relaxed);
    start_ns_[1].store(start_ns_[2].load(std::memory_order_relaxed), std::memory_order_relaxed);
    start_ns_[2].store(now, std::memory_order_relaxed);
    const std::uint32_t g = (generation_.load(std::memory_order_relaxed) + 1) & (UINT32_MAX >> 2);
    job_.store(&job, std::memory_order_relaxed);
    for (int i = 0; i < slices_per_picture; ++i) {
        slices_[i].left.store(work[i], std::memory_order_relaxed);
        slices_[i].pace.store(0, std::memory_order_relaxed);
    }
    finished_.store(0, std::memory_order_relaxed);
    // The job and the work above are published by each slice's release.
    for (int i = 0; i < slices_per_picture; ++i)
        slices_[i].state.store(word(g, free_slice), std::memory_order_release);
    generation_.store(g);
    if (sleepers_.load() != 0) futex_wake_all(generation_);

    take_part(g, 0);

    const auto all_done = [&] { return finished_.load(std::memory_order_acquire) == slices_per_picture; };
    if (!spin_until(all_done, caller_spin)) {
        caller_sleeps_.store(1);
        for (;;) {
            const std::uint32_t f = finished_.load();
            if (f == slices_per_picture) break;
            futex_wait(finished_, f);
        }
        caller_sleeps_.store(0);
    }
    // Acquired through the finishing slices' releases: every step's writes
    // are visible here.
    std::atomic_thread_fence(std::memory_order_acquire);
    note(0, slice_timeline::frame_end);
}

int slice_team::free_slice_to_take(std::uint32_t g, int home, int passed) const
{
    // The free slice with the most work left; the home slice on a tie, so
    // that with a core for every thread each keeps its own.
    int best = -1;
    std::int64_t most = 0;
    for (int n = 0; n < slices_per_picture; ++n) {
        const int i = (home + n) % slices_per_picture;
        if (i == passed || slices_[i].state.load(std::memory_order_relaxed) != word(g, free_slice)) continue;
        const std::int64_t left = slices_[i].left.load(std::memory_order_relaxed);
        if (best < 0 || left > most) {
            best = i;
            most = left;
        }
    }
    return best;
}

bool slice_team::slower_than_others(std::uint32_t g, int slice, std::int64_t pace) const
{
    // More than one and a half times the time a unit of work of the
    // fastest last step on the other slices now held.
    std::int64_t fastest = 0;
    for (int i = 0; i < slices_per_picture; ++i) {
        if (i == slice || slices_[i].state.load(std::memory_order_relaxed) != word(g, held_slice)) continue;
        const std::int64_t p = slices_[i].pace.load(std::memory_order_relaxed);
        if (p > 0 && (fastest == 0 || p < fastest)) fastest = p;
    }
    return fastest > 0 && 2 * pace > 3 * fastest;
}

void slice_team::take_part(std::uint32_t g, int home)
{
    int passed = -1;  // the slice this thread has just given up to another thread
    bool fell_behind = false;  // it gave the slice up for being slower than the others
    for (;;) {
        int best = free_slice_to_take(g, home, passed);
        if (best < 0) {
            // Every slice is finished or in other hands: wait for one to come
            // free. A thread that is slow (its core shared with other work)
            // then gives up its slice after the step it is in, instead of
            // holding up the frame to its end.
            waiting_.fetch_add(1, std::memory_order_relaxed);
            const auto start = std::chrono::steady_clock::now();
            for (unsigned n = 1;; ++n) {
                const bool over = finished_.load(std::memory_order_relaxed) == slices_per_picture ||
                                  generation_.load(std::memory_order_relaxed) != g;
                // The slice given up for being slow is left to a faster
                // thread for a while; one given to a waiting thread may be
                // taken back at once if it stays free.
                const bool leave =
                    fell_behind && std::chrono::steady_clock::now() - start < behind_wait;
                if (!over) best = free_slice_to_take(g, home, leave ? passed : -1);
                if (over || best >= 0) break;
                cpu_relax();
                if (n % 256 == 0) {
                    // A holder that lost its core may be queued behind us.
                    sched_yield();
                    if (std::chrono::steady_clock::now() - start > slice_wait) break;
                }
            }
            waiting_.fetch_sub(1, std::memory_order_relaxed);
            if (best < 0) {
                note(home, slice_timeline::left_frame);
                return;
            }
        }
        passed = -1;
        fell_behind = false;
        std::uint32_t expected = word(g, free_slice);
        if (!slices_[best].state.compare_exchange_strong(expected, word(g, held_slice), std::memory_order_acquire,
                                                         std::memory_order_relaxed))
            continue;
        // Holding a slice of frame g: the frame cannot end, so its job lives.
        slice_job& job = *job_.load(std::memory_order_relaxed);
        const std::int64_t before = slices_[best].left.load(std::memory_order_relaxed);
        const auto started = std::chrono::steady_clock::now();
        std::int64_t left;
        note(home, slice_timeline::step_start, best);
        try {
            left = job.step(best);
        } catch (...) {
            job.fault(best);
            left = 0;
        }
        note(home, slice_timeline::step_end, best);
        if (left <= 0) {
            finish_slice(g, best);
        } else {
            // A thread on a slow core (one shared with other work, or whose
            // host runs it at half speed) gives its slice up after each step:
            // the next thread to end a step takes it (the free slice with
            // the most work left) and leaves this one its own. So the slow
            // thread's share is spread over every slice instead of holding
            // one back, whose steps must follow one another.
            const std::int64_t nanoseconds =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                    .count();
            const std::int64_t pace = nanoseconds / std::max<std::int64_t>(1, before - left);
            fell_behind = slower_than_others(g, best, pace);
            slices_[best].pace.store(pace, std::memory_order_relaxed);
            slices_[best].left.store(left, std::memory_order_relaxed);
            slices_[best].state.store(word(g, free_slice), std::memory_order_release);
            // A thread waiting for work takes the slice's next step.
            if (fell_behind || waiting_.load(std::memory_order_relaxed) != 0) passed = best;
        }
    }
}

void slice_team::finish_slice(std::uint32_t g, int slice)
{
    slices_[slice].left.store(0, std::memory_order_relaxed);
    slices_[slice].state.store(word(g, finished_slice), std::memory_order_release);
    if (finished_.fetch_add(1) + 1 == slices_per_picture && caller_sleeps_.load() != 0) futex_wake_all(finished_);
}

}  // namespace vantrel
