#include "platform/dynlib/module_path.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <vector>

namespace platform {

std::string main_program_path()
{
    // The link's length is not known beforehand: grow until the path fits.
    std::vector<char> buffer(260);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() + 260);
    }
}

std::string module_directory(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return {};
    // The program itself has no name in the linker's list: its file is the
    // process's own.
    const std::string path = map->l_name && *map->l_name ? std::string(map->l_name) : main_program_path();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    size_t end = slash;
    while (end > 0 && path[end - 1] == '/') --end;
    return path.substr(0, end) + '/';
}

}  // namespace platform
