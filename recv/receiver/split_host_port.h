#pragma once
// host:port texts of source addresses.
#include <cstdint>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// The dotted IPv4 form, or the first IPv4 address a name lookup gives, in
// network order; 0 when neither works (an unknown host is a failure, never
// the all-ones address).
uint32_t resolve_ipv4(const std::string& host);

// Port after the last ':' (decimal digits; a value outside 1 to 65535 is
// refused, never wrapped), host before it through resolve_ipv4. False, and
// the outputs untouched, when either fails.
bool split_host_port(const std::string& text, uint32_t& ipv4, uint16_t& port);

// The port part alone, with the same rules; 0 when it does not read.
uint16_t read_port_text(const char* text);

}  // namespace Zurudezave::ZAV::Zivurav
