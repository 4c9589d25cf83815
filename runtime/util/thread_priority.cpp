#include "runtime/util/thread_priority.h"

namespace Zurudezave::ZAV::Zivurav {

platform::thread_priority thread_priority_for_level(int level)
{
    using platform::thread_priority;
    if (level <= -75) return thread_priority::idle;
    if (level <= -50) return thread_priority::lowest;
    if (level <= -25) return thread_priority::below_normal;
    if (level < 25) return thread_priority::normal;
    if (level < 50) return thread_priority::above_normal;
    if (level < 75) return thread_priority::highest;
    return thread_priority::time_critical;
}

void set_thread_priority_level(int level)
{
    (void)platform::set_current_thread_priority(thread_priority_for_level(level));
}

}  // namespace Zurudezave::ZAV::Zivurav
