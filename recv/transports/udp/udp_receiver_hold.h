#pragma once
// The receiver's UDP stream connection, as far as the transport is concerned:
// the UDP receiver it owns (none when no port could be opened) and the port
// that receiver took from the UDP next-port counter.
#include "recv/transports/udp/udp_receiver.h"

#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

struct udp_receiver_hold {
    std::unique_ptr<ZAV_multicast::receive::zivurav> receiver;
    std::uint32_t port = 0;

    udp_receiver_hold() = default;
    udp_receiver_hold(const udp_receiver_hold&) = delete;
    udp_receiver_hold& operator=(const udp_receiver_hold&) = delete;
    // Destroys the receiver, then gives its port back to the counter, so the
    // next UDP connection tries it first. Without a receiver the counter
    // stays as it is.
    ~udp_receiver_hold();
};

}  // namespace Zurudezave::ZAV::Zivurav
