// The connection's stream transports: the slots of its UDP unicast, multi-TCP
// and QUIC receivers and of its multicast groups, as the outgoing stream
// requests open and close them and as the first transport to deliver a
// stream keeps it.
#include "recv/receiver/zivurav_client.h"

#include "recv/receiver/transports/zav_quic_connection.h"
#include "recv/receiver/transports/zav_tcp_connection.h"
#include "recv/receiver/transports/zav_udp_connection.h"

#include <chrono>
#include <stdexcept>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr uint32_t loopback_ipv4 = 0x0100007F;  // 127.0.0.1 in network order

std::size_t index_of(e_stream stream) { return stream == e_stream::video ? 0 : 1; }

// A receiver that did not start is no receiver: it goes at once. One that
// cannot be built (no socket, no memory) is none either.
template <class Connection, class... Args>
void open_receiver(std::unique_ptr<Connection>& receiver, Args&&... args)
{
    try {
        receiver = std::make_unique<Connection>(std::forward<Args>(args)...);
    } catch (const std::exception&) {
        receiver.reset();
    }
    if (receiver && receiver->failed()) receiver.reset();
}

}  // namespace

transport_switches zivurav_client::switches()
{
    transport_switches s;
    s.multicast_allowed = multicast_allowed_;
    s.udp_enabled = udp_enabled_;
    s.udp_loopback = udp_loopback_;
    s.tcp_enabled = tcp_enabled_;
    s.tcp_loopback = tcp_loopback_;
    s.quic_enabled = quic_enabled_;
    s.quic_loopback = quic_loopback_;
    s.source_is_loopback = source_ipv4_ == loopback_ipv4;
    return s;
}

bool zivurav_client::has_multicast(e_multicast_group group)
{
    return multicast_[int(group)].receiver != nullptr;
}

bool zivurav_client::multicast_endpoint_known(e_multicast_group group)
{
    return !multicast_[int(group)].endpoint.address().is_unspecified();
}

void zivurav_client::open_multicast(e_multicast_group group)
{
    auto& slot = multicast_[int(group)];
    if (slot.receiver || slot.endpoint.address().is_unspecified()) return;
    // An id of the source's that is no number gives no group.
    open_receiver(slot.receiver, queue(), slot.id, slot.endpoint);
}

void zivurav_client::close_multicast(e_multicast_group group)
{
    multicast_[int(group)].receiver.reset();
}

std::optional<uint16_t> zivurav_client::open_transport(e_stream stream, e_transport transport)
{
    const std::size_t i = index_of(stream);
    switch (transport) {
    case e_transport::udp:
        if (!udp_[i].receiver) open_receiver(udp_[i].receiver, queue(), udp_[i].id, allowed_local_);
        if (udp_[i].receiver) return udp_[i].receiver->port();
        break;
    case e_transport::tcp:
        if (!tcp_[i].receiver) open_receiver(tcp_[i].receiver, queue(), allowed_local_);
        if (tcp_[i].receiver) return tcp_[i].receiver->port();
        break;
    case e_transport::quic:
        if (!quic_[i].receiver) open_receiver(quic_[i].receiver, queue(), quic_[i].id);
        if (quic_[i].receiver) return quic_[i].receiver->port();
        break;
    }
    return std::nullopt;
}

void zivurav_client::close_transport(e_stream stream, e_transport transport)
{
    const std::size_t i = index_of(stream);
    switch (transport) {
    case e_transport::udp: udp_[i].receiver.reset(); break;
    case e_transport::tcp: tcp_[i].receiver.reset(); break;
    case e_transport::quic: quic_[i].receiver.reset(); break;
    }
}

std::string zivurav_client::stream_id(e_stream stream, e_transport transport)
{
    return transport == e_transport::quic ? quic_[index_of(stream)].id : udp_[index_of(stream)].id;
}

void zivurav_client::set_wanted(e_stream stream, bool wanted)
{
    const std::size_t i = index_of(stream);
    wanted_[i] = wanted;
    // The request goes out right after this; its offer is what the source
    // answers from then on.
    const bool offered = udp_[i].receiver || tcp_[i].receiver || quic_[i].receiver;
    offered_at_[i] = wanted && offered ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
}

void zivurav_client::keep_first_transport(e_message_kind kind, e_source_type source)
{
    if (kind != e_message_kind::video && kind != e_message_kind::audio) return;
    const std::size_t i = kind == e_message_kind::video ? 0 : 1;
    std::lock_guard lock(stream_lock_);
    // What the source queued on the control connection before it read the
    // offer arrives after the offer went out; it says nothing of where the
    // source sends next.
    if (source == e_source_type::control && std::chrono::steady_clock::now() - offered_at_[i] < offer_grace) return;
    if (udp_[i].receiver && source != e_source_type::udp_unicast) udp_[i].receiver.reset();
    if (tcp_[i].receiver && source != e_source_type::multi_tcp) tcp_[i].receiver.reset();
    if (quic_[i].receiver && source != e_source_type::quic) quic_[i].receiver.reset();
}

void zivurav_client::drop_transports(bool udp, bool tcp, bool quic)
{
    std::lock_guard lock(stream_lock_);
    for (auto& slot : multicast_) {
        slot.receiver.reset();
        slot.endpoint = asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0);
        slot.id.clear();
    }
    wanted_[0] = wanted_[1] = false;
    offered_at_[0] = offered_at_[1] = {};
    multicast_allowed_ = false;
    multicast_quality_ = 1;
    quality_timestamp_ = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        // The ids of our own slots stay: they are this connection's for life.
        if (udp) udp_[i].receiver.reset();
        if (tcp) tcp_[i].receiver.reset();
        if (quic) quic_[i].receiver.reset();
    }
}

}  // namespace Zurudezave::ZAV::Zivurav
