#pragma once
// Whether this process itself has a socket on a local port. The stream
// transports of every receiver on the machine start from the same ports, so
// a port this process has let go may be taken at once by another process; a
// test that checks what its receiver opened or closed asks about its own
// sockets, never whether the port answers or can be bound.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace Zurudezave::ZAV::Zivurav::receiver_testing {

enum class socket_kind { tcp_listening, udp };

// The inodes of the sockets in one of the system's tables (as the calling
// thread's network namespace shows it) bound to the local port.
inline std::set<unsigned long> sockets_on_port(const char* table, std::uint16_t port, bool listening_only)
{
    std::set<unsigned long> inodes;
    std::ifstream in(std::string("/proc/thread-self/net/") + table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        const std::size_t colon = local.rfind(':');
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
        if (listening_only && state != "0A") continue;  // TCP_LISTEN
        inodes.insert(inode);
    }
    return inodes;
}

// True when one of this process's descriptors is a socket of the kind
// (IPv4 or IPv6) on the local port.
inline bool own_socket_on(socket_kind kind, std::uint16_t port)
{
    const bool tcp = kind == socket_kind::tcp_listening;
    std::set<unsigned long> inodes = sockets_on_port(tcp ? "tcp" : "udp", port, tcp);
    inodes.merge(sockets_on_port(tcp ? "tcp6" : "udp6", port, tcp));
    if (inodes.empty()) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code gone;  // a descriptor another thread closed meanwhile
        const std::string target = std::filesystem::read_symlink(entry.path(), gone).string();
        unsigned long inode = 0;
        if (!gone && std::sscanf(target.c_str(), "socket:[%lu]", &inode) == 1 && inodes.count(inode)) return true;
    }
    return false;
}

}  // namespace Zurudezave::ZAV::Zivurav::receiver_testing
