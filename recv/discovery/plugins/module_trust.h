#pragma once
// Which module file a plugin entry may load. A module runs with all the
// process's rights, so the file and the folder it lies in must be as private
// as the plugin file that names it: only their owner may change them, and the
// owner is root or the user running the process. A relative path is taken
// from the plugin file's folder, never from the process's current folder.
#include <string>

namespace Zurudezave::ZAV::plugins {

struct module_choice {
    std::string file;    // the resolved file to load; empty when none
    std::string refused; // why a file that exists may not be loaded; empty otherwise
};

// The first existing file of the module name (the "X.dll" rule of the module
// loader applies), resolved through symbolic links and checked with its
// folder. plugin_folder is the plugin file's folder, ending in '/', or empty
// when the entry has none (then a relative name is refused).
module_choice choose_module_file(const std::string& plugin_folder, const std::string& name);

// The folder of an existing file, resolved through symbolic links and ending
// in '/'; empty when the file does not resolve.
std::string resolved_folder(const std::string& file);

}  // namespace Zurudezave::ZAV::plugins
