#pragma once
// Datagrams the system dropped at the UDP sockets bound to a port because
// their receive buffer was full: the last column of /proc/net/udp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::testing {

inline std::uint64_t udp_socket_drops(std::uint16_t port)
{
    std::uint64_t drops = 0;
    if (std::FILE* f = std::fopen("/proc/net/udp", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            unsigned local_port = 0;
            if (std::sscanf(line, " %*u: %*x:%x", &local_port) != 1 || local_port != port) continue;
            // The system pads the line with blanks after the last column.
            std::size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\n')) line[--n] = '\0';
            if (const char* last = std::strrchr(line, ' ')) drops += std::strtoull(last + 1, nullptr, 10);
        }
        std::fclose(f);
    }
    return drops;
}

}  // namespace platform::testing
