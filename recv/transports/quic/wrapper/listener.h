#pragma once
// The accepting side: a listening port that turns each incoming QUIC
// connection into a tvx_quic::connection_type and offers it to one callback,
// called on the QUIC worker thread with the listener's lock held.
#include "recv/transports/quic/wrapper/connection.h"
#include "recv/transports/quic/wrapper/listener_limits.h"
#include "recv/transports/quic/wrapper/quic_types.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tvx_quic {
class device_type;
namespace engine {
class udp_endpoint;
class session;
}  // namespace engine

namespace details {

class listener_type {
public:
    using on_connection_fn = std::function<void(tvx_quic::connection_type&)>;

    // The address is a wildcard (every local IPv4 and IPv6 address) with the
    // port to listen on; `encrypted` is copied into every accepted
    // connection's info. The limits bound the connections peers may make.
    listener_type(const quic_addr& address, bool encrypted, device_type& device,
                  const listener_limits& limits = {});
    ~listener_type();
    listener_type(const listener_type&) = delete;
    listener_type& operator=(const listener_type&) = delete;

    // Starts listening unless started, then installs the callback. On failure
    // the callback is dropped and, when given, address_in_use tells whether
    // the port was taken (it is written only then).
    bool start(on_connection_fn on_connection, bool* address_in_use = nullptr);
    // Stops accepting and drops the callback.
    bool stop();
    // The listening address, with the real port once started.
    const quic_addr& address() const { return address_; }
    // What the listening port has done so far; all zero when not started.
    listener_stats stats();

private:
    bool on_new_connection(const std::shared_ptr<engine::session>& session);

    quic_addr address_;
    bool encrypted_;
    listener_limits limits_;
    std::recursive_mutex mutex_;
    on_connection_fn on_connection_;
    std::shared_ptr<engine::udp_endpoint> handle_;
    device_type& device_;
};

}  // namespace details
}  // namespace tvx_quic
