/*
 * Keeps a source registered with a discovery server from a worker thread of its own. The worker
 * connects, sends the registration document, then holds the connection open and discards what
 * arrives; when the connection ends it pauses and starts over. The owner's side and the worker
 * share a state object, with atomics for the flags and the counter and an event descriptor that
 * interrupts the worker's waits. Stopping sets the ending flag, wakes the worker and joins it, and
 * a worker that was registered sends a removal document on its way out.
 */
#include "tools/zav-test-source/discovery_registration.h"
#include "tools/zav-test-source/xml_element.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Zurudezave::ZAV::TestSource {

namespace {

constexpr uint16_t default_server_port = 5959;

// Accepts a host alone, "host:6000" and "[host]:6000". Text with several colons and no brackets is
// taken whole as the host, since an IPv6 address cannot be split from a port that way.
bool split_server(const std::string& text, std::string& host, uint16_t& port)
{
    std::string port_text;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            port_text = text.substr(close + 2);
        }
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    } else {
        host = text;  // a host name, an IPv4 address or a bare IPv6 address
    }
    if (host.empty()) return false;
    port = default_server_port;
    // No port means the default one, but a trailing colon, as in "host:", is refused as
    // unfinished.
    if (port_text.empty()) return text.back() != ':';
    unsigned value = 0;
    const char* end = port_text.data() + port_text.size();
    auto [p, ec] = std::from_chars(port_text.data(), end, value);
    if (ec != std::errc() || p != end || value == 0 || value > 65535) return false;
    port = uint16_t(value);
    return true;
}

// Gives the address this end of the connection uses, as text without a port; empty when it cannot
// be found.
std::string local_address_of(int fd)
{
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
    return text;
}

}  // namespace

std::string registration_document(const std::string& name, const std::string& address, std::uint16_t port,
                                  const std::vector<std::string>& groups)
{
    // Only the name, address and groups can hold markup characters, so they go through
    // xml_escaped. Without groups an empty groups element is still sent.
    std::string d = "<add_source><source><name>" + xml_escaped(name) + "</name><address>" + xml_escaped(address) +
                    "</address><port>" + std::to_string(port) + "</port><groups>";
    for (const std::string& g : groups) d += "<group>" + xml_escaped(g) + "</group>";
    return d + "</groups></source></add_source>";
}

std::string removal_document(const std::string& name)
{
    return "<remove_source><source><name>" + xml_escaped(name) + "</name></source></remove_source>";
}

struct discovery_registration::state {
    discovery_registration_settings settings;
    std::string host;
    uint16_t server_port = default_server_port;
    // Written once by finish and never read, so it stays readable: from then on each call of wait
    // returns false at once.
    int wake = -1;
    std::thread worker;
    std::mutex stop_lock;
    bool stopped = false;
    std::atomic<bool> ending{false};
    std::atomic<bool> is_registered{false};
    std::atomic<uint64_t> connection_count{0};

    // The worker polls this descriptor, so it must have been joined before the state goes away;
    // finish sees to that.
    ~state()
    {
        if (wake >= 0) ::close(wake);
    }

    // Waits for the socket's events or the wake; false when woken or timed out.
    bool wait(int fd, short events, int timeout_ms, short* got = nullptr)
    {
        // With a negative fd only the wake is polled, which turns the call into a pause that can
        // be interrupted.
        pollfd fds[2] = {{wake, POLLIN, 0}, {fd, events, 0}};
        const int n = ::poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
        if (n <= 0 || fds[0].revents) return false;
        if (got) *got = fds[1].revents;
        return true;
    }

    // Polls the socket alone and not the wake, because run also sends the removal document after
    // the wake has been signalled, when wait would fail at once. The timeout applies to each
    // stall, not to the whole text.
    bool send_all(int fd, const std::string& text)
    {
        std::size_t done = 0;
        while (done < text.size()) {
            // MSG_NOSIGNAL makes a connection closed by the server an error result instead of a
            // SIGPIPE that would end the program.
            const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, registration_connect_timeout_ms) != 1) return false;
        }
        return true;
    }

    // A connected, non-blocking socket, or -1.
    int connect_once()
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(server_port);
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
        int result = -1;
        // Tries the resolved addresses in turn until one connects, and gives up between two of
        // them when stopping.
        for (const addrinfo* a = found; a && result < 0 && !ending; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) continue;
            short got = 0;
            int err = 0;
            socklen_t len = sizeof err;
            // A non-blocking connect usually reports EINPROGRESS. The socket becomes writable on
            // failure as well as on success, so SO_ERROR has to be read to tell which it was.
            const bool connected =
                ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ||
                (errno == EINPROGRESS && wait(fd, POLLOUT, registration_connect_timeout_ms, &got) &&
                 ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0);
            if (connected) result = fd;
            else ::close(fd);
        }
        ::freeaddrinfo(found);
        return result;
    }

    void run()
    {
        std::vector<char> drop(registration_read_block);
        while (!ending) {
            const int fd = connect_once();
            if (fd >= 0) {
                ++connection_count;
                const int on = 1;
                ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                // Without a configured address, the one this connection leaves from is announced,
                // so it is found again after each reconnect.
                const std::string address = settings.address.empty() ? local_address_of(fd) : settings.address;
                const std::string doc = registration_document(settings.name, address, settings.port, settings.groups);
                // A zero byte ends each document on the stream.
                if (send_all(fd, doc + std::string(1, '\0'))) {
                    is_registered = true;
                    if (settings.log)
                        std::fprintf(stderr, "[%s] discovery: registered with %s as %s:%u\n", settings.name.c_str(),
                                     settings.server.c_str(), address.c_str(), unsigned(settings.port));
                    // Read and drop until the server closes or we are stopped.
                    for (;;) {
                        short got = 0;
                        // Without a timeout, so a silent server keeps the registration; a stop
                        // ends the wait through the wake.
                        if (!wait(fd, POLLIN, -1, &got)) break;
                        const ssize_t n = ::recv(fd, drop.data(), drop.size(), 0);
                        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
                    }
                }
                // Only a stop sends the removal. When the server closed the connection, ending is
                // still false and there is nobody to tell.
                if (ending && is_registered) send_all(fd, removal_document(settings.name) + std::string(1, '\0'));
                is_registered = false;
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
                if (settings.log && !ending)
                    std::fprintf(stderr, "[%s] discovery: connection to %s lost, retrying\n", settings.name.c_str(),
                                 settings.server.c_str());
            }
            // Reached after a failed connect and after a lost connection alike, so the pause
            // spaces out both.
            if (!ending) wait(-1, 0, settings.retry_ms);
        }
    }

    // The lock is held through the join, so a second caller returns only once the worker has
    // ended, and then finds stopped set.
    void finish()
    {
        std::lock_guard g(stop_lock);
        if (stopped) return;
        stopped = true;
        // Must come before the write: a worker woken with ending still false would skip the
        // removal and go on retrying.
        ending = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(wake, &one, sizeof one);
        if (worker.joinable()) worker.join();
    }
};

std::unique_ptr<discovery_registration> discovery_registration::start(const discovery_registration_settings& settings,
                                                                       std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<discovery_registration>();
    };
    auto s = std::make_unique<state>();
    s->settings = settings;
    if (settings.name.empty()) return fail("the source has no name to register");
    if (!split_server(settings.server, s->host, s->server_port))
        return fail("the discovery server \"" + settings.server + "\" is not HOST:PORT");
    // A negative value would make poll wait for ever, and zero would retry without a pause.
    if (s->settings.retry_ms < 10) s->settings.retry_ms = 10;
    s->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->wake < 0) return fail("no event descriptor");
    // The state stays at this heap address when the unique_ptr is moved into the returned object,
    // so the worker's pointer remains valid. The thread starts last, when the host, port and wake
    // are set.
    state* raw = s.get();
    s->worker = std::thread([raw] { raw->run(); });
    return std::unique_ptr<discovery_registration>(new discovery_registration(std::move(s)));
}

discovery_registration::discovery_registration(std::unique_ptr<state> s) : state_(std::move(s)) {}
// Stops first, because destroying a std::thread that is still joinable ends the program.
discovery_registration::~discovery_registration() { stop(); }

bool discovery_registration::registered() const { return state_->is_registered; }
// Counts connections made, including those on which the registration could not be sent.
std::uint64_t discovery_registration::connections() const { return state_->connection_count; }
void discovery_registration::stop() { state_->finish(); }

}  // namespace Zurudezave::ZAV::TestSource
