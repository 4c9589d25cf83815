#pragma once
// A TCP server on 127.0.0.1 that a test scripts step by step: accept, read up
// to a NUL, send bytes, close. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tdns_test {

class loopback_server {
public:
    // Not listening yet: connects to the port are refused until listen(),
    // and the port stays the server's meanwhile. A port given up and bound
    // again later could have been taken by another process in between.
    struct refusing_t {};
    static constexpr refusing_t refusing{};

    loopback_server() : loopback_server(refusing)
    {
        if (!listen()) throw std::runtime_error("listen");
    }
    explicit loopback_server(refusing_t)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(listener_);
            throw std::runtime_error("bind");
        }
        socklen_t length = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~loopback_server()
    {
        close_client();
        ::close(listener_);
    }
    loopback_server(const loopback_server&) = delete;
    loopback_server& operator=(const loopback_server&) = delete;

    uint16_t port() const { return port_; }

    // Starts listening: connects to the port are accepted from now on.
    bool listen() { return ::listen(listener_, 8) == 0; }

    // Accepts the next connection (closing the current one); false on timeout.
    bool accept(std::chrono::milliseconds wait = std::chrono::milliseconds(5000))
    {
        close_client();
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, int(wait.count())) != 1) return false;
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }

    // The bytes up to and including the next NUL; empty on timeout or close.
    std::string read_to_nul(std::chrono::milliseconds wait = std::chrono::milliseconds(5000))
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (client_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{client_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != 1) return {};
            char c;
            if (::recv(client_, &c, 1, 0) != 1) return {};
            got.push_back(c);
            if (c == '\0') return got;
        }
        return {};
    }

    bool send(const std::string& bytes)
    {
        size_t done = 0;
        while (client_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return done == bytes.size();
    }

    void close_client()
    {
        if (client_ >= 0) ::close(client_);
        client_ = -1;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
};

// A document with its NUL, as servers send them.
inline std::string doc(const std::string& text) { return text + std::string(1, '\0'); }

// Polls until pred holds or the time is up; the result of the last check.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds wait = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(2000);
    }
    return true;
}

}  // namespace tdns_test
