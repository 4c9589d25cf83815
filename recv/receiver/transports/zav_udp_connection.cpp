/*
 * Opens a UDP receiver that delivers its messages to this object, in one of two ways. The unicast
 * constructor draws port numbers from a shared counter until a receiver opens; the multicast
 * constructor makes a single attempt at the given group and port. Neither throws when opening
 * fails: the hold is left without a receiver, and failed() reads that.
 */
#include "recv/receiver/transports/zav_udp_connection.h"

#include "recv/receiver/transports/stream_id.h"
#include "runtime/log/debug_sink.h"
#include "runtime/shared/next_port.h"

namespace Zurudezave::ZAV::Zivurav {

using ZAV_multicast::receive::zivurav;

zav_udp_connection::zav_udp_connection(received_buffer_queue& connection, const std::string& stream_id,
                                       const std::vector<allowed_subnet>& allowed)
    : multicast_(false),
      writer_(connection, e_source_type::udp_unicast, false, L"%s receiving via %s-UDP", "unicast"),
      hold_(std::make_unique<udp_receiver_hold>())
{
    zivurav::settings settings;
    settings.stream_id = parse_stream_id(stream_id);
    settings.allowed_subnets = allowed;
    for (unsigned tries = 0; tries < 65535; ++tries) {
        // The remainder lies between 0 and 65534: a counter at 65535 gives 0, which is skipped
        // because it names no fixed port, and 65536 gives 1. The counter moves on even when a try
        // fails.
        const auto candidate = static_cast<std::uint16_t>(udp_next_port().fetch_add(1) % 65535);
        if (candidate == 0) continue;
        settings.port = candidate;
        auto receiver = std::make_unique<zivurav>(settings, *this);
        // The failed receiver is destroyed here, before the next candidate is tried.
        if (receiver->open_failed()) continue;
        hold_->receiver = std::move(receiver);
        hold_->port = candidate;
        break;
    }
}

zav_udp_connection::zav_udp_connection(received_buffer_queue& connection, const std::string& stream_id,
                                       const asio::ip::udp::endpoint& group)
    : multicast_(true),
      writer_(connection, e_source_type::udp_multicast, true, L"%s receiving via %s-UDP", "multicast"),
      hold_(std::make_unique<udp_receiver_hold>())
{
    // Parsed first, so that a bad id throws before the attempt is logged.
    const std::uint32_t id = parse_stream_id(stream_id);
    const std::string group_text = group.address().to_string();
    debug_sink()(L"ZAVR", L"%s attempting to receive multicast stream @ %s:%d %s", connection.source_name(),
                 group_text.c_str(), static_cast<int>(group.port()), stream_id.c_str());
    zivurav::settings settings;
    settings.address = group.address();
    settings.port = group.port();
    settings.stream_id = id;
    auto receiver = std::make_unique<zivurav>(settings, *this);
    if (!receiver->open_failed()) hold_->receiver = std::move(receiver);
}

// The receiver's decode thread calls into this object until the receiver is
// gone, so it goes first, while the writer still stands. A multicast adapter
// took no port from the counter and gives none back.
zav_udp_connection::~zav_udp_connection()
{
    if (multicast_) hold_->receiver.reset();
    hold_.reset();
}

}  // namespace Zurudezave::ZAV::Zivurav
