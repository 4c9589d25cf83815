#pragma once
// Loading shared modules by the names the system gives them.
//
// A name ending in ".dll" (any case) is a module name of the system: "dir/X.dll"
// is looked for as "dir/libX.so", then as "dir/X.so", in the same search path
// (a name without a directory goes through the dynamic linker's search). Any
// other name is tried as given.

#include <string>
#include <vector>

namespace platform {

using module_handle = void*;

// The file names load_module tries for a name, in order.
std::vector<std::string> module_file_names(const char* name);

// Loads the module with every symbol bound at once; null when it cannot be had.
// A loaded module stays loaded for the life of the process.
module_handle load_module(const char* name);

// The address of an exported symbol; null for a null module or a missing name.
void* module_symbol(module_handle module, const char* name);

}  // namespace platform
