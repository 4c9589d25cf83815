#pragma once
// Host literals: the dotted IPv4 form and the canonical text of IPv6.
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Plugins::Lib::URL::detail {

// Four decimal numbers 0 to 255 joined by ".", without leading zeros.
bool is_dotted_ipv4(std::string_view s);

// The literal (without brackets) in lower-case hexadecimal without leading
// zeros, the longest run of two or more zero groups as "::", a dotted IPv4
// tail kept as written. Throws the parse_error "IPv6 [literal] is invalid"
// when the literal does not make exactly 128 bits.
std::string canonical_ipv6(std::string_view literal);

}  // namespace Zurudezave::ZAV::Plugins::Lib::URL::detail
