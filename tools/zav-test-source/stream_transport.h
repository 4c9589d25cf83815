#pragma once
// The stream transports the source sends one stream (video or audio) over
// when the receiver offers them: multi-TCP to the receiver's TCP port, UDP
// in parity groups to its unicast port and stream id, or a QUIC stream keyed
// by its stream id. Each one is the wire format's sending end from
// recv/transports/test_senders; the control connection carries the stream
// when none is open.
#include "tools/zav-test-source/receiver_session.h"
#include "tools/zav-test-source/source_settings.h"

#include <poll.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

// What became of a message handed to a transport.
enum class e_sent {
    sent,     // on its way (or queued to be written)
    dropped,  // the receiver reads too slowly: left out, the stream goes on
    failed,   // the transport is broken and should go
};

class stream_transport {
public:
    virtual ~stream_transport() = default;
    // Sends one whole message; never waits for a slow receiver.
    virtual e_sent send(const std::vector<std::uint8_t>& message) = 0;
    // Writes what is queued as far as the sockets take it, without waiting.
    // false: the transport is broken and should go.
    virtual bool flush() { return true; }
    // Adds the sockets that have queued bytes, asking to be told when they
    // take more, to the worker's poll set.
    virtual void add_pending(std::vector<pollfd>&) const {}
    virtual const char* name() const = 0;
};

// Opens `kind` for a stream with this offer towards the receiver at
// `receiver_address` (IPv4 text, the control connection's peer), sending
// from `local_address` (the control connection's own address). Null, with
// `why` filled, when the offer lacks that transport or it cannot connect
// within transport_connect_timeout_ms. udp_drop_one_in > 0 leaves out every
// Nth datagram, counted over the transport's life.
std::unique_ptr<stream_transport> open_stream_transport(e_transport kind, const stream_offer& offer,
                                                        const std::string& receiver_address,
                                                        const std::string& local_address, int udp_drop_one_in,
                                                        std::string* why);

// The 16-byte key that starts a QUIC stream for the receiver whose stream id
// is `id`: the id's four low bytes, each XOR a fixed byte, then twelve fixed
// bytes, as receivers of this system expect.
std::array<std::uint8_t, 16> quic_stream_key_of(std::uint32_t id);

// Sends one stream to a multicast group (the receiver joins it) in the same
// datagrams as UDP unicast, with TTL 1 and loop-back on so that a receiver
// on this host hears it too, leaving from `interface` (IPv4 text; empty: the
// system's route). Null, with `why` filled, when the socket cannot be made.
std::unique_ptr<stream_transport> open_multicast_transport(const std::string& group, std::uint16_t port,
                                                           std::uint32_t id, const std::string& interface,
                                                           std::string* why);

const char* transport_name(e_transport kind);

}  // namespace Zurudezave::ZAV::TestSource
