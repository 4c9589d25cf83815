#pragma once
// The builder of outgoing mDNS packets: a 9,216-byte buffer that starts with
// the 12-byte DNS header, name compression against the suffixes written so
// far, section counts and the private identity option.
#include "recv/discovery/mdns/mdns_name.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class mdns_packet {
public:
    static constexpr std::size_t capacity = 9216;

    mdns_packet();

    // Writes the header and sets the length to 12; clears the compression table.
    void set_header(uint16_t identifier, uint16_t flags, uint16_t questions = 0, uint16_t answers = 0,
                    uint16_t authority = 0, uint16_t additional = 0);

    void write_u8(uint8_t v);
    void write_u16(uint16_t v);  // big-endian
    void write_u32(uint32_t v);  // big-endian
    void write_bytes(const void* p, std::size_t n);
    // Writes the name, pointing at an equal suffix written before.
    void write_name(const mdns_name& name);
    // Section 0 question, 1 answer, 2 authority, 3 additional.
    void add_count(int section);
    // Counts one additional record and appends the OPT record with the identity.
    void add_identity(uint64_t first, uint64_t second);

    // A question of the name, type and class, counted.
    void add_question(const mdns_name& name, uint16_t type, uint16_t klass);
    // A PTR answer owner -> target with the TTL, counted.
    void add_ptr_answer(const mdns_name& owner, uint32_t ttl, const mdns_name& target);

    const uint8_t* data() const { return buffer_.data(); }
    uint64_t length() const { return length_; }
    // Set when a write did not fit; such a packet is never sent.
    bool overflowed() const { return overflow_; }

    // Sleeps 1 or 2 ms, then sends the used bytes as one datagram on the
    // socket to the IPv4 address (network order) and port (host order). True
    // when every byte went out.
    bool send_to(int socket_fd, uint32_t ipv4_network_order, uint16_t port) const;

private:
    struct suffix {
        uint64_t offset;
        mdns_name labels;
    };
    std::vector<uint8_t> buffer_;
    uint64_t length_ = 12;
    bool overflow_ = false;
    std::vector<suffix> compression_;
};

}  // namespace Zurudezave::ZAV::Zivurav
