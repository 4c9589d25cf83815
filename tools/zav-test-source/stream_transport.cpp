#include "tools/zav-test-source/stream_transport.h"

#include "recv/transports/test_senders/quic/quic_test_sender.h"
#include "recv/transports/test_senders/tcp/tcp_stream_sender.h"
#include "recv/transports/test_senders/udp/udp_test_sender.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>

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

// Packets go out round-robin over the receiver's connections, each
// connection written without waiting from its own queue; the queues
// together hold at most max_queued_transport_bytes (plus one message when
// they were empty), so a receiver that stops reading costs dropped frames,
// never a blocked worker.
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
        take_connections();
        return true;
    }

    e_sent send(const std::vector<std::uint8_t>& m) override
    {
        take_connections();
        if (queues_.empty()) return e_sent::failed;
        const std::size_t packets = std::max<std::size_t>(1, (m.size() + max_piece - 1) / max_piece);
        const std::size_t bytes = m.size() + packets * sender_type::header_size;
        if (queued_ > 0 && queued_ + bytes > max_queued_transport_bytes) return e_sent::dropped;
        std::size_t done = 0;
        do {
            const std::size_t piece = std::min(max_piece, m.size() - done);
            const bool last = done + piece == m.size();
            const std::size_t field = sender_type::header_size + piece;
            std::vector<std::uint8_t> packet(field);
            packet[0] = std::uint8_t(field & 0xff);
            packet[1] = std::uint8_t(field >> 8);
            packet[2] = std::uint8_t(sequence_ & 0xff);
            packet[3] = std::uint8_t(sequence_ >> 8);
            packet[4] = 0;
            packet[5] = last ? sender_type::flag_last : 0;
            std::copy_n(m.data() + done, piece, packet.data() + sender_type::header_size);
            ++sequence_;
            queues_[next_++ % queues_.size()].packets.push_back(std::move(packet));
            done += piece;
        } while (done < m.size());
        queued_ += bytes;
        return flush() ? e_sent::sent : e_sent::failed;
    }

    bool flush() override
    {
        for (connection_queue& q : queues_) {
            while (!q.packets.empty()) {
                const std::vector<std::uint8_t>& p = q.packets.front();
                const ssize_t n = ::send(q.fd, p.data() + q.offset, p.size() - q.offset, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                    if (errno == EINTR) continue;
                    return false;
                }
                q.offset += std::size_t(n);
                if (q.offset < p.size()) continue;
                queued_ -= p.size();
                q.packets.pop_front();
                q.offset = 0;
            }
        }
        return true;
    }

    void add_pending(std::vector<pollfd>& fds) const override
    {
        for (const connection_queue& q : queues_)
            if (!q.packets.empty()) fds.push_back({q.fd, POLLOUT, 0});
    }

    const char* name() const override { return "multi-TCP"; }

private:
    using sender_type = zav_test_sender::tcp_stream_sender;
    static constexpr std::size_t max_piece = sender_type::max_packet - sender_type::header_size;

    struct connection_queue {
        int fd = -1;
        std::deque<std::vector<std::uint8_t>> packets;
        std::size_t offset = 0;  // bytes of packets.front() already written
    };

    // Back-connections that arrive late join the round-robin.
    void take_connections()
    {
        sender_.wait_for_connections(0, std::chrono::milliseconds(0));
        while (queues_.size() < sender_.connection_count())
            queues_.push_back({sender_.connection(queues_.size()).native_handle(), {}, 0});
    }

    sender_type sender_;  // connects and owns the sockets; we write them
    std::vector<connection_queue> queues_;
    std::size_t queued_ = 0;  // bytes in all queues, headers included
    std::size_t next_ = 0;
    std::uint16_t sequence_ = 0;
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
    bool open_group(const std::string& group, std::uint16_t port, std::uint32_t id, const std::string& interface,
                    std::string* why)
    {
        asio::error_code ec;
        const auto to = asio::ip::make_address_v4(group, ec);
        asio::ip::address from;
        if (!ec && !interface.empty()) from = asio::ip::make_address_v4(interface, ec);
        if (ec || !to.is_multicast() || !sender_.open({to, port}, id, from)) {
            *why = "no multicast socket towards " + group + ":" + std::to_string(port);
            return false;
        }
        name_ = "multicast";
        return true;
    }
    // A UDP socket does not wait for the receiver, only for the local
    // interface to take the datagrams, so writing in place never stalls on
    // a receiver that stops reading.
    e_sent send(const std::vector<std::uint8_t>& m) override
    {
        bool ok;
        if (drop_one_in_ <= 0) ok = sender_.send_message(m.data(), m.size());
        // Drops spaced N apart: with N of 16 or more no parity group of 16
        // ever loses two, so the receiver repairs every one.
        else ok = sender_.send_message(m.data(), m.size(), [this](std::uint16_t) {
            return ++counted_ % std::uint64_t(drop_one_in_) == 0;
        });
        return ok ? e_sent::sent : e_sent::failed;
    }
    const char* name() const override { return name_; }

private:
    Zurudezave::ZAV::test_senders::udp_test_sender sender_;
    int drop_one_in_;
    std::uint64_t counted_ = 0;
    const char* name_ = "UDP";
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
    e_sent send(const std::vector<std::uint8_t>& m) override
    {
        return sender_.send_message(stream_, m.data(), std::uint32_t(m.size())) &&
                       sender_.flush(quic_flush_timeout_ms)
                   ? e_sent::sent
                   : e_sent::failed;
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

std::unique_ptr<stream_transport> open_multicast_transport(const std::string& group, std::uint16_t port,
                                                           std::uint32_t id, const std::string& interface,
                                                           std::string* why)
{
    std::string ignored;
    auto t = std::make_unique<udp_transport>(0);
    if (t->open_group(group, port, id, interface, why ? why : &ignored)) return t;
    return nullptr;
}

const char* transport_name(e_transport kind)
{
    switch (kind) {
    case e_transport::multitcp: return "multitcp";
    case e_transport::udp: return "udp";
    case e_transport::quic: return "quic";
    case e_transport::multicast: return "multicast";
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
    case e_transport::multicast:  // groups of the source's own: open_multicast_transport
    case e_transport::control:
        *why = "the control connection carries the stream";
        return nullptr;
    }
    *why = std::string("the receiver offers no ") + transport_name(kind) + " transport";
    return nullptr;
}

}  // namespace Zurudezave::ZAV::TestSource
