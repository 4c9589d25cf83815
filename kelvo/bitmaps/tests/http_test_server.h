#pragma once
// A loopback HTTP server for download tests: one thread, one connection at a
// time, each answered by the reply the test set. A reply is a list of pieces
// sent in order, with pauses between them, and the connection is closed at the
// end, so a test can send a short body, leave the length out or stall.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kelvo::Bitmaps::test {

class http_test_server {
public:
    struct piece {
        std::string bytes;
        int pause_ms_after = 0;
    };

    http_test_server()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~http_test_server()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    void reply(std::vector<piece> pieces)
    {
        std::lock_guard<std::mutex> g(lock_);
        pieces_ = std::move(pieces);
    }

    // The usual reply: a status line, a content type, an optional length, a body.
    static std::string head(int status, const std::string& type, long length)
    {
        std::string h = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n";
        if (!type.empty()) h += "Content-Type: " + type + "\r\n";
        if (length >= 0) h += "Content-Length: " + std::to_string(length) + "\r\n";
        return h + "\r\n";
    }

    std::wstring url(const std::string& path) const
    {
        const std::string u = "http://127.0.0.1:" + std::to_string(port_) + path;
        return std::wstring(u.begin(), u.end());
    }

    std::string last_request_line()
    {
        std::lock_guard<std::mutex> g(lock_);
        return request_line_;
    }

private:
    void run()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            serve(c);
            ::close(c);
        }
    }

    void serve(int c)
    {
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::vector<piece> pieces;
        {
            std::lock_guard<std::mutex> g(lock_);
            request_line_ = request.substr(0, request.find("\r\n"));
            pieces = pieces_;
        }
        for (const piece& s : pieces) {
            std::size_t sent = 0;
            while (sent < s.bytes.size()) {
                const ssize_t n = ::send(c, s.bytes.data() + sent, s.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += static_cast<std::size_t>(n);
            }
            for (int waited = 0; waited < s.pause_ms_after && !stop_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<piece> pieces_;
    std::string request_line_;
    std::thread thread_;
};

}  // namespace Kelvo::Bitmaps::test
