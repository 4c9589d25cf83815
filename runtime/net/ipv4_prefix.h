#pragma once
// The subnet notation of the configuration: a dotted-decimal IPv4 address,
// optionally followed by "/" and a prefix length.
#include <cstdint>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// Address and mask in network byte order. Without a prefix the mask is
// 255.255.255.255, as it is for a prefix above 31; /0 gives 0.0.0.0. False
// for a malformed address or a prefix without digits or out of range.
bool parse_ipv4_with_prefix(const std::string& text, uint32_t& address, uint32_t& mask);

}  // namespace Zurudezave::ZAV::Zivurav
