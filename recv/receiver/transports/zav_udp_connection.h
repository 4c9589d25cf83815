#pragma once
// The connection's UDP stream adapter, unicast or multicast: it owns one UDP
// receiver and copies every message it rebuilds into a received buffer for
// the connection's client thread. A unicast adapter listens on a port from
// the process-wide UDP counter on the allowed local addresses; a multicast
// adapter joins one group and has no port of its own.
#include "recv/receiver/transports/received_buffer_queue.h"
#include "recv/receiver/transports/received_message_writer.h"
#include "runtime/net/subnet_filter.h"
#include "recv/transports/common/stream_consumer.h"
#include "recv/transports/udp/udp_receiver_hold.h"

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class zav_udp_connection final : public ZAV_multicast::receive::buffer_destination_t {
public:
    // Unicast. stream_id: unsigned decimal text (std::invalid_argument or
    // std::out_of_range otherwise, before any socket is made). Tries up to
    // 65,535 ports; failed() when none opened.
    zav_udp_connection(received_buffer_queue& connection, const std::string& stream_id,
                       const std::vector<allowed_subnet>& allowed);
    // Multicast: joins the group of the endpoint (IPv4 or IPv6); failed()
    // when that does not work. Its buffers may carry unscrambled messages.
    zav_udp_connection(received_buffer_queue& connection, const std::string& stream_id,
                       const asio::ip::udp::endpoint& group);
    // Stops the receiver and gives back a buffer still being filled; a
    // unicast adapter then puts its port back into the counter.
    ~zav_udp_connection();
    zav_udp_connection(const zav_udp_connection&) = delete;
    zav_udp_connection& operator=(const zav_udp_connection&) = delete;

    bool failed() const { return !hold_ || !hold_->receiver; }
    // 0 for multicast.
    std::uint16_t port() const { return multicast_ ? 0 : static_cast<std::uint16_t>(hold_ ? hold_->port : 0); }

    bool begin(unsigned size) override { return writer_.begin(size); }
    std::uint64_t append(const void* data, std::uint64_t count) override { return writer_.append(data, count); }
    void end(bool complete) override { writer_.end(complete); }

private:
    const bool multicast_;
    received_message_writer writer_;
    std::unique_ptr<udp_receiver_hold> hold_;
};

}  // namespace Zurudezave::ZAV::Zivurav
