#include "recv/discovery/plugins/module_trust.h"

#include "platform/dynlib/dynamic_module.h"
#include "runtime/config/file_trust.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace Zurudezave::ZAV::plugins {

namespace {

std::string resolved(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

std::string folder_of(const std::string& file) { return file.substr(0, file.rfind('/') + 1); }

}  // namespace

module_choice choose_module_file(const std::string& plugin_folder, const std::string& name)
{
    if (name.empty()) return {};
    std::string path = name;
    if (name.front() != '/') {
        if (plugin_folder.empty()) return {{}, "its path is relative and no folder is known to take it from"};
        path = plugin_folder + name;
    }
    for (const std::string& candidate : platform::module_file_names(path.c_str())) {
        const std::string file = resolved(candidate);
        if (file.empty()) continue;
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) return {{}, file + " is not a regular file"};
        if (const char* reason = Config::untrusted_reason(st)) return {{}, file + ": " + reason};
        const std::string folder = folder_of(file);
        struct stat folder_st {};
        if (::stat(folder.c_str(), &folder_st) != 0) return {{}, "its folder " + folder + " cannot be read"};
        if (const char* reason = Config::untrusted_reason(folder_st))
            return {{}, "its folder " + folder + ": " + reason};
        return {file, {}};
    }
    return {};
}

std::string resolved_folder(const std::string& file)
{
    const std::string real = resolved(file);
    return real.empty() ? real : folder_of(real);
}

}  // namespace Zurudezave::ZAV::plugins
