#pragma once
// The slice threads of a context. A frame's four slices are shared out
// between the coding thread and three worker threads: each slice is coded in
// steps (a macroblock row or a few), in order, and any thread that is free
// takes up the next step of whichever free slice has the most work left; a
// thread without a slice waits a little for one, and a holder then hands its
// slice on after each step; a thread whose last step ran far slower than the
// other holders' gives its slice up after it as well, for the next thread to
// end a step to take. So a worker that wakes late, or runs slowly on a core
// shared with other work, costs the frame its share of the work rather than
// a whole slice, and the coding thread works instead of only waiting.
//
// Waking is an atomic generation word: a worker that has just finished spins
// on it for a short while, then sleeps in a futex wait on it; the coding
// thread bumps it and calls the kernel only when a worker sleeps. When frames
// come at a steady pace, a worker sleeps only until a little before the next
// one is due and spins for it from then, so that neither the coding thread's
// wake-up call nor the worker's own wake-up delays the frame. The coding
// thread waits for the frame's end the same way.
#include "codec/vantrel/frame/slice_coders.h"
#include "codec/vantrel/frame/slice_layout.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantrel {

class slice_team;

// The steady clock's times (since its epoch) of the last three frames a team
// ran, oldest first; 0 before there were so many.
struct frame_starts {
    std::chrono::nanoseconds oldest{0}, middle{0}, latest{0};
};
// When the frame after them is due if frames keep the pace of the gap before
// the last (which takes a field pair's short and long gaps too); none when
// there is no such pace.
std::optional<std::chrono::steady_clock::time_point> next_frame_due(const frame_starts& starts);

// A record of what the threads of a team did during frames, for profiling
// the hand-over: each event is a thread's time (steady clock, nanoseconds)
// with what happened. A team given one fills it until it is full.
struct slice_timeline {
    enum kind : std::uint8_t { frame_start, woke, step_start, step_end, left_frame, frame_end };
    struct event {
        std::int64_t ns;
        std::int8_t thread;  // the record's index: 0 the coding thread
        std::uint8_t what;
        std::int8_t slice;  // the slice of a step; -1 otherwise
    };
    static constexpr std::size_t capacity = 4096;
    std::array<event, capacity> events{};
    std::atomic<std::size_t> count{0};

    void add(int thread, kind what, int slice);
};


// The work of one frame: four slices, each coded by a series of steps.
class slice_job {
public:
    // Codes the next step of `slice`; returns the work the slice has left
    // (any unit, compared between slices), 0 when it is finished, whether it
    // succeeded or failed. Called for one slice by one thread at a time, the
    // steps of a slice in order. A throw fails the slice.
    virtual std::int64_t step(int slice) = 0;
    // Records that a step of `slice` threw.
    virtual void fault(int slice) = 0;

protected:
    ~slice_job() = default;
};

// One of a context's four slice records. Record 0 belongs to the coding
// thread, which codes a slice itself: it gets the encoder's buffer but no
// thread. Records 1..3 run a worker thread of the context's team.
class slice_worker {
public:
    // The thread's stack: the coding kernels keep blocks and tables on it.
    static constexpr std::size_t stack_bytes = 512 * 1024;

    slice_worker() = default;
    slice_worker(const slice_worker&) = delete;
    slice_worker& operator=(const slice_worker&) = delete;
    ~slice_worker() { stop(); }

    void set_owner(slice_team* team, int slice_index);
    // Starts the thread once (not for record 0); an encoding record gets a
    // buffer of buffer_bytes. False when the thread or buffer cannot be had
    // (the context then codes on the calling thread).
    bool start(bool encoder, std::size_t buffer_bytes);
    // Ends the thread and waits for it; the records outlive it.
    void stop();
    bool started() const { return started_; }

    // Encoding: the slice's output over this record's own buffer, set by
    // the coding thread before the frame and filled by whichever thread
    // codes the slice.
    slice_output output{};
    std::uint8_t* buffer() const { return buffer_.get(); }
    std::size_t buffer_bytes() const { return buffer_bytes_; }
    int slice_index() const { return slice_index_; }
    bool is_encoder() const { return encoder_; }

private:
    static void* thread_main(void* self);

    slice_team* team_ = nullptr;
    int slice_index_ = 0;
    bool encoder_ = false;
    bool started_ = false;
    bool has_thread_ = false;
    pthread_t thread_{};
    std::uint32_t first_generation_ = 0;
    std::atomic<bool> stop_{false};
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t buffer_bytes_ = 0;
};

// The shared state through which the coding thread and the workers share
// out a frame.
class slice_team {
public:
    slice_team() = default;
    slice_team(const slice_team&) = delete;
    slice_team& operator=(const slice_team&) = delete;

    // Codes the frame's four slices on this thread and the started workers;
    // returns when every slice is finished. `work` is each slice's work
    // before its first step, at least 1: every slice takes a step.
    void run(slice_job& job, const std::array<std::int64_t, slices_per_picture>& work);

    // For the workers.
    std::uint32_t generation() const { return generation_.load(std::memory_order_acquire); }
    // Waits until the generation differs from `seen` or `stop` is set;
    // returns the new generation.
    std::uint32_t wait_for_frame(std::uint32_t seen, const std::atomic<bool>& stop);
    // Takes steps of frame `generation` until every slice is finished or
    // none has come free for a while.
    void take_part(std::uint32_t generation, int home);
    // Wakes every worker, without work, so that one told to stop sees it.
    void wake_all();
    // When the last three frames started.
    frame_starts starts() const;
    // Records the frames that follow into `t` (null stops); set while no frame runs.
    void set_timeline(slice_timeline* t) { timeline_.store(t, std::memory_order_relaxed); }
    void note(int thread, slice_timeline::kind what, int slice = -1)
    {
        if (slice_timeline* t = timeline_.load(std::memory_order_relaxed)) t->add(thread, what, slice);
    }

private:
    // Sleeps in a futex wait while the generation is `seen` and `stop` is
    // not set, until `until` when there is one.
    void sleep(std::uint32_t seen, const std::atomic<bool>& stop,
               std::optional<std::chrono::steady_clock::time_point> until);

    // A slice's state word: the frame's generation times 4 plus free, held
    // or finished. The generation keeps a worker still busy with an old
    // frame from taking a slice of the next one.
    static constexpr std::uint32_t free_slice = 0, held_slice = 1, finished_slice = 2;
    static std::uint32_t word(std::uint32_t generation, std::uint32_t state) { return generation << 2 | state; }

    struct alignas(64) slice_state {
        std::atomic<std::uint32_t> state{0};
        std::atomic<std::int64_t> left{0};
        std::atomic<std::int64_t> pace{0};  // nanoseconds a unit of work of its last step; 0 before it
    };
    void finish_slice(std::uint32_t generation, int slice);
    // Whether a step at `pace` (nanoseconds a unit of work) on `slice` was
    // much slower than the last steps of the other held slices of frame
    // `generation`.
    bool slower_than_others(std::uint32_t generation, int slice, std::int64_t pace) const;
    // The free slice of frame `generation` to take next, not `passed`; -1 for none.
    int free_slice_to_take(std::uint32_t generation, int home, int passed) const;

    std::array<slice_state, slices_per_picture> slices_{};
    alignas(64) std::atomic<slice_job*> job_{nullptr};
    std::atomic<std::uint32_t> finished_{0};  // slices finished this frame; the coding thread waits on it
    std::atomic<std::uint32_t> caller_sleeps_{0};
    std::atomic<std::uint32_t> waiting_{0};  // threads waiting for a slice to come free
    alignas(64) std::atomic<std::uint32_t> generation_{0};  // the workers wait on it
    std::atomic<std::uint32_t> sleepers_{0};
    // Written once a frame by the coding thread, apart from the words above.
    alignas(64) std::array<std::atomic<std::int64_t>, 3> start_ns_{};  // frame_starts, oldest first
    std::int64_t distance_ns_ = 0;  // the frames' mean distance from their due times; the coding thread's
    std::atomic<std::int64_t> margin_ns_{0};  // how long before and after a due time the workers spin
    std::atomic<slice_timeline*> timeline_{nullptr};
};

}  // namespace vantrel
