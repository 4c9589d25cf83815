#include "platform/thread/thread_priority.h"

#include "platform/thread/thread_name.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace platform {

thread_schedule schedule_for(thread_priority priority)
{
    switch (priority) {
    case thread_priority::idle: return {SCHED_IDLE, 0, 19};
    case thread_priority::lowest: return {SCHED_OTHER, 0, 10};
    case thread_priority::below_normal: return {SCHED_OTHER, 0, 5};
    case thread_priority::normal: return {SCHED_OTHER, 0, 0};
    case thread_priority::above_normal: return {SCHED_OTHER, 0, -5};
    case thread_priority::highest: return {SCHED_OTHER, 0, -10};
    // A real-time thread must not starve the rest of the system, so it gets a
    // low real-time priority; without the right to it, the strongest nice.
    case thread_priority::time_critical: return {SCHED_FIFO, 1, -20};
    }
    return {SCHED_OTHER, 0, 0};
}

bool set_current_thread_priority(thread_priority priority)
{
    const thread_schedule s = schedule_for(priority);
    sched_param param{};
    param.sched_priority = s.fifo_priority;
    bool policy_set = pthread_setschedparam(pthread_self(), s.policy, &param) == 0;
    if (!policy_set && s.policy != SCHED_OTHER) {
        // The stronger policy was refused: go back to the ordinary one so that
        // the nice value below decides.
        sched_param plain{};
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &plain);
    }
    // On this kernel a nice value belongs to the single thread named by its id.
    const bool nice_set =
        setpriority(PRIO_PROCESS, static_cast<id_t>(current_thread_id()), s.nice) == 0;
    return policy_set && nice_set;
}

}  // namespace platform
