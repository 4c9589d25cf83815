#pragma once
// What the outgoing path needs of its connection: where messages go, the
// configuration snapshot, the decoder preferences and the stream transports.
// The connection implements it; tests give a stand-in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

enum class e_stream { video, audio };
enum class e_transport { udp, tcp, quic };
enum class e_multicast_group { video_low = 0, video_high = 1, audio = 2 };

// The receive switches the connection took from the configuration, and
// whether its source is this machine (127.0.0.1).
struct transport_switches {
    bool multicast_allowed = false;
    bool udp_enabled = false, udp_loopback = false;
    bool tcp_enabled = false, tcp_loopback = false;
    bool quic_enabled = false, quic_loopback = false;
    bool source_is_loopback = false;

    // Whether the connection can receive by any transport of its own.
    bool any() const noexcept { return multicast_allowed || udp_enabled || tcp_enabled || quic_enabled; }
    // Enabled, and either the source is not on this machine or loopback is on.
    bool usable(e_transport t) const noexcept
    {
        switch (t) {
        case e_transport::udp: return udp_enabled && (!source_is_loopback || udp_loopback);
        case e_transport::tcp: return tcp_enabled && (!source_is_loopback || tcp_loopback);
        case e_transport::quic: return quic_enabled && (!source_is_loopback || quic_loopback);
        }
        return false;
    }
};

struct preferred_gpu {
    std::string name;
    bool exact = true;
    bool operator==(const preferred_gpu&) const = default;
};

struct decoder_preferences {
    std::uint64_t flags = 0;     // bit 0 hardware, bit 1 software, bit 2 licensed
    std::int32_t generation = 0;  // grows whenever the GPU list changes
    std::vector<preferred_gpu> gpus;
};

class outgoing_target {
public:
    virtual transport_switches switches() = 0;

    virtual bool has_nested_receiver() = 0;
    // To the nested (failover or routing) receiver's source.
    virtual bool forward_to_nested(const std::string& text, std::int64_t timecode) = 0;
    // Over the control connection with the current message version; false
    // when it cannot go (disconnected, sender failed).
    virtual bool send(const std::string& text, std::int64_t timecode) = 0;

    // Read and changed by the client thread only.
    virtual decoder_preferences& preferences() = 0;

    virtual void lock_streams() = 0;
    virtual void unlock_streams() = 0;

    // The rest is called with the stream lock held.
    virtual void set_quality_timestamp(std::int64_t timestamp) = 0;
    virtual std::int32_t multicast_quality() = 0;  // 0 low, 1 high, 2 other
    virtual void set_multicast_quality(std::int32_t quality) = 0;
    virtual bool has_multicast(e_multicast_group group) = 0;
    // Whether the source told the group's endpoint (its address is specified).
    virtual bool multicast_endpoint_known(e_multicast_group group) = 0;
    // Joins the group from its stored endpoint and id.
    virtual void open_multicast(e_multicast_group group) = 0;
    virtual void close_multicast(e_multicast_group group) = 0;
    // The port of the stream's receiver of this transport, made when there is
    // none; nothing when a new one did not start (it is gone again).
    virtual std::optional<std::uint16_t> open_transport(e_stream stream, e_transport transport) = 0;
    virtual void close_transport(e_stream stream, e_transport transport) = 0;
    // The connection's stream id for UDP unicast and QUIC, decimal text.
    virtual std::string stream_id(e_stream stream, e_transport transport) = 0;
    virtual void set_wanted(e_stream stream, bool wanted) = 0;

protected:
    ~outgoing_target() = default;
};

}  // namespace Zurudezave::ZAV::Zivurav
