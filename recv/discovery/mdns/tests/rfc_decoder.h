#pragma once
// A small DNS message decoder written for the tests straight from the wire
// format of RFC 1035 (header, questions, resource records, compressed names)
// and RFC 6762 (the cache-flush and unicast-response top bits of the class),
// independent of the engine's own parser, so that what the engine sends is
// checked against the protocol rather than against itself.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rfc {

struct question {
    std::vector<std::string> name;
    uint16_t type = 0;
    uint16_t klass = 0;  // without the unicast-response bit
    bool unicast_response = false;
};

struct record {
    std::vector<std::string> name;
    uint16_t type = 0;
    uint16_t klass = 0;  // for OPT: the UDP payload size
    bool cache_flush = false;
    uint32_t ttl = 0;
    std::vector<uint8_t> rdata;
    std::vector<std::string> ptr_target;  // PTR only
};

struct message {
    uint16_t id = 0, flags = 0;
    std::vector<question> questions;
    std::vector<record> answers, authority, additional;
    bool used_pointer = false;  // some name was compressed
};

// Nothing when the bytes are not a well-formed message (every count honoured,
// no bytes left over, no pointer loops, no pointer forward or out of range).
std::optional<message> decode(const std::vector<uint8_t>& bytes);

}  // namespace rfc
