#pragma once
// Where the running program and its modules live on disk.
#include <string>

namespace platform {

// The full path of the program file of this process; empty when it cannot be had.
std::string main_program_path();

// The directory, ending in exactly one '/', of the module (program or shared
// library) that holds the address; empty when it cannot be had.
std::string module_directory(const void* address);

}  // namespace platform
