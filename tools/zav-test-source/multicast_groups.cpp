/*
 * Turns one configured group into three consecutive ones and writes those in use as XML text. The
 * planner's array follows the order of e_multicast_stream and the announcement reads its flags by
 * the same index, so both depend on that order.
 */
#include "tools/zav-test-source/multicast_groups.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Zurudezave::ZAV::TestSource {

namespace {

// A UDP port nobody on this host is bound to now; 0 when none can be had.
std::uint16_t free_udp_port()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t length = sizeof a;
    std::uint16_t port = 0;
    // Binding to port 0 lets the kernel choose a port, which getsockname() then reads. Closing the
    // socket gives the port up again, so it is not reserved.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

multicast_groups plan_multicast_groups(const source_settings& settings, std::uint32_t first_id)
{
    multicast_groups groups{{{"vmchq", {}, 0, 0}, {"vmclq", {}, 0, 0}, {"amc", {}, 0, 0}}};
    in_addr base{};
    if (inet_pton(AF_INET, settings.multicast_group.c_str(), &base) != 1) return groups;
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
        in_addr g{};
        g.s_addr = htonl(ntohl(base.s_addr) + i);
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &g, text, sizeof text);
        groups[i].address = text;
        groups[i].port = settings.multicast_port ? std::uint16_t(settings.multicast_port + int(i)) : free_udp_port();
        groups[i].id = first_id + i;
    }
    return groups;
}

std::string multicast_announcement(const multicast_groups& groups, const std::array<bool, 3>& sent)
{
    std::string text = "<zav_multicast_v2>";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // With no group in use, only the outer tags remain.
        if (!sent[i]) continue;
        const multicast_group& g = groups[i];
        text += std::string("<stream type=\"") + g.type + "\" address=\"" + g.address + ":" + std::to_string(g.port) +
                "\" id=\"" + std::to_string(g.id) + "\"/>";
    }
    return text + "</zav_multicast_v2>";
}

}  // namespace Zurudezave::ZAV::TestSource
