#pragma once
// Texts carried in kind headers and payloads end at their first NUL or at
// the end of their region, whichever comes first: nothing reads past the
// message for a missing terminator.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Zurudezave::ZAV::Zivurav {

// The text at the start of region, without its terminator.
std::string_view bounded_text(std::span<const std::uint8_t> region);

// The same text as an owned, writable and terminated copy (what the XML
// parser needs: it works in place and reads up to the NUL).
std::string terminated_copy(std::span<const std::uint8_t> region);

}  // namespace Zurudezave::ZAV::Zivurav
