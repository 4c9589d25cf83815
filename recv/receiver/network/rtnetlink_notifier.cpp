// Address-change reports over rtnetlink. The socket stays subscribed for the
// notifier's life, so every change is reported, and it is only read when a
// query asks, without waiting: there is no thread to stop, and closing the
// socket ends the subscription at once. What the kernel queues for us is
// bounded by the socket's receive buffer; when it overflows the read fails
// with ENOBUFS, which counts as a change, since reports were lost.
#include "recv/receiver/network/address_change_notifier.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

namespace {

class rtnetlink_notifier final : public address_change_notifier {
public:
    explicit rtnetlink_notifier(int fd) : fd_(fd) {}
    ~rtnetlink_notifier() override { ::close(fd_); }
    rtnetlink_notifier(const rtnetlink_notifier&) = delete;
    rtnetlink_notifier& operator=(const rtnetlink_notifier&) = delete;

    bool changed() override
    {
        bool any = false;
        alignas(nlmsghdr) std::uint8_t buffer[8192];
        // Reports are only counted, never parsed. A burst larger than this
        // many reads waits for the next query, which finds it and refreshes.
        for (int reads = 0; reads < max_reads; ++reads) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == ENOBUFS) {
                any = true;
                continue;
            }
            return any;  // drained (EAGAIN), or nothing more to read
        }
        return true;
    }

private:
    static constexpr int max_reads = 64;
    const int fd_;
};

}  // namespace

std::unique_ptr<address_change_notifier> make_rtnetlink_notifier()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return nullptr;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Addresses come and go, and a link going up or down takes its addresses
    // in or out of the list.
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<rtnetlink_notifier>(fd);
}

}  // namespace Zurudezave::ZAV::Zivurav
