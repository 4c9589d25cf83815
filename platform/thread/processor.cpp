#include "platform/thread/processor.h"

#include <sched.h>

namespace platform {

int current_processor() { return ::sched_getcpu(); }

bool move_off_processor(int processor)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (processor < 0 || processor >= CPU_SETSIZE || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    if (!CPU_ISSET(processor, &allowed)) return false;
    cpu_set_t elsewhere = allowed;
    CPU_CLR(processor, &elsewhere);
    if (CPU_COUNT(&elsewhere) == 0) return false;
    // Leaving the processor out moves the thread at once; putting it back
    // leaves the thread where it went.
    const bool moved = ::sched_setaffinity(0, sizeof elsewhere, &elsewhere) == 0;
    (void)::sched_setaffinity(0, sizeof allowed, &allowed);
    return moved;
}

}  // namespace platform
