#pragma once
// Thread priorities: the seven priority classes that callers choose from,
// carried out with the scheduler's nice values and policies.

namespace platform {

enum class thread_priority { idle, lowest, below_normal, normal, above_normal, highest, time_critical };

// How a priority class is carried out on this kernel.
struct thread_schedule {
    int policy;        // SCHED_OTHER, SCHED_IDLE or SCHED_FIFO
    int fifo_priority;  // SCHED_FIFO only
    int nice;          // the nice value; also the fallback when the policy is refused
};

thread_schedule schedule_for(thread_priority priority);

// Applies the class to the calling thread. A refused policy falls back to the
// nice value alone; a refused nice value leaves the thread as it was.
// Returns true when the whole schedule took effect. Never fatal.
bool set_current_thread_priority(thread_priority priority);

}  // namespace platform
