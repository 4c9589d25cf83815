#pragma once
// A UDP stream source for tests and the test source program: it cuts each
// message into groups of 15 data datagrams plus one parity datagram, sends
// them to a unicast address or a multicast group, and asks for the
// receiver's control reply. Written from the wire format alone.
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Zurudezave::ZAV::test_senders {

using udp_datagram = std::vector<std::uint8_t>;

// The datagrams of one message, in sending order (per group the data
// datagrams 0 to 14, then the parity datagram), its first group numbered
// from first_sequence (rounded down to a multiple of 16). Every data payload
// is full (1,440 bytes) except towards the end of the message; an empty
// message still fills one group.
std::vector<udp_datagram> build_udp_message(std::uint16_t first_sequence, std::uint32_t stream_id, const void* data,
                                            std::size_t size);

// The same datagrams laid out in storage, datagram i at i * 1,464 bytes,
// with their lengths; storage and lengths are resized as needed.
void encode_udp_message(std::uint16_t first_sequence, std::uint32_t stream_id, const void* data, std::size_t size,
                        std::vector<std::uint8_t>& storage, std::vector<std::uint16_t>& lengths);

// Datagrams per message of size bytes, parity included.
std::size_t udp_message_datagrams(std::size_t size);

class udp_test_sender {
public:
    udp_test_sender();
    ~udp_test_sender();
    udp_test_sender(const udp_test_sender&) = delete;
    udp_test_sender& operator=(const udp_test_sender&) = delete;

    // For a multicast destination, interface names the local IPv4 address the
    // datagrams leave from (unspecified: the system's choice).
    bool open(const asio::ip::udp::endpoint& destination, std::uint32_t stream_id,
              const asio::ip::address& interface = asio::ip::address());
    void close();

    // drop(sequence) true leaves that datagram out, to imitate a loss.
    bool send_message(const void* data, std::size_t size,
                      const std::function<bool(std::uint16_t sequence)>& drop = {});
    // Sends raw bytes as one datagram (for malformed input).
    bool send_raw(const void* data, std::size_t size);
    // Sends raw datagrams, all of one size but the last (which may be
    // shorter), as one send that the system cuts into datagrams where the
    // path allows, so that the receiver may get them as one coalesced read;
    // else one by one.
    bool send_run(const std::vector<udp_datagram>& datagrams);
    // A control datagram; the receiver answers from each of its sockets.
    bool send_control();
    // The sender of the next control reply that names our stream id, or
    // nothing when none came in time.
    std::optional<asio::ip::udp::endpoint> receive_control_reply(std::chrono::milliseconds timeout);

    std::uint16_t next_sequence() const { return next_sequence_; }
    void set_next_sequence(std::uint16_t sequence) { next_sequence_ = sequence & 0xFFF0; }
    asio::ip::udp::endpoint local_endpoint() const;

private:
    // Sends the stored datagrams with these indices, in this order.
    bool send_datagrams(const std::vector<std::size_t>& order);

    asio::io_context context_;
    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint destination_;
    std::uint32_t stream_id_ = 0;
    std::uint16_t next_sequence_ = 0;
    // The datagrams of the message being sent, at a fixed stride, and their
    // lengths; kept so that sending allocates nothing.
    std::vector<std::uint8_t> storage_;
    std::vector<std::uint16_t> lengths_;
    // Cleared when the path refuses segmentation offload.
    bool segmentation_ = true;
};

}  // namespace Zurudezave::ZAV::test_senders
