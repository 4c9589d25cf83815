#include "recv/transports/test_senders/udp/udp_test_sender.h"

#include "recv/runtime/scramble/scramble_keyed.h"

#include <asio/ip/multicast.hpp>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace Zurudezave::ZAV::test_senders {

namespace {
constexpr std::size_t header_bytes = 7;
constexpr std::size_t payload_bytes = 1440;
constexpr std::size_t group_data = 15;
constexpr std::size_t group_bytes = group_data * payload_bytes;

void put_header(std::uint8_t* p, std::uint16_t sequence, std::uint8_t kind, std::uint32_t stream_id)
{
    p[0] = static_cast<std::uint8_t>(sequence);
    p[1] = static_cast<std::uint8_t>(sequence >> 8);
    p[2] = kind;
    for (int i = 0; i < 4; ++i) p[3 + i] = static_cast<std::uint8_t>(stream_id >> (8 * i));
}

std::size_t group_total(std::size_t size) { return size == 0 ? 1 : (size + group_bytes - 1) / group_bytes; }
}  // namespace

std::size_t udp_message_datagrams(std::size_t size) { return group_total(size) * 16; }

std::vector<udp_datagram> build_udp_message(std::uint16_t first_sequence, std::uint32_t stream_id, const void* data,
                                            std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t groups = group_total(size);
    std::vector<udp_datagram> out;
    out.reserve(groups * 16);
    std::size_t offset = 0;
    std::uint16_t sequence = first_sequence & 0xFFF0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint8_t kind = 0;
        if (g == 0) kind |= 1;
        if (g + 1 == groups) kind |= 2;
        const std::size_t first = out.size();
        std::size_t longest = 0;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < group_data; ++i) {
            const std::size_t n = std::min(payload_bytes, size - offset);
            udp_datagram d(header_bytes + n);
            put_header(d.data(), static_cast<std::uint16_t>(sequence + i), kind, stream_id);
            if (n) std::memcpy(d.data() + header_bytes, bytes + offset, n);
            offset += n;
            longest = std::max(longest, d.size());
            sum += static_cast<std::uint32_t>(n);
            out.push_back(std::move(d));
        }
        // Parity: the whole data datagrams XORed, zero-extended to the
        // longest, then the sum of their payload lengths.
        udp_datagram p(header_bytes + longest + 4, 0);
        put_header(p.data(), static_cast<std::uint16_t>(sequence + 15), kind, stream_id);
        for (std::size_t i = first; i < first + group_data; ++i)
            for (std::size_t j = 0; j < out[i].size(); ++j) p[header_bytes + j] ^= out[i][j];
        for (int i = 0; i < 4; ++i) p[header_bytes + longest + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        out.push_back(std::move(p));
        sequence = static_cast<std::uint16_t>(sequence + 16);
    }
    return out;
}

udp_test_sender::udp_test_sender() : socket_(context_) {}
udp_test_sender::~udp_test_sender() { close(); }

bool udp_test_sender::open(const asio::ip::udp::endpoint& destination, std::uint32_t stream_id,
                           const asio::ip::address& interface)
{
    close();
    std::error_code ec;
    socket_.open(destination.protocol(), ec);
    if (ec) return false;
    socket_.set_option(asio::socket_base::send_buffer_size(4 * 1024 * 1024), ec);
    if (destination.address().is_multicast() && destination.address().is_v4()) {
        socket_.set_option(asio::ip::multicast::hops(1), ec);
        if (!interface.is_unspecified() && interface.is_v4())
            socket_.set_option(asio::ip::multicast::outbound_interface(interface.to_v4()), ec);
        if (ec) return false;
    }
    const asio::ip::address local = interface.is_unspecified()
                                        ? (destination.protocol() == asio::ip::udp::v4()
                                               ? asio::ip::address(asio::ip::address_v4::any())
                                               : asio::ip::address(asio::ip::address_v6::any()))
                                        : interface;
    socket_.bind(asio::ip::udp::endpoint(local, 0), ec);
    if (ec) return false;
    destination_ = destination;
    stream_id_ = stream_id;
    return true;
}

void udp_test_sender::close()
{
    std::error_code ignored;
    if (socket_.is_open()) socket_.close(ignored);
}

bool udp_test_sender::send_message(const void* data, std::size_t size,
                                   const std::function<bool(std::uint16_t)>& drop)
{
    const std::vector<udp_datagram> datagrams = build_udp_message(next_sequence_, stream_id_, data, size);
    next_sequence_ = static_cast<std::uint16_t>(next_sequence_ + datagrams.size());
    for (const udp_datagram& d : datagrams) {
        const std::uint16_t sequence = static_cast<std::uint16_t>(d[0] | (d[1] << 8));
        if (drop && drop(sequence)) continue;
        if (!send_raw(d.data(), d.size())) return false;
    }
    return true;
}

bool udp_test_sender::send_raw(const void* data, std::size_t size)
{
    std::error_code ec;
    // Blocking: a full send buffer waits instead of losing the datagram.
    socket_.send_to(asio::buffer(data, size), destination_, 0, ec);
    return !ec;
}

bool udp_test_sender::send_control()
{
    std::uint8_t d[header_bytes];
    put_header(d, 0, 4, stream_id_);
    return send_raw(d, sizeof d);
}

std::optional<asio::ip::udp::endpoint> udp_test_sender::receive_control_reply(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{socket_.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        std::uint8_t reply[64];
        asio::ip::udp::endpoint from;
        std::error_code ec;
        const std::size_t n = socket_.receive_from(asio::buffer(reply), from, 0, ec);
        if (ec || n != header_bytes) continue;
        // Scrambled with our own port as the parameter.
        Zivurav::descramble_keyed(reply, n, local_endpoint().port());
        std::uint8_t expected[header_bytes];
        put_header(expected, 0x8000, 4, stream_id_);
        if (std::memcmp(reply, expected, header_bytes) == 0) return from;
    }
}

asio::ip::udp::endpoint udp_test_sender::local_endpoint() const
{
    std::error_code ec;
    return socket_.local_endpoint(ec);
}

}  // namespace Zurudezave::ZAV::test_senders
