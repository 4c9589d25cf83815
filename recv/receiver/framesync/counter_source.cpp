/*
 * Supplies the real clock: each call of the returned function reads qpc_now again.
 */
#include "recv/receiver/framesync/counter_source.h"

#include "runtime/time/time_base.h"

namespace Zurudezave::ZAV::Zivurav::framesync {

counter_source system_counter()
{
    return [] { return qpc_now(); };
}

}  // namespace Zurudezave::ZAV::Zivurav::framesync
