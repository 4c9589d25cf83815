/*
 * Cuts a message into groups of 15 data datagrams and one XOR parity datagram and sends them over
 * a blocking UDP socket. encode_udp_message lays the datagrams out at a fixed stride; send_message
 * then picks the indices to send and send_datagrams turns them into batched system calls. The
 * segmentation_ flag is shared with send_run: once a send is refused for it, both fall back to one
 * datagram per send. open has to succeed before anything is sent, since it sets the destination
 * and the stream id that the headers carry.
 */
#include "recv/transports/test_senders/udp/udp_test_sender.h"

#include "runtime/scramble/scramble_keyed.h"

#include <asio/ip/multicast.hpp>

#include <poll.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <cstring>

namespace Zurudezave::ZAV::test_senders {

namespace {
constexpr std::size_t header_bytes = 7;
constexpr std::size_t payload_bytes = 1440;
constexpr std::size_t group_data = 15;
// 21,600 message bytes fill one group.
constexpr std::size_t group_bytes = group_data * payload_bytes;
// Room for the largest datagram, the parity one: header, a whole data
// datagram and the length sum.
constexpr std::size_t udp_datagram_stride = 1464;

// Writes byte by byte, so the wire order is little-endian on any host: sequence 0x1234 goes out as
// 34 12.
void put_header(std::uint8_t* p, std::uint16_t sequence, std::uint8_t kind, std::uint32_t stream_id)
{
    p[0] = static_cast<std::uint8_t>(sequence);
    p[1] = static_cast<std::uint8_t>(sequence >> 8);
    p[2] = kind;
    for (int i = 0; i < 4; ++i) p[3 + i] = static_cast<std::uint8_t>(stream_id >> (8 * i));
}

// Rounds up: 21,600 bytes make one group, 21,601 make two. Size 0 is a case of its own because the
// division would give no group at all.
std::size_t group_total(std::size_t size) { return size == 0 ? 1 : (size + group_bytes - 1) / group_bytes; }
}  // namespace

std::size_t udp_message_datagrams(std::size_t size) { return group_total(size) * 16; }

// Both vectors are resized to whole groups, so lengths.size() is the datagram count and a multiple
// of 16. data may be null when size is 0.
void encode_udp_message(std::uint16_t first_sequence, std::uint32_t stream_id, const void* data, std::size_t size,
                        std::vector<std::uint8_t>& storage, std::vector<std::uint16_t>& lengths)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t groups = group_total(size);
    storage.resize(groups * 16 * udp_datagram_stride);
    lengths.resize(groups * 16);
    std::size_t offset = 0;
    // The low four bits are the index within the group, so the first sequence must be a multiple
    // of 16: 0x1237 becomes 0x1230, and adding 0 to 15 never carries into the group number.
    std::uint16_t sequence = first_sequence & 0xFFF0;
    for (std::size_t g = 0; g < groups; ++g) {
        // A message of one group gets both bits (3), a middle group of a longer message gets 0.
        // The parity datagram carries the same kind as its group.
        std::uint8_t kind = 0;
        if (g == 0) kind |= 1;
        if (g + 1 == groups) kind |= 2;
        std::uint8_t* group = storage.data() + g * 16 * udp_datagram_stride;
        // Reused storage still holds the previous message, so this slot must be zero before
        // anything is XORed into it.
        std::uint8_t* parity = group + 15 * udp_datagram_stride;
        // Parity: the whole data datagrams XORed, zero-extended to the
        // longest, then the sum of their payload lengths.
        std::memset(parity, 0, udp_datagram_stride);
        std::size_t longest = 0;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < group_data; ++i) {
            // Past the end of the message n is 0 and the datagram is a bare header. A 3,000-byte
            // message gives payloads of 1,440, 1,440 and 120 bytes, then twelve empty ones; offset
            // stops at size, so the subtraction cannot wrap.
            const std::size_t n = std::min(payload_bytes, size - offset);
            std::uint8_t* d = group + i * udp_datagram_stride;
            put_header(d, static_cast<std::uint16_t>(sequence + i), kind, stream_id);
            if (n) std::memcpy(d + header_bytes, bytes + offset, n);
            offset += n;
            const std::size_t length = header_bytes + n;
            lengths[g * 16 + i] = static_cast<std::uint16_t>(length);
            longest = std::max(longest, length);
            sum += static_cast<std::uint32_t>(n);
            // Eight bytes at a time, through memcpy because the parity side starts 7 bytes into
            // its slot and is not aligned. A full datagram of 1,447 bytes takes 180 words and
            // leaves 7 bytes for the loop below. The data header is XORed too, so a lost one can
            // be rebuilt along with its payload.
            std::size_t j = 0;
            for (; j + 8 <= length; j += 8) {
                std::uint64_t x, y;
                std::memcpy(&x, parity + header_bytes + j, 8);
                std::memcpy(&y, d + j, 8);
                x ^= y;
                std::memcpy(parity + header_bytes + j, &x, 8);
            }
            for (; j < length; ++j) parity[header_bytes + j] ^= d[j];
        }
        put_header(parity, static_cast<std::uint16_t>(sequence + 15), kind, stream_id);
        // The sum gives the length of a single lost datagram: subtract the payload lengths of the
        // other 14. It sits right after the longest XORed datagram; for the 3,000-byte message the
        // parity datagram is 7 + 1,447 + 4 = 1,458 bytes, which still fits the stride.
        for (int i = 0; i < 4; ++i) parity[header_bytes + longest + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        lengths[g * 16 + 15] = static_cast<std::uint16_t>(header_bytes + longest + 4);
        // Wraps from 0xFFF0 to 0, so the low four bits stay clear.
        sequence = static_cast<std::uint16_t>(sequence + 16);
    }
}

// Copies each datagram out of its slot at its real length, leaving the unused end of the slot
// behind.
std::vector<udp_datagram> build_udp_message(std::uint16_t first_sequence, std::uint32_t stream_id, const void* data,
                                            std::size_t size)
{
    std::vector<std::uint8_t> storage;
    std::vector<std::uint16_t> lengths;
    encode_udp_message(first_sequence, stream_id, data, size, storage, lengths);
    std::vector<udp_datagram> out;
    out.reserve(lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::uint8_t* d = storage.data() + i * udp_datagram_stride;
        out.emplace_back(d, d + lengths[i]);
    }
    return out;
}

udp_test_sender::udp_test_sender() : socket_(context_) {}
udp_test_sender::~udp_test_sender() { close(); }

// Closes an earlier socket first, so it can be called again. destination_ and stream_id_ change
// only on success; next_sequence_ carries on from where it was.
bool udp_test_sender::open(const asio::ip::udp::endpoint& destination, std::uint32_t stream_id,
                           const asio::ip::address& interface)
{
    close();
    std::error_code ec;
    socket_.open(destination.protocol(), ec);
    if (ec) return false;
    // A refused buffer size does not fail the open: the next socket call overwrites ec.
    socket_.set_option(asio::socket_base::send_buffer_size(4 * 1024 * 1024), ec);
    if (destination.address().is_multicast() && destination.address().is_v4()) {
        // One hop keeps the multicast datagrams on the local network.
        socket_.set_option(asio::ip::multicast::hops(1), ec);
        if (!interface.is_unspecified() && interface.is_v4())
            socket_.set_option(asio::ip::multicast::outbound_interface(interface.to_v4()), ec);
        if (ec) return false;
    }
    // The bind address must be of the socket's family. A default-constructed address is an IPv4
    // one, so an IPv6 destination needs the IPv6 wildcard here.
    const asio::ip::address local = interface.is_unspecified()
                                        ? (destination.protocol() == asio::ip::udp::v4()
                                               ? asio::ip::address(asio::ip::address_v4::any())
                                               : asio::ip::address(asio::ip::address_v6::any()))
                                        : interface;
    // Port 0 lets the system choose. The chosen port matters later: receive_control_reply
    // descrambles with it.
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

// An empty drop function sends everything. When every datagram is dropped nothing is sent and the
// result is still true.
bool udp_test_sender::send_message(const void* data, std::size_t size,
                                   const std::function<bool(std::uint16_t)>& drop)
{
    encode_udp_message(next_sequence_, stream_id_, data, size, storage_, lengths_);
    // Advances by all datagrams, dropped ones included, so that a drop shows up as a gap in the
    // sequence.
    next_sequence_ = static_cast<std::uint16_t>(next_sequence_ + lengths_.size());

    std::vector<std::size_t> order;
    order.reserve(lengths_.size());
    for (std::size_t i = 0; i < lengths_.size(); ++i) {
        // Reads the sequence back from the encoded header, so drop sees exactly the number that
        // would go out.
        const std::uint8_t* d = storage_.data() + i * udp_datagram_stride;
        if (!drop || !drop(static_cast<std::uint16_t>(d[0] | (d[1] << 8)))) order.push_back(i);
    }
    return send_datagrams(order);
}

bool udp_test_sender::send_datagrams(const std::vector<std::size_t>& order)
{
    // Many datagrams per system call and, where the system segments for us,
    // a run of equal datagrams (the last may be shorter) as one send. The
    // socket blocks, so a full send buffer waits instead of losing datagrams.
    constexpr unsigned batch = 64;
    // 32 of the largest datagrams are 46,656 bytes, below the 65,507 that one UDP send over IPv4
    // can carry.
    constexpr std::size_t max_run = 32;
    mmsghdr messages[batch];
    iovec vectors[batch * max_run];
    // One buffer per message, because the headers only point to them and all must stay intact
    // until sendmmsg has run.
    alignas(cmsghdr) unsigned char controls[batch][CMSG_SPACE(sizeof(std::uint16_t))];
    std::size_t at = 0;
    while (at < order.size()) {
        const std::size_t batch_start = at;
        unsigned count = 0, used = 0;
        for (; at < order.size() && count < batch; ++count) {
            const std::uint16_t length = lengths_[order[at]];
            std::size_t run = 0;
            // The first datagram sets the segment size and a longer one starts a new run. With
            // full groups the first 15 data datagrams (1,447 bytes) form a run; the parity one
            // (1,458) opens the next, which the following data datagram ends because it is
            // shorter.
            while (at < order.size() && run < max_run && segmentation_) {
                const std::uint16_t l = lengths_[order[at]];
                if (l > length) break;
                vectors[used + run++] = {storage_.data() + order[at] * udp_datagram_stride, l};
                ++at;
                if (l < length) break;  // only the last segment may be shorter
            }
            if (!segmentation_) {
                vectors[used] = {storage_.data() + order[at++] * udp_datagram_stride, length};
                run = 1;
            }
            // The array is reused from batch to batch, so clearing the header removes a control
            // pointer left by an earlier run.
            msghdr& h = messages[count].msg_hdr;
            h = msghdr{};
            h.msg_name = destination_.data();
            h.msg_namelen = static_cast<socklen_t>(destination_.size());
            h.msg_iov = &vectors[used];
            h.msg_iovlen = run;
            // A single datagram needs no segment size and goes out as a plain send.
            if (run > 1) {
                h.msg_control = controls[count];
                h.msg_controllen = sizeof controls[count];
                cmsghdr* c = CMSG_FIRSTHDR(&h);
                c->cmsg_level = SOL_UDP;
                c->cmsg_type = UDP_SEGMENT;
                c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
                std::memcpy(CMSG_DATA(c), &length, sizeof length);
            }
            used += static_cast<unsigned>(run);
        }
        // sendmmsg may accept only some of the messages, so the loop resumes after those already
        // sent.
        for (unsigned sent = 0; sent < count;) {
            const int n = ::sendmmsg(socket_.native_handle(), messages + sent, count - sent, 0);
            if (n >= 0) {
                sent += static_cast<unsigned>(n);
                continue;
            }
            if (errno == EINTR) continue;
            if (segmentation_ && (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT)) {
                // This path cannot segment: send the rest one by one.
                segmentation_ = false;
                // Each message holds as many datagrams as it has vectors. If messages of 15 and 2
                // datagrams went out, the outer loop starts again at batch_start + 17, so nothing
                // is sent twice or skipped.
                std::size_t first = batch_start;
                for (unsigned k = 0; k < sent; ++k) first += messages[k].msg_hdr.msg_iovlen;
                at = first;
                break;
            }
            return false;
        }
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

// The pieces are gathered into one send and cut again at the size of the first: 1,447, 1,447 and
// 127 bytes go in as 3,021 and come out as the same three.
bool udp_test_sender::send_run(const std::vector<udp_datagram>& datagrams)
{
    if (datagrams.empty()) return true;
    if (segmentation_ && datagrams.size() > 1) {
        std::vector<iovec> vectors;
        for (const udp_datagram& d : datagrams)
            vectors.push_back({const_cast<std::uint8_t*>(d.data()), d.size()});
        const auto segment = static_cast<std::uint16_t>(datagrams.front().size());
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(std::uint16_t))];
        msghdr h{};
        h.msg_name = destination_.data();
        h.msg_namelen = static_cast<socklen_t>(destination_.size());
        h.msg_iov = vectors.data();
        h.msg_iovlen = vectors.size();
        h.msg_control = control;
        h.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&h);
        c->cmsg_level = SOL_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof segment);
        std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
        for (;;) {
            if (::sendmsg(socket_.native_handle(), &h, 0) >= 0) return true;
            if (errno != EINTR) break;
        }
        if (errno != EIO && errno != EINVAL && errno != ENOPROTOOPT) return false;
        segmentation_ = false;  // this path cannot segment
    }
    // Reached with a single datagram, with segmentation off, or right after a refusal. Stops at
    // the first failure.
    for (const udp_datagram& d : datagrams)
        if (!send_raw(d.data(), d.size())) return false;
    return true;
}

// A bare header with sequence 0 and kind 4.
bool udp_test_sender::send_control()
{
    std::uint8_t d[header_bytes];
    put_header(d, 0, 4, stream_id_);
    return send_raw(d, sizeof d);
}

std::optional<asio::ip::udp::endpoint> udp_test_sender::receive_control_reply(std::chrono::milliseconds timeout)
{
    // A fixed deadline, so unrelated datagrams cannot prolong the wait. Less than a whole
    // millisecond left counts as expired.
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
        // A longer datagram is cut to the 64-byte buffer and still fails this test.
        if (ec || n != header_bytes) continue;
        // Scrambled with our own port as the parameter.
        Zivurav::descramble_keyed(reply, n, local_endpoint().port());
        // Sequence 0x8000, kind 4 and our stream id must all match; anything else is skipped and
        // the wait goes on.
        std::uint8_t expected[header_bytes];
        put_header(expected, 0x8000, 4, stream_id_);
        if (std::memcmp(reply, expected, header_bytes) == 0) return from;
    }
}

// On an error, such as a closed socket, this is a default endpoint with port 0.
asio::ip::udp::endpoint udp_test_sender::local_endpoint() const
{
    std::error_code ec;
    return socket_.local_endpoint(ec);
}

}  // namespace Zurudezave::ZAV::test_senders
