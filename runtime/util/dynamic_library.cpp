#include "runtime/util/dynamic_library.h"

namespace Zurudezave::ZAV::Zivurav {

void load_first_library(dynamic_library& library, const char* const* names, size_t count)
{
    library.module = nullptr;
    if (!names) return;
    for (size_t i = 0; i < count; ++i) {
        if (!names[i]) continue;
        // The dynamic linker has one search order; the restricted and the
        // standard search of a name are both this one attempt.
        if (platform::module_handle m = platform::load_module(names[i])) {
            library.module = m;
            library.name = names[i];
            return;
        }
    }
}

void* library_symbol(const dynamic_library& library, const char* name)
{
    if (!library.module) return nullptr;
    return platform::module_symbol(library.module, name);
}

}  // namespace Zurudezave::ZAV::Zivurav
