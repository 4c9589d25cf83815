#pragma once
// Run-time loading of optional libraries by a list of candidate names.
#include "platform/dynlib/dynamic_module.h"

#include <cstddef>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

struct dynamic_library {
    platform::module_handle module = nullptr;  // null while nothing is loaded
    std::string name;                          // the name from the list that loaded
};

// Tries the non-null names in order ("X.dll" names follow the module-name
// rule of platform/dynlib). The first that loads is kept with its name; when
// none loads, the module is null and the name stays as it was.
void load_first_library(dynamic_library& library, const char* const* names, size_t count);

// The exported symbol, or null; null without asking the system when the
// library holds no module.
void* library_symbol(const dynamic_library& library, const char* name);

}  // namespace Zurudezave::ZAV::Zivurav
