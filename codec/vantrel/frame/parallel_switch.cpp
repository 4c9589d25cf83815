#include "codec/vantrel/frame/parallel_switch.h"

#include <semaphore.h>

#include <mutex>
#include <optional>

namespace vantrel {

namespace {

struct switch_names_state {
    std::mutex mutex;
    std::optional<parallel_switch_names> chosen;
};

// Made on first use, so that a test program may choose its names while its
// static objects are being set up.
switch_names_state& names_state()
{
    static switch_names_state state;
    return state;
}

}  // namespace

bool switch_is_on(const char* name)
{
    // Named semaphores need a leading slash; the name itself is the switch's.
    const std::string path = std::string("/") + name;
    sem_t* s = sem_open(path.c_str(), 0);
    if (s == SEM_FAILED) return false;
    sem_close(s);
    return true;
}

parallel_switch_names parallel_switches()
{
    auto& state = names_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.chosen) return *state.chosen;
    return {parallel_decode_switch, parallel_encode_switch};
}

void set_parallel_switches(const parallel_switch_names* names)
{
    auto& state = names_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (names)
        state.chosen = *names;
    else
        state.chosen.reset();
}

}  // namespace vantrel
