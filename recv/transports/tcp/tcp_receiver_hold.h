// A multi-TCP stream connection's hold on its receiver and on the port it
// listens on. The port comes from the process-wide multi-TCP counter and goes
// back to it when the connection ends, so the next connection tries it first.
#pragma once

#include "recv/transports/tcp/zivurav.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class tcp_receiver_hold {
public:
    tcp_receiver_hold() = default;
    // Destroys the receiver, then returns its port to the counter; a
    // connection that never got a receiver leaves the counter alone.
    ~tcp_receiver_hold();
    tcp_receiver_hold(const tcp_receiver_hold&) = delete;
    tcp_receiver_hold& operator=(const tcp_receiver_hold&) = delete;

    // Takes candidate ports from the counter (modulo 65,535, skipping 0) until
    // a receiver opens on one or max_tries candidates have failed.
    bool open(ZAV_tcp::receive::zivurav_settings settings, ZAV_multicast::receive::buffer_destination_t& consumer,
              unsigned max_tries = 65535);

    bool failed() const { return receiver_ == nullptr; }
    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<ZAV_tcp::receive::zivurav> receiver_;
    std::uint16_t port_ = 0;
};

}  // namespace Zurudezave::ZAV::Zivurav
