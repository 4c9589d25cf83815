#pragma once
// Keeps a TCP connection to one host given in "zav.networks.ips" and turns
// the service-list documents it sends into the reader's list of sources.
// Its owner is told of every change. Nothing is ever sent to the peer.
#include "recv/discovery/tdns/remote_update.h"
#include "recv/discovery/tdns/source_entry.h"

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

// 500, 500, 1000, 5000, 10000 ms after the first to fifth failed connect in
// a row, then 10000 ms.
std::chrono::milliseconds service_list_default_backoff(unsigned failures);

struct service_list_reader_options {
    // The wait after the n-th failed connect in a row (n from 1).
    std::function<std::chrono::milliseconds(unsigned failures)> backoff = service_list_default_backoff;
    // The longest document kept; a longer one is dropped and logged.
    size_t max_document = size_t(4) << 20;
};

class service_list_reader {
public:
    static constexpr uint16_t default_port = 5960;
    static constexpr size_t read_step = 512;

    using options = service_list_reader_options;

    // 500, 500, 1000, 5000, 10000 ms, then 10000 ms.
    static std::chrono::milliseconds default_backoff(unsigned failures) { return service_list_default_backoff(failures); }

    // peer: IPv4 address in network order; port in host order. Starts the
    // reader's thread.
    service_list_reader(i_zav_find_remote_update* owner, in_addr peer, uint16_t port, options opts = {});
    // Signals the thread to stop, which ends any wait at once, and joins it.
    ~service_list_reader();
    service_list_reader(const service_list_reader&) = delete;
    service_list_reader& operator=(const service_list_reader&) = delete;

    // A copy of the list, taken under the list lock.
    std::vector<source_entry> copy_list() const;
    const sockaddr_in& peer() const { return peer_; }

private:
    void run();
    // Waits up to wait for the stop signal; true when it came.
    bool wait_for_stop(int wait_ms) const;
    // A connected blocking socket, or -1.
    int connect_once();
    void read_connection(int fd);
    void close_socket();
    void handle_document(const char* text);
    void set_list(std::vector<source_entry> list);

    i_zav_find_remote_update* owner_;
    sockaddr_in peer_{};
    asio::ip::address peer_address_;
    options options_;
    int socket_ = -1;
    int stop_fd_ = -1;  // an eventfd, readable once stop is signalled
    std::thread thread_;
    std::mutex socket_lock_;
    mutable std::mutex list_lock_;
    std::vector<source_entry> list_;
};

}  // namespace Zurudezave::ZAV::Zivurav
