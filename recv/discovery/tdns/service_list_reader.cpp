#include "recv/discovery/tdns/service_list_reader.h"

#include "recv/discovery/tdns/nul_delimited_buffer.h"
#include "recv/discovery/tdns/service_list.h"
#include "runtime/log/log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Zurudezave::ZAV::Zivurav {

std::chrono::milliseconds service_list_default_backoff(unsigned failures)
{
    static const int waits[] = {500, 500, 1000, 5000, 10000};
    if (failures == 0) failures = 1;
    return std::chrono::milliseconds(failures <= 5 ? waits[failures - 1] : 10000);
}

service_list_reader::service_list_reader(i_zav_find_remote_update* owner, in_addr peer, uint16_t port, options opts)
    : owner_(owner), options_(std::move(opts))
{
    peer_.sin_family = AF_INET;
    peer_.sin_addr = peer;
    peer_.sin_port = htons(port);
    peer_address_ = asio::ip::address_v4(ntohl(peer.s_addr));
    if (!options_.backoff) options_.backoff = service_list_default_backoff;
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without its stop signal the thread could not be ended: it is not started.
    if (stop_fd_ < 0) {
        log_printf("service-list", "no stop signal for the reader of %s:%u", peer_address_.to_string().c_str(),
                   unsigned(port));
        return;
    }
    thread_ = std::thread([this] { run(); });
}

service_list_reader::~service_list_reader()
{
    if (stop_fd_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(stop_fd_, &one, sizeof one);
        {
            // Ends a blocking receive; the thread itself closes the socket.
            std::lock_guard guard(socket_lock_);
            if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
        }
        if (thread_.joinable()) thread_.join();
        ::close(stop_fd_);
    }
}

std::vector<source_entry> service_list_reader::copy_list() const
{
    std::lock_guard guard(list_lock_);
    return list_;
}

bool service_list_reader::wait_for_stop(int wait_ms) const
{
    pollfd p{stop_fd_, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, wait_ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

void service_list_reader::run()
{
    unsigned failures = 0;
    while (!wait_for_stop(0)) {
        const int fd = connect_once();
        if (fd < 0) {
            if (failures < 1000) ++failures;
            const auto wait = options_.backoff(failures);
            if (wait_for_stop(static_cast<int>(wait.count()))) break;
            continue;
        }
        failures = 0;
        read_connection(fd);
    }
    close_socket();
}

int service_list_reader::connect_once()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p[2] = {{fd, POLLOUT, 0}, {stop_fd_, POLLIN, 0}};
        int r;
        do r = ::poll(p, 2, -1);
        while (r < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        connected = r > 0 && !(p[1].revents & POLLIN) && (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::lock_guard guard(socket_lock_);
    socket_ = fd;
    return fd;
}

void service_list_reader::close_socket()
{
    std::lock_guard guard(socket_lock_);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

void service_list_reader::read_connection(int fd)
{
    nul_delimited_buffer buffer(read_step, options_.max_document);
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        const int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (p[1].revents & POLLIN)) return;  // stopping: the caller's loop ends
        const ssize_t n = ::recv(fd, buffer.prepare(), buffer.step(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const size_t dropped = buffer.commit(static_cast<size_t>(n), [this](char* text, size_t) { handle_document(text); });
        if (dropped)
            log_printf("service-list", "%s:%u: document longer than %zu bytes dropped", peer_address_.to_string().c_str(),
                       unsigned(ntohs(peer_.sin_port)), options_.max_document);
    }
    close_socket();
    bool was_empty;
    {
        std::lock_guard guard(list_lock_);
        was_empty = list_.empty();
        list_.clear();
    }
    if (!was_empty && owner_) owner_->remote_updated();
    // What came without a final NUL is the last document of the connection.
    const std::string rest = buffer.take_rest();
    handle_document(rest.c_str());
}

void service_list_reader::handle_document(const char* text)
{
    if (!text || !*text) return;
    std::optional<std::vector<source_entry>> list = parse_service_list(peer_address_, ntohs(peer_.sin_port), text);
    if (list) set_list(std::move(*list));
}

void service_list_reader::set_list(std::vector<source_entry> list)
{
    {
        std::lock_guard guard(list_lock_);
        list_ = std::move(list);
    }
    if (owner_) owner_->remote_updated();
}

}  // namespace Zurudezave::ZAV::Zivurav
