#pragma once
// The receiver's UDP stream connection, as far as the transport is concerned:
// the UDP receiver it owns (none when no port could be opened) and the port
// that receiver took from the UDP next-port counter.
#include "recv/transports/udp/udp_receiver.h"

#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

struct zav_udp_connection {
    std::unique_ptr<ZAV_multicast::receive::zivurav> receiver;
    std::uint32_t port = 0;

    zav_udp_connection() = default;
    zav_udp_connection(const zav_udp_connection&) = delete;
    zav_udp_connection& operator=(const zav_udp_connection&) = delete;
    // Destroys the receiver, then gives its port back to the counter, so the
    // next UDP connection tries it first. Without a receiver the counter
    // stays as it is.
    ~zav_udp_connection();
};

}  // namespace Zurudezave::ZAV::Zivurav
