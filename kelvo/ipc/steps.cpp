/*
 * Holds one process-wide hook; at() loads it once, so the pointer tested is the one called.
 */
#include "kelvo/ipc/steps.h"

#include <atomic>

namespace Kelvo::ipc_steps {

namespace {

std::atomic<hook> g_hook{nullptr};

}  // namespace

void set_hook(hook h)
{
    g_hook.store(h, std::memory_order_release);
}

void at(const char* step)
{
    if (const hook h = g_hook.load(std::memory_order_acquire)) h(step);
}

}  // namespace Kelvo::ipc_steps
