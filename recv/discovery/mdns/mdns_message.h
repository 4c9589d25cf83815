#pragma once
// One parsed mDNS message: the header, the questions and the records the
// engine keeps (PTR answers, SRV, A and TXT data), the sender and the private
// identity option. Several datagrams may be parsed into one message; their
// records are appended. Also the record walk that turns a service response
// into announced instances, and the merge and expiry of cached responses.
#include "recv/discovery/mdns/mdns_name.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

namespace mdns_type {
inline constexpr uint32_t a = 1;
inline constexpr uint32_t ptr = 12;
inline constexpr uint32_t txt = 16;
inline constexpr uint32_t srv = 33;
inline constexpr uint32_t opt = 41;
}  // namespace mdns_type

// The private EDNS option that carries a listener's identity.
inline constexpr uint16_t identity_option_code = 5960;

// A name read through more compression pointers than this stops there.
inline constexpr int max_pointer_depth = 16;

// A message holds at most this many entries per list; records past it are
// dropped (several datagrams parsed into one message must not grow it
// without end).
inline constexpr std::size_t max_message_records = 4096;

// And at most this many bytes (counted as in mdns_footprint.h). A service
// set (PTR, SRV, TXT, A) of a plain announcement costs about 2 KiB, so a
// responder's cached message keeps about a thousand of them, as many as the
// record bound allows; one datagram of names made only of one-byte labels
// could otherwise cost over 10 MiB.
inline constexpr std::size_t max_message_bytes = 2u << 20;

// How parsing one datagram ended.
enum class mdns_parse {
    complete,   // every record read
    truncated,  // the datagram ended inside a record; what came before stays
    refused,    // a label over 63 bytes or a name over 255: nothing of it kept
};

struct mdns_question {
    mdns_name name;
    uint32_t type = 0;
    uint16_t klass = 0;  // as on the wire, top bit included
};

struct mdns_answer {
    mdns_name name;
    uint32_t type = 0;
    uint32_t ttl = 0;   // seconds
    mdns_name target;   // PTR records only
};

struct mdns_service {
    mdns_name name;
    uint16_t port = 0;
    mdns_name target;
};

struct mdns_address {
    mdns_name name;
    uint32_t ipv4 = 0;  // host byte order
};

struct mdns_text {
    mdns_name name;
    std::vector<std::string> strings;
};

// One announced instance, as the record walk finds it.
struct mdns_service_record {
    mdns_name name;       // the PTR target
    uint32_t ipv4 = 0;    // host byte order
    uint16_t alive = 0;   // 1 when the PTR's TTL is above 1
    uint16_t port = 0;
    uint32_t expiry = 0;  // discovery clock, ms
};

class mdns_message {
public:
    uint16_t identifier = 0;
    uint16_t flags = 0;
    std::vector<mdns_question> questions;
    std::vector<mdns_answer> answers;
    std::vector<mdns_service> services;
    std::vector<mdns_address> addresses;
    std::vector<mdns_text> texts;
    uint32_t source = 0;    // sender IPv4, network order; 1 marks "interfaces changed"
    uint32_t received = 0;  // discovery clock when the first datagram was parsed
    uint64_t identity[2] = {0, 0};

    static constexpr uint32_t interfaces_changed_source = 1;

    // Parses one datagram into this message (records are appended). A
    // refused datagram leaves the message as it was. Never reads outside
    // [data, data + length). Records that would take the message past
    // max_message_records or max_message_bytes are dropped.
    mdns_parse parse(const uint8_t* data, std::size_t length);
    // The same with the caller's count of the message's bytes (byte_size(),
    // kept up to date here) and its own byte bound.
    mdns_parse parse(const uint8_t* data, std::size_t length, std::size_t& bytes, std::size_t byte_limit);

    // Flags exactly 0x8400, at least one answer, first answer's first label "_zav".
    bool is_service_response() const;

    // The announced instances of the service; the withdrawn instance names
    // (PTR TTL 0 or 1 without a usable SRV and A) go to goodbyes when given.
    std::vector<mdns_service_record> service_records(const mdns_name& service, uint32_t now,
                                                     std::vector<mdns_name>* goodbyes = nullptr) const;

    // The strings of the first text entry of that name; empty when none.
    std::vector<std::string> txt_of(const mdns_name& name) const;

    // Merges a newer service response of the same responder into this cached
    // one. True when it replaced, appended or marked anything. bytes is this
    // message's byte_size(), kept up to date; a step that would take it past
    // byte_limit ends the merge.
    bool merge(const mdns_message& fresh, uint32_t now);
    bool merge(const mdns_message& fresh, uint32_t now, std::size_t& bytes, std::size_t byte_limit);

    // Removes the instance sets whose PTR has outlived its TTL.
    void expire(uint32_t now);

    // Total entries over all lists.
    std::size_t record_count() const;
    // The heap bytes the message holds, with the object itself.
    std::size_t byte_size() const;
};

// The header checks a datagram must pass before it is parsed: longer than
// 12 bytes, identifier 0, a query or an authoritative response, every
// section count below 512 and their sum not 0.
bool mdns_header_acceptable(const uint8_t* data, std::size_t length);

}  // namespace Zurudezave::ZAV::Zivurav
