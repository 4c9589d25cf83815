#include "recv/receiver/transports/zav_quic_connection.h"

#include "recv/receiver/transports/stream_id.h"

namespace Zurudezave::ZAV::Zivurav {

zav_quic_connection::zav_quic_connection(received_buffer_queue& connection, const std::string& stream_id)
    : writer_(connection, e_source_type::quic, true, L"%s receiving via QUIC")
{
    const ZAV_quic::stream_key key = quic_stream_key_for_id(parse_stream_id(stream_id));
    auto receiver = std::make_unique<ZAV_quic::zivurav_type>(key, *this);
    if (receiver->inactive.load()) {
        hold_ = std::make_unique<quic_receiver_hold>();
        return;
    }
    port_ = static_cast<std::uint16_t>(receiver->port());
    hold_ = std::make_unique<quic_receiver_hold>(std::move(receiver));
}

// The listener's workers call into this object until the receiver is gone,
// so it goes first, while the writer still stands.
zav_quic_connection::~zav_quic_connection() { hold_.reset(); }

}  // namespace Zurudezave::ZAV::Zivurav
