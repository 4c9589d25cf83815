/*
 * Plays the source's side of a control connection for tests, over a real loopback socket. A reader
 * thread started by each accept appends incoming bytes to a buffer under a lock, while the test
 * thread polls or copies that buffer and writes its own bytes directly. Closing joins the thread,
 * and must come between two accepts. The free functions build scrambled messages to send and undo
 * the scrambling of what the receiver sent, both deriving the key or seed from the combined length
 * of kind header and payload.
 */
#include "recv/receiver/tests/fake_source.h"

#include "runtime/scramble/scramble_keyed.h"
#include "runtime/scramble/scramble_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace Zurudezave::ZAV::Zivurav::receiver_testing {

fake_source::fake_source()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname reads it back below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 4);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

fake_source::~fake_source()
{
    // The listener first, so that a receiver's reconnect finds nobody.
    ::close(listener_);
    // Joins the reader before the buffer and lock it uses are destroyed.
    close_connection();
}

bool fake_source::accept_connection(std::chrono::milliseconds timeout)
{
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, int(timeout.count())) != 1) return false;
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer_ < 0) return false;
    // peer_ is set before the thread starts and changed only after it is joined, so the loop reads
    // it without the lock. Assigning over a thread that is still joinable would end the process.
    reader_ = std::thread([this] { read_loop(); });
    return true;
}

void fake_source::read_loop()
{
    uint8_t block[4096];
    for (;;) {
        const ssize_t n = ::recv(peer_, block, sizeof block, 0);
        if (n <= 0) return;
        // Taken only for the append, never during the blocking recv, so the test thread can look
        // at the buffer meanwhile.
        std::lock_guard lock(lock_);
        bytes_.insert(bytes_.end(), block, block + n);
    }
}

bool fake_source::wait_bytes(std::size_t n, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms. The buffer is not cleared between connections, so n counts from the
    // object's construction.
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(lock_);
            if (bytes_.size() >= n) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<uint8_t> fake_source::received()
{
    std::lock_guard lock(lock_);
    return bytes_;
}

void fake_source::send(const uint8_t* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(peer_, bytes + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

void fake_source::close_connection()
{
    if (peer_ < 0) return;
    ::shutdown(peer_, SHUT_RDWR);
    // The shutdown above wakes the reader from recv. The descriptor is closed only after the join,
    // so its number cannot be reused under the reader.
    if (reader_.joinable()) reader_.join();
    ::close(peer_);
    peer_ = -1;
}

namespace {
void put_le(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    // Lowest byte first: 0x0102 in two bytes goes out as 02 01.
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> source_message(uint16_t version, uint16_t kind, std::vector<uint8_t> kind_header,
                                    const std::vector<uint8_t>& payload, bool scrambled)
{
    std::vector<uint8_t> body_payload = payload;
    const uint32_t total = uint32_t(kind_header.size() + payload.size());
    if (scrambled) {
        // Kind 0 switches to the keyed form at version 4, the other kinds at version 3.
        const bool keyed = kind == 0 ? version >= 4 : version >= 3;
        // Here one keystream runs on from the kind header into the payload, so both are joined,
        // scrambled in one pass and split again.
        if (kind == 2 && !keyed) {
            std::vector<uint8_t> joined = kind_header;
            joined.insert(joined.end(), body_payload.begin(), body_payload.end());
            keystream_state state = keystream_state_from_seed(total);
            scramble_stream(state, joined.data(), joined.size());
            std::copy(joined.begin(), joined.begin() + long(kind_header.size()), kind_header.begin());
            std::copy(joined.begin() + long(kind_header.size()), joined.end(), body_payload.begin());
        } else if (keyed) {
            // The keyed form starts afresh for each part with the same total. Payloads of kinds
            // other than 2 stay in clear.
            scramble_keyed(kind_header.data(), kind_header.size(), total);
            if (kind == 2) scramble_keyed(body_payload.data(), body_payload.size(), total);
        } else {
            keystream_state state = keystream_state_from_seed(total);
            scramble_stream(state, kind_header.data(), kind_header.size());
        }
    }
    std::vector<uint8_t> out;
    // Bit 15 marks scrambling: version 3 goes out as 0x8003.
    put_le(out, uint16_t(version | (scrambled ? 0x8000 : 0)), 2);
    put_le(out, kind, 2);
    put_le(out, kind_header.size(), 4);
    put_le(out, payload.size(), 4);
    out.insert(out.end(), kind_header.begin(), kind_header.end());
    out.insert(out.end(), body_payload.begin(), body_payload.end());
    return out;
}

std::vector<uint8_t> source_metadata(uint16_t version, const std::string& text)
{
    std::vector<uint8_t> payload(text.begin(), text.end());
    // The closing zero counts in the payload length: "<a/>" makes 5 bytes, and 13 with the kind
    // header.
    payload.push_back(0);
    return source_message(version, 2, std::vector<uint8_t>(8, 0), payload, true);
}

bool read_receiver_text(const std::vector<uint8_t>& bytes, std::size_t& at, uint16_t& version_field,
                        std::string& text)
{
    if (bytes.size() < at + 12) return false;
    const uint8_t* p = bytes.data() + at;
    uint32_t kh, pl;
    std::memcpy(&version_field, p, 2);
    std::memcpy(&kh, p + 4, 4);
    std::memcpy(&pl, p + 8, 4);
    // An incomplete message leaves at unmoved, so the caller can retry with more bytes. A zero pl
    // is refused because pl - 1 would wrap.
    if (bytes.size() < at + 12 + kh + pl || kh != 8 || pl == 0) return false;
    std::vector<uint8_t> body(p + 12, p + 12 + kh + pl);
    const uint32_t total = kh + pl;
    // The mask drops the scrambled bit, so 0x8003 compares as 3 and takes the keyed form.
    if ((version_field & 0x7FFF) >= 3) {
        descramble_keyed(body.data(), 8, total);
        descramble_keyed(body.data() + 8, pl, total);
    } else {
        keystream_state state = keystream_state_from_seed(total);
        descramble_stream(state, body.data(), body.size());
    }
    text.assign(reinterpret_cast<const char*>(body.data() + 8), pl - 1);
    // Steps to the next message: a 5-byte payload advances at by 12 + 8 + 5 = 25.
    at += 12 + kh + pl;
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav::receiver_testing
