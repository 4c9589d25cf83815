#include "find/find_update_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Zurudezave::ZAV::Find {

find_update_event::find_update_event() { record_.fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

find_update_event::~find_update_event()
{
    if (record_.fd >= 0) ::close(record_.fd);
}

void find_update_event::set()
{
    if (record_.fd < 0) return;
    const uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 sets that nobody took; a
    // write refused then changes nothing, as the event is set already.
    [[maybe_unused]] const ssize_t n = ::write(record_.fd, &one, sizeof one);
}

bool find_update_event::take()
{
    uint64_t value = 0;
    return record_.fd >= 0 && ::read(record_.fd, &value, sizeof value) == ssize_t(sizeof value);
}

}  // namespace Zurudezave::ZAV::Find
