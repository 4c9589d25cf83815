#include "tools/zav-test-source/stream_transport.h"

#include "recv/transports/test_senders/quic/quic_test_sender.h"
#include "recv/transports/test_senders/tcp/tcp_stream_sender.h"
#include "recv/transports/test_senders/udp/udp_test_sender.h"

#include <chrono>

namespace Zurudezave::ZAV::TestSource {

namespace {

constexpr std::uint8_t quic_id_mask[4] = {0x5a, 0xc3, 0x3c, 0xa5};
constexpr std::uint8_t quic_key_tail[12] = {0x7a, 0x61, 0x76, 0x72, 0x2d, 0x71,
                                            0x75, 0x69, 0x63, 0x2d, 0x6b, 0x31};
// The receiver connects back to the multi-TCP sender from each of its
// adapters; the back-connections that arrive this soon share the stream,
// later ones are not waited for.
constexpr auto back_connection_wait = std::chrono::milliseconds(200);
// QUIC queues what is sent until it is acknowledged; waiting for that after
// every message keeps at most one message held for a receiver that stalls,
// and a receiver that stalls this long loses the transport.
constexpr int quic_flush_timeout_ms = 1000;

class multitcp_transport final : public stream_transport {
public:
    bool open(const stream_offer& o, const std::string& receiver, const std::string& local, std::string* why)
    {
        asio::error_code ec;
        const auto to = asio::ip::make_address_v4(receiver, ec);
        const auto from = asio::ip::make_address_v4(local, ec);
        if (ec || !sender_.connect({to, o.tcp_port}, from, std::chrono::milliseconds(transport_connect_timeout_ms))) {
            *why = "no multi-TCP connection to " + receiver + ":" + std::to_string(o.tcp_port);
            return false;
        }
        sender_.wait_for_connections(2, back_connection_wait);
        return true;
    }
    bool send(const std::vector<std::uint8_t>& m) override { return sender_.send_message(m.data(), m.size()); }
    const char* name() const override { return "multi-TCP"; }

private:
    zav_test_sender::tcp_stream_sender sender_;
};

class udp_transport final : public stream_transport {
public:
    explicit udp_transport(int drop_one_in) : drop_one_in_(drop_one_in) {}
    bool open(const stream_offer& o, const std::string& receiver, std::string* why)
    {
        asio::error_code ec;
        const auto to = asio::ip::make_address_v4(receiver, ec);
        if (ec || !sender_.open({to, o.udp_port}, o.udp_id)) {
            *why = "no UDP socket towards " + receiver + ":" + std::to_string(o.udp_port);
            return false;
        }
        return true;
    }
    bool send(const std::vector<std::uint8_t>& m) override
    {
        if (drop_one_in_ <= 0) return sender_.send_message(m.data(), m.size());
        // Drops spaced N apart: with N of 16 or more no parity group of 16
        // ever loses two, so the receiver repairs every one.
        return sender_.send_message(m.data(), m.size(), [this](std::uint16_t) {
            return ++counted_ % std::uint64_t(drop_one_in_) == 0;
        });
    }
    const char* name() const override { return "UDP"; }

private:
    Zurudezave::ZAV::test_senders::udp_test_sender sender_;
    int drop_one_in_;
    std::uint64_t counted_ = 0;
};

class quic_transport final : public stream_transport {
public:
    bool open(const stream_offer& o, const std::string& receiver, std::string* why)
    {
        if (!sender_.connect(receiver, o.quic_port, transport_connect_timeout_ms)) {
            *why = "no QUIC connection to " + receiver + ":" + std::to_string(o.quic_port);
            return false;
        }
        stream_ = sender_.open_stream();
        if (stream_ < 0 || !sender_.send_key(stream_, quic_stream_key_of(o.quic_id))) {
            *why = "no QUIC stream to " + receiver + ":" + std::to_string(o.quic_port);
            return false;
        }
        return true;
    }
    bool send(const std::vector<std::uint8_t>& m) override
    {
        return sender_.send_message(stream_, m.data(), std::uint32_t(m.size())) &&
               sender_.flush(quic_flush_timeout_ms);
    }
    const char* name() const override { return "QUIC"; }

private:
    zav_test_senders::quic::quic_test_sender sender_;
    std::int64_t stream_ = -1;
};

}  // namespace

std::array<std::uint8_t, 16> quic_stream_key_of(std::uint32_t id)
{
    std::array<std::uint8_t, 16> key{};
    for (unsigned i = 0; i < 4; ++i) key[i] = std::uint8_t(((id >> (8 * i)) & 0xff) ^ quic_id_mask[i]);
    for (unsigned i = 0; i < 12; ++i) key[4 + i] = quic_key_tail[i];
    return key;
}

const char* transport_name(e_transport kind)
{
    switch (kind) {
    case e_transport::multitcp: return "multitcp";
    case e_transport::udp: return "udp";
    case e_transport::quic: return "quic";
    case e_transport::control: break;
    }
    return "tcp";
}

std::unique_ptr<stream_transport> open_stream_transport(e_transport kind, const stream_offer& offer,
                                                        const std::string& receiver_address,
                                                        const std::string& local_address, int udp_drop_one_in,
                                                        std::string* why)
{
    std::string ignored;
    if (!why) why = &ignored;
    switch (kind) {
    case e_transport::multitcp:
        if (offer.tcp_port) {
            auto t = std::make_unique<multitcp_transport>();
            if (t->open(offer, receiver_address, local_address, why)) return t;
            return nullptr;
        }
        break;
    case e_transport::udp:
        if (offer.udp_port) {
            auto t = std::make_unique<udp_transport>(udp_drop_one_in);
            if (t->open(offer, receiver_address, why)) return t;
            return nullptr;
        }
        break;
    case e_transport::quic:
        if (offer.quic_port) {
            auto t = std::make_unique<quic_transport>();
            if (t->open(offer, receiver_address, why)) return t;
            return nullptr;
        }
        break;
    case e_transport::control:
        *why = "the control connection carries the stream";
        return nullptr;
    }
    *why = std::string("the receiver offers no ") + transport_name(kind) + " transport";
    return nullptr;
}

}  // namespace Zurudezave::ZAV::TestSource
