#pragma once
// The connection's QUIC stream adapter: it registers one QUIC receiver with
// the process-wide QUIC listener under the key of its stream id and copies
// every message of that stream into a received buffer for the connection's
// client thread. Its buffers may carry unscrambled messages.
#include "recv/receiver/transports/received_buffer_queue.h"
#include "recv/receiver/transports/received_message_writer.h"
#include "recv/transports/quic/quic_receiver.h"
#include "recv/transports/quic/quic_receiver_hold.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

class zav_quic_connection final : public ZAV_quic::zivurav_type::buffer_destination_type {
public:
    // stream_id: unsigned decimal text (std::invalid_argument or
    // std::out_of_range otherwise). failed() when no QUIC listener is
    // available.
    zav_quic_connection(received_buffer_queue& connection, const std::string& stream_id);
    ~zav_quic_connection();
    zav_quic_connection(const zav_quic_connection&) = delete;
    zav_quic_connection& operator=(const zav_quic_connection&) = delete;

    bool failed() const { return !hold_ || !hold_->receiver(); }
    // The QUIC listener's port, 0 when failed.
    std::uint16_t port() const { return port_; }

    bool begin(std::uint32_t size) override { return writer_.begin(size); }
    std::uint64_t append(const void* data, std::uint64_t count) override { return writer_.append(data, count); }
    void end(bool complete) override { writer_.end(complete); }

private:
    received_message_writer writer_;
    std::uint16_t port_ = 0;
    std::unique_ptr<quic_receiver_hold> hold_;
};

}  // namespace Zurudezave::ZAV::Zivurav
