// The computer's name as the library announces it when none is configured.
#include "runtime/config/configuration.h"

#include <climits>
#include <sys/utsname.h>
#include <unistd.h>

namespace Zurudezave::ZAV::Config {

namespace {

// The DNS host name: the kernel's host name before its first ".", in capitals
// (host names are ASCII, so the capitals are ASCII ones).
std::string dns_host_name(std::string name)
{
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - ('a' - 'A'));
    return name;
}

}  // namespace

std::string configuration::computer_name()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) == 0) {
        const std::string name = dns_host_name(buffer);
        if (!name.empty()) return name;
    }
    struct utsname u {};
    if (::uname(&u) == 0) return dns_host_name(u.nodename);
    return std::string();
}

}  // namespace Zurudezave::ZAV::Config
