/*
 * Builds one outgoing datagram front to back in a fixed buffer. Everything after the header is
 * appended through write_bytes, which alone moves the length and raises the overflow mark, while
 * section counts and record data lengths are patched in place. set_header has to come first when a
 * packet is reused, since it rewinds the length and drops the mark and the remembered name
 * offsets. send_to refuses a packet that overflowed.
 */
#include "recv/discovery/mdns/mdns_packet.h"

#include "recv/discovery/mdns/mdns_message.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Zurudezave::ZAV::Zivurav {

mdns_packet::mdns_packet() : buffer_(capacity, 0) {}

void mdns_packet::set_header(uint16_t identifier, uint16_t flags, uint16_t qd, uint16_t an, uint16_t ns,
                             uint16_t ar)
{
    const uint16_t words[6] = {identifier, flags, qd, an, ns, ar};
    for (int i = 0; i < 6; ++i) {
        buffer_[2 * i] = uint8_t(words[i] >> 8);
        buffer_[2 * i + 1] = uint8_t(words[i]);
    }
    length_ = 12;
    overflow_ = false;
    compression_.clear();
}

// Once the mark is set, later writes are ignored too, even ones that would fit, so no record
// follows a gap. length_ never exceeds capacity, so the subtraction cannot wrap.
void mdns_packet::write_bytes(const void* p, std::size_t n)
{
    // Composers keep packets far below the buffer; a write that would not
    // fit marks the packet instead of running past it.
    if (overflow_ || n > capacity - length_) {
        overflow_ = true;
        return;
    }
    std::memcpy(buffer_.data() + length_, p, n);
    length_ += n;
}

void mdns_packet::write_u8(uint8_t v) { write_bytes(&v, 1); }

void mdns_packet::write_u16(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    write_bytes(b, 2);
}

void mdns_packet::write_u32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    write_bytes(b, 4);
}

// Tries the longest suffix first. With "_zav" "_tcp" "local" written at offset 12, the suffixes
// are remembered at 12, 17 and 22; a later name ending in those three labels writes its own
// leading labels and then the pointer 0xC00C. A pointer ends the name, so no closing 0 follows it.
void mdns_packet::write_name(const mdns_name& name)
{
    for (std::size_t first = 0; first < name.size(); ++first) {
        const mdns_name rest(name.begin() + std::ptrdiff_t(first), name.end());
        for (const suffix& s : compression_) {
            if (labels_equal(s.labels, rest)) {
                write_u16(uint16_t(0xC000 | s.offset));
                return;
            }
        }
        // Only offsets a pointer can reach are worth remembering.
        if (length_ < 0x4000) compression_.push_back({length_, rest});
        const std::string& label = name[first];
        // A label is at most 63 bytes on the wire; longer ones are cut.
        const std::size_t n = label.size() > 63 ? 63 : label.size();
        write_u8(uint8_t(n));
        write_bytes(label.data(), n);
    }
    write_u8(0);
}

// The four counts sit at bytes 4, 6, 8 and 10 of the header, big-endian.
void mdns_packet::add_count(int section)
{
    if (section < 0 || section > 3) return;
    const std::size_t at = 4 + 2 * std::size_t(section);
    const uint16_t v = uint16_t(((buffer_[at] << 8) | buffer_[at + 1]) + 1);
    buffer_[at] = uint8_t(v >> 8);
    buffer_[at + 1] = uint8_t(v);
}

void mdns_packet::add_identity(uint64_t first, uint64_t second)
{
    add_count(3);
    write_u8(0);
    write_u16(mdns_type::opt);
    write_u16(512);
    write_u32(0);
    // The data length: 2 bytes of option code, 2 of option length and 16 of identity.
    write_u16(20);
    write_u16(identity_option_code);
    write_u16(16);
    write_u32(uint32_t(first >> 32));
    write_u32(uint32_t(first));
    write_u32(uint32_t(second >> 32));
    write_u32(uint32_t(second));
}

void mdns_packet::add_question(const mdns_name& name, uint16_t type, uint16_t klass)
{
    write_name(name);
    write_u16(type);
    write_u16(klass);
    add_count(0);
}

void mdns_packet::add_ptr_answer(const mdns_name& owner, uint32_t ttl, const mdns_name& target)
{
    write_name(owner);
    write_u16(mdns_type::ptr);
    write_u16(1);
    write_u32(ttl);
    // The data length is known only once the target is written, because compression may shrink it:
    // a target seen before takes just 2 bytes. A zero holds the place until then.
    const uint64_t length_at = length_;
    write_u16(0);
    write_name(target);
    // After an overflow length_at may lie at the buffer's end and the difference below could wrap,
    // so nothing is patched.
    if (overflow_) return;
    const uint64_t n = length_ - length_at - 2;
    buffer_[length_at] = uint8_t(n >> 8);
    buffer_[length_at + 1] = uint8_t(n);
    add_count(1);
}

bool mdns_packet::send_to(int fd, uint32_t ipv4, uint16_t port) const
{
    if (overflow_ || fd < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + (std::rand() & 1)));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The address is already in network order; only the port needs swapping.
    to.sin_addr.s_addr = ipv4;
    to.sin_port = htons(port);
    const ssize_t sent = ::sendto(fd, buffer_.data(), std::size_t(length_), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent >= 0 && uint64_t(sent) == length_;
}

}  // namespace Zurudezave::ZAV::Zivurav
