#pragma once
// A scripted mDNS peer for the namespace tests: sends crafted datagrams to
// the group from one of the namespace's addresses and reads what arrives on
// the group, to be decoded by the tests' own decoder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace netns_test {

class responder {
public:
    // from: the address to send from and to listen on (dotted text).
    explicit responder(const char* from)
    {
        inet_pton(AF_INET, from, &self_);
        send_fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr = self_;
        ::bind(send_fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::setsockopt(send_fd_, IPPROTO_IP, IP_MULTICAST_IF, &self_, sizeof self_);
        const unsigned char loop = 1;
        ::setsockopt(send_fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);

        recv_fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(recv_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(5353);
        ::bind(recv_fd_, reinterpret_cast<sockaddr*>(&any), sizeof any);
        ip_mreq m{};
        inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
        m.imr_interface = self_;
        ::setsockopt(recv_fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }
    ~responder()
    {
        ::close(send_fd_);
        ::close(recv_fd_);
    }
    responder(const responder&) = delete;
    responder& operator=(const responder&) = delete;

    bool send(const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(5353);
        inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
        return ::sendto(send_fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               ssize_t(bytes.size());
    }

    // The next datagram on the group within the wait; empty when none.
    std::vector<uint8_t> receive(std::chrono::milliseconds wait) const
    {
        pollfd p{recv_fd_, POLLIN, 0};
        if (::poll(&p, 1, int(wait.count())) <= 0) return {};
        std::vector<uint8_t> b(9216);
        const ssize_t n = ::recv(recv_fd_, b.data(), b.size(), 0);
        b.resize(n > 0 ? std::size_t(n) : 0);
        return b;
    }

    uint32_t address() const { return self_.s_addr; }

private:
    in_addr self_{};
    int send_fd_ = -1;
    int recv_fd_ = -1;
};

}  // namespace netns_test
