#pragma once
// The plain records the QUIC object layer passes around: socket addresses,
// status codes, the reason a connection ended and what a connection knows
// about itself.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace tvx_quic {

// A socket address large enough for IPv4 and IPv6 (28 bytes, as sockaddr_in6).
// Family AF_UNSPEC with a zero address stands for every local address.
struct quic_addr {
    union {
        sockaddr sa;
        sockaddr_in v4;
        sockaddr_in6 v6;
    };
    quic_addr() : v6{} {}
    // The port in host byte order.
    uint16_t port() const;
    void set_port(uint16_t host_port);
    socklen_t length() const { return sa.sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }
};
static_assert(sizeof(quic_addr) == 28);

// Results of the object layer's calls; negative values are failures.
using quic_status = int32_t;
constexpr quic_status quic_status_success = 0;
constexpr quic_status quic_status_address_in_use = -98;
constexpr quic_status quic_status_connection_refused = -111;
constexpr quic_status quic_status_not_supported = -95;
constexpr quic_status quic_status_internal_error = -1;
inline bool quic_failed(quic_status s) { return s < 0; }

namespace details {

struct connection_info_type {
    quic_addr remote;
    quic_addr local;
    bool encrypted = true;        // false asks for 1-RTT packets without protection
    bool send_buffering = false;
    bool round_robin = false;     // stream scheduling: round robin instead of first in first out
    std::string alpn;             // the negotiated ALPN, once connected
};

}  // namespace details
}  // namespace tvx_quic
