/*
 * Speaks the wire format over one TCP connection, cutting the byte stream into messages and
 * reading their fields. next() gathers bytes until a 12-byte header and the two lengths in it are
 * complete, then read_wire_message() splits that span and undoes the scrambling. read_video() and
 * read_audio() take their fields at fixed offsets from the clear kind header, so they must be
 * given its result. read_wire_message() needs no connection and also serves messages that arrived
 * whole some other way. Sender and reader both seed the scrambling with the kind header and
 * payload lengths added together.
 */
#include "tools/zav-test-source/tests/mini_receiver.h"

#include "runtime/scramble/scramble_keyed.h"
#include "runtime/scramble/scramble_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace zav_source_test {

namespace {

using namespace Zurudezave::ZAV::Zivurav;

// Copies rather than casts because fields may sit at unaligned addresses. Bytes are taken in the
// host's order, and the caller must already have checked that sizeof(T) of them exist.
template <class T>
T get(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void put(std::vector<std::uint8_t>& out, T v)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

}  // namespace

std::optional<video_message> read_video(const wire_message& m)
{
    const std::vector<std::uint8_t>& k = m.kind_header;
    // From version 3 on, an 8-byte timestamp at offset 48 moves the start of the metadata text
    // from 48 to 56.
    const std::size_t fixed = m.version >= 3 ? 56 : 48;
    if (m.kind != 0 || k.size() < fixed) return std::nullopt;
    video_message v;
    v.version = m.version;
    v.fourcc = get<std::uint32_t>(&k[0]);
    v.xres = get<std::int32_t>(&k[4]);
    v.yres = get<std::int32_t>(&k[8]);
    v.rate_n = get<std::int32_t>(&k[12]);
    v.rate_d = get<std::int32_t>(&k[16]);
    v.aspect = get<float>(&k[20]);
    v.format = get<std::int32_t>(&k[24]);
    v.quality = get<std::int32_t>(&k[28]);
    v.quality_timestamp = get<std::int64_t>(&k[32]);
    v.timecode = get<std::int64_t>(&k[40]);
    if (m.version >= 3) {
        v.timestamp = get<std::int64_t>(&k[48]);
        const char* text = reinterpret_cast<const char*>(&k[56]);
        // The text ends at its first NUL or at the end of the kind header, so a missing terminator
        // cannot run the read past the vector.
        v.metadata.assign(text, strnlen(text, k.size() - 56));
    }
    v.payload = m.payload;
    return v;
}

std::optional<wire_message> read_wire_message(const std::uint8_t* data, std::size_t size)
{
    if (size < 12) return std::nullopt;
    const std::uint16_t version = get<std::uint16_t>(data);
    const std::uint32_t kind_header_length = get<std::uint32_t>(data + 4);
    const std::uint32_t payload_length = get<std::uint32_t>(data + 8);
    // Widened before adding, so that where size_t has 64 bits two large 32-bit lengths do not wrap
    // to a small total.
    const std::size_t total = std::size_t(kind_header_length) + payload_length;
    if (size != 12 + total) return std::nullopt;
    wire_message m;
    // The top bit flags scrambling and the rest is the version: 0x8003 is a scrambled message of
    // version 3.
    m.version = version & 0x7fff;
    m.scrambled = (version & 0x8000) != 0;
    m.kind = get<std::uint16_t>(data + 2);
    m.kind_header.assign(data + 12, data + 12 + kind_header_length);
    m.payload.assign(data + 12 + kind_header_length, data + 12 + total);
    const std::uint32_t seed = std::uint32_t(total);
    if (!m.scrambled) return m;
    // Which regions each kind scrambles, and from which version keyed.
    if (m.kind == 2 && m.version >= 3) {
        // The keyed form starts afresh from the same seed for each region, matching the two calls
        // in send_metadata().
        descramble_keyed(m.kind_header.data(), m.kind_header.size(), seed);
        descramble_keyed(m.payload.data(), m.payload.size(), seed);
    } else if (m.kind == 2) {
        // The older form is one keystream running from the kind header into the payload, so both
        // are joined, descrambled in one pass and split again at the old boundary.
        std::vector<std::uint8_t> both = m.kind_header;
        both.insert(both.end(), m.payload.begin(), m.payload.end());
        keystream_state s = keystream_state_from_seed(seed);
        descramble_stream(s, both.data(), both.size());
        m.kind_header.assign(both.begin(), both.begin() + kind_header_length);
        m.payload.assign(both.begin() + kind_header_length, both.end());
    } else if ((m.kind == 0 && m.version >= 4) || (m.kind == 1 && m.version >= 3)) {
        // For video and audio only the kind header is descrambled; the payload stays as it
        // arrived.
        descramble_keyed(m.kind_header.data(), m.kind_header.size(), seed);
    } else if (m.kind == 0 || m.kind == 1) {
        keystream_state s = keystream_state_from_seed(seed);
        descramble_stream(s, m.kind_header.data(), m.kind_header.size());
    }
    return m;
}

std::optional<audio_message> read_audio(const wire_message& m)
{
    const std::vector<std::uint8_t>& k = m.kind_header;
    const std::size_t fixed = m.version >= 2 ? 32 : 24;
    if (m.kind != 1 || k.size() < fixed) return std::nullopt;
    audio_message a;
    a.version = m.version;
    a.fourcc = get<std::uint32_t>(&k[0]);
    a.samples = get<std::int32_t>(&k[4]);
    a.channels = get<std::int32_t>(&k[8]);
    a.rate = get<std::int32_t>(&k[12]);
    a.timecode = get<std::int64_t>(&k[16]);
    if (m.version >= 2) {
        a.timestamp = get<std::int64_t>(&k[24]);
        const char* text = reinterpret_cast<const char*>(&k[32]);
        a.metadata.assign(text, strnlen(text, k.size() - 32));
    }
    a.payload = m.payload;
    return a;
}

mini_receiver::mini_receiver(std::uint16_t port, int receive_buffer, const char* address)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect(), since the TCP window is negotiated from the buffer size during the
    // handshake.
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

mini_receiver::~mini_receiver()
{
    if (fd_ >= 0) ::close(fd_);
}

bool mini_receiver::send_raw(const std::vector<std::uint8_t>& bytes)
{
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
    // test process. A partial send also counts as failure.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool mini_receiver::send_metadata(const std::string& text, std::uint16_t version, std::int64_t timecode)
{
    const std::uint32_t length = std::uint32_t(text.size());
    std::vector<std::uint8_t> m;
    put<std::uint16_t>(m, std::uint16_t(version | 0x8000));
    put<std::uint16_t>(m, 2);
    put<std::uint32_t>(m, 8);
    // The payload length includes the NUL. For "<tick/>", 7 characters, it is 8, the seed is 8 + 8
    // = 16 and the whole message takes 28 bytes.
    put<std::uint32_t>(m, length + 1);
    put<std::int64_t>(m, timecode);
    m.insert(m.end(), text.begin(), text.end());
    m.push_back(0);
    // Taken only after the last append, because growth of the vector would leave the pointer
    // dangling.
    std::uint8_t* body = m.data() + 12;
    if (version >= 3) {
        scramble_keyed(body, 8, length + 9);
        scramble_keyed(body + 8, length + 1, length + 9);
    } else {
        keystream_state s = keystream_state_from_seed(length + 9);
        scramble_stream(s, body, length + 9);
    }
    return send_raw(m);
}

std::optional<wire_message> mini_receiver::next(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered bytes are tried before the clock or the socket, as one recv() can bring several
        // messages; those are still handed out after the connection has closed.
        if (buffer_.size() >= 12) {
            const std::uint32_t kind_header_length = get<std::uint32_t>(&buffer_[4]);
            const std::uint32_t payload_length = get<std::uint32_t>(&buffer_[8]);
            const std::size_t total = std::size_t(kind_header_length) + payload_length;
            if (buffer_.size() >= 12 + total) {
                std::optional<wire_message> m = read_wire_message(buffer_.data(), 12 + total);
                buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(12 + total));
                return m;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (fd_ < 0 || closed_ || left.count() <= 0) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, and the deadline check above ends
        // the loop.
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        std::uint8_t chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return std::nullopt;
        }
        buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
}

std::optional<video_message> mini_receiver::next_video(std::chrono::milliseconds timeout)
{
    // One deadline covers all the messages skipped, so a steady flow of audio or metadata cannot
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        std::optional<wire_message> m = next(left);
        if (!m) return std::nullopt;
        if (m->kind == 0) return read_video(*m);
        others.push_back(std::move(*m));
    }
}

}  // namespace zav_source_test
