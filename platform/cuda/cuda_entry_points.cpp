/*
 * Forwards module and symbol lookups to the installed source, and answers null when there is none
 * or an argument is null. The release store pairs with the acquire loads, so a thread that sees
 * the source also sees its setup.
 */
#include "platform/cuda/cuda_entry_points.h"

#include <atomic>

namespace platform::cuda {

namespace {
// Not owned: the source must outlive its use here.
std::atomic<module_source*> installed{nullptr};
}  // namespace

void install_module_source(module_source* source) { installed.store(source, std::memory_order_release); }

module_handle load_module(const char* file_name)
{
    module_source* source = installed.load(std::memory_order_acquire);
    return source && file_name ? source->open(file_name) : nullptr;
}

void* module_symbol(module_handle module, const char* name)
{
    module_source* source = installed.load(std::memory_order_acquire);
    return source && module && name ? source->symbol(module, name) : nullptr;
}

}  // namespace platform::cuda
