#pragma once
// The receiver's QUIC stream connection as far as its destruction goes: it
// may own one QUIC receiver, which goes with it. No port counter is touched.
#include "recv/transports/quic/quic_receiver.h"

#include <memory>

class zav_quic_connection {
public:
    zav_quic_connection() = default;
    explicit zav_quic_connection(std::unique_ptr<ZAV_quic::zivurav_type> receiver) : receiver_(std::move(receiver)) {}
    ~zav_quic_connection() { receiver_.reset(); }
    zav_quic_connection(const zav_quic_connection&) = delete;
    zav_quic_connection& operator=(const zav_quic_connection&) = delete;

    ZAV_quic::zivurav_type* receiver() const { return receiver_.get(); }

private:
    std::unique_ptr<ZAV_quic::zivurav_type> receiver_;
};
