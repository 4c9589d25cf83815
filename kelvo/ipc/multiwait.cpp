/*
 * Turns one to four triggers into an array of their events and waits on it with the platform's
 * wait_any or wait_all. The public overloads only build the array; the templates take its size
 * from the argument list, so the event array always fits.
 */
#include "kelvo/ipc/multiwait.h"

#include "kelvo/ipc/trigger.h"

#include "platform/named/event.h"

namespace Kelvo::Zuzuzerodured3::utilities::multiwait {

namespace {

using platform::named::event;

// The triggers' events; false when one of them has none.
template <size_t N>
bool events_of(trigger* const (&triggers)[N], event* (&out)[N])
{
    for (size_t i = 0; i < N; ++i) {
        // Events keep the position of their triggers, so the index wait_any returns is also the
        // index of the argument: 0 for t1, 3 for t4.
        out[i] = triggers[i]->get_handle();
        if (!out[i]) return false;
    }
    return true;
}

template <size_t N>
int wait_any_of(unsigned ms, trigger* const (&triggers)[N])
{
    event* events[N];
    // A missing event ends the call before any waiting, so no signal is consumed and the time-out
    // isn't spent, even if another trigger is already signalled.
    if (!events_of(triggers, events)) return -1;
    return platform::named::wait_any(events, N, ms);
}

template <size_t N>
bool wait_all_of(unsigned ms, trigger* const (&triggers)[N])
{
    event* events[N];
    // One missing event makes the whole condition unreachable, so the answer is false at once
    // instead of after ms.
    if (!events_of(triggers, events)) return false;
    return platform::named::wait_all(events, N, ms);
}

}  // namespace

int any(unsigned ms, trigger& t1) { return wait_any_of(ms, {&t1}); }
int any(unsigned ms, trigger& t1, trigger& t2) { return wait_any_of(ms, {&t1, &t2}); }
int any(unsigned ms, trigger& t1, trigger& t2, trigger& t3) { return wait_any_of(ms, {&t1, &t2, &t3}); }
int any(unsigned ms, trigger& t1, trigger& t2, trigger& t3, trigger& t4)
{
    return wait_any_of(ms, {&t1, &t2, &t3, &t4});
}
bool all(unsigned ms, trigger& t1) { return wait_all_of(ms, {&t1}); }
bool all(unsigned ms, trigger& t1, trigger& t2) { return wait_all_of(ms, {&t1, &t2}); }
bool all(unsigned ms, trigger& t1, trigger& t2, trigger& t3) { return wait_all_of(ms, {&t1, &t2, &t3}); }
bool all(unsigned ms, trigger& t1, trigger& t2, trigger& t3, trigger& t4)
{
    return wait_all_of(ms, {&t1, &t2, &t3, &t4});
}

}  // namespace Kelvo::Zuzuzerodured3::utilities::multiwait
