#include "codec/vantrel/frame/parallel_switch.h"

#include <semaphore.h>

#include <string>

namespace vantrel {

bool switch_is_on(const char* name)
{
    // Named semaphores need a leading slash; the name itself is the switch's.
    const std::string path = std::string("/") + name;
    sem_t* s = sem_open(path.c_str(), 0);
    if (s == SEM_FAILED) return false;
    sem_close(s);
    return true;
}

}  // namespace vantrel
