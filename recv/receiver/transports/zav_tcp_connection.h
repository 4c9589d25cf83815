#pragma once
// The connection's multi-TCP stream adapter: it owns one multi-TCP receiver,
// listening on a port from the process-wide multi-TCP counter on the allowed
// local addresses, and copies every message it reassembles into a received
// buffer for the connection's client thread.
#include "recv/receiver/transports/received_buffer_queue.h"
#include "recv/receiver/transports/received_message_writer.h"
#include "runtime/net/subnet_filter.h"
#include "recv/transports/common/stream_consumer.h"
#include "recv/transports/tcp/tcp_receiver_hold.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class zav_tcp_connection final : public ZAV_multicast::receive::buffer_destination_t,
                                 public ZAV_multicast::receive::gathering_destination_t {
public:
    // allowed: the (address, mask) pairs of the configured local adapters;
    // empty: every adapter. Tries up to 65,535 ports; failed() when none opened.
    zav_tcp_connection(received_buffer_queue& connection, const std::vector<allowed_subnet>& allowed);
    // Stops the receiver, gives back a buffer still being filled, then puts
    // the port back into the counter so that the next adapter tries it first.
    ~zav_tcp_connection();
    zav_tcp_connection(const zav_tcp_connection&) = delete;
    zav_tcp_connection& operator=(const zav_tcp_connection&) = delete;

    bool failed() const { return !hold_ || hold_->failed(); }
    std::uint16_t port() const { return hold_ ? hold_->port() : 0; }

    bool begin(unsigned size) override { return writer_.begin(size); }
    std::uint64_t append(const void* data, std::uint64_t count) override { return writer_.append(data, count); }
    void end(bool complete) override { writer_.end(complete); }
    // The multi-TCP receiver gathers each packet into the buffer as it comes.
    bool begin_gather() override { return writer_.begin_gather(); }
    std::uint64_t gather(const void* data, std::uint64_t count) override { return writer_.gather(data, count); }
    bool end_gather(bool complete) override { return writer_.end_gather(complete); }

private:
    received_message_writer writer_;
    std::unique_ptr<tcp_receiver_hold> hold_;
};

}  // namespace Zurudezave::ZAV::Zivurav
