/*
 * Opening draws ports from a shared counter until a receiver opens on one; destruction writes that
 * port back.
 */
#include "recv/transports/tcp/tcp_receiver_hold.h"

#include "runtime/shared/next_port.h"

namespace Zurudezave::ZAV::Zivurav {

tcp_receiver_hold::~tcp_receiver_hold()
{
    if (!receiver_) return;
    // The receiver goes first, so the port is offered again only once its old holder is gone.
    receiver_.reset();
    multi_tcp_next_port().exchange(port_);
}

bool tcp_receiver_hold::open(ZAV_tcp::receive::zivurav_settings settings,
                              ZAV_multicast::receive::buffer_destination_t& consumer, unsigned max_tries)
{
    for (unsigned i = 0; i < max_tries && !receiver_; ++i) {
        const auto candidate = static_cast<std::uint16_t>(multi_tcp_next_port().fetch_add(1) % 65535);
        // A counter value of 65535 gives 0, so candidates run from 1 to 65534; the skip still uses
        // up a try.
        if (candidate == 0) continue;
        settings.port = candidate;
        auto receiver = std::make_unique<ZAV_tcp::receive::zivurav>(settings, consumer);
        if (receiver->open_failed()) continue;
        receiver_ = std::move(receiver);
        port_ = candidate;
    }
    return receiver_ != nullptr;
}

}  // namespace Zurudezave::ZAV::Zivurav
