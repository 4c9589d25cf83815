/*
 * Loads shared modules through the dynamic linker and looks up their symbols. A requested name
 * first becomes an ordered list of file names, which are tried in turn until one loads; symbol
 * lookup then takes the resulting handle.
 */
#include "platform/dynlib/dynamic_module.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <strings.h>

namespace platform {

namespace {

module_handle open(const std::string& file)
{
    // RTLD_NOW makes a module with unresolved functions fail here rather than at a later call;
    // RTLD_LOCAL keeps its symbols from resolving references in modules loaded later.
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

std::vector<std::string> module_file_names(const char* name)
{
    if (!name || !*name) return {};
    const size_t length = std::strlen(name);
    constexpr size_t suffix = 4;  // ".dll"
    // A bare ".dll" leaves no base name, so it is passed on unchanged.
    if (length <= suffix || strcasecmp(name + length - suffix, ".dll") != 0) return {name};

    const std::string whole(name, length - suffix);
    const size_t slash = whole.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? whole : whole.substr(slash + 1);
    return {directory + "lib" + base + ".so", directory + base + ".so"};
}

module_handle load_module(const char* name)
{
    for (const std::string& file : module_file_names(name))
        if (module_handle m = open(file)) return m;
    return nullptr;
}

void* module_symbol(module_handle module, const char* name)
{
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

}  // namespace platform
