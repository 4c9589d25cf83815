#pragma once
// The receiver's QUIC stream connection as far as its destruction goes: it
// may own one QUIC receiver, which goes with it. No port counter is touched.
#include "recv/transports/quic/quic_receiver.h"

#include <memory>

class quic_receiver_hold {
public:
    quic_receiver_hold() = default;
    explicit quic_receiver_hold(std::unique_ptr<ZAV_quic::zivurav_type> receiver) : receiver_(std::move(receiver)) {}
    ~quic_receiver_hold() { receiver_.reset(); }
    quic_receiver_hold(const quic_receiver_hold&) = delete;
    quic_receiver_hold& operator=(const quic_receiver_hold&) = delete;

    ZAV_quic::zivurav_type* receiver() const { return receiver_.get(); }

private:
    std::unique_ptr<ZAV_quic::zivurav_type> receiver_;
};
