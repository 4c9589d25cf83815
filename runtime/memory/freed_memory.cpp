#include "runtime/memory/freed_memory.h"

#include <malloc.h>

namespace Zurudezave::ZAV::Plugins::Lib::memory {

void return_freed_memory()
{
    // Every arena, not only the top of the main one: the pages of free blocks
    // in the middle of a heap are released as well.
    (void)::malloc_trim(0);
}

}  // namespace Zurudezave::ZAV::Plugins::Lib::memory
