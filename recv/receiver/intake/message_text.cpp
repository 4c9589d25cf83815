/*
 * Finds where a text in a message region ends and gives it out as a view into that region or as a
 * copy.
 */
#include "recv/receiver/intake/message_text.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

std::string_view bounded_text(std::span<const std::uint8_t> region)
{
    if (region.empty()) return {};
    const auto* begin = reinterpret_cast<const char*>(region.data());
    const void* nul = std::memchr(begin, 0, region.size());
    // The bytes 'a', 'b', 0, 'c' give 2; without a NUL the length is the whole region.
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : region.size();
    return {begin, length};
}

std::string terminated_copy(std::span<const std::uint8_t> region)
{
    return std::string(bounded_text(region));
}

}  // namespace Zurudezave::ZAV::Zivurav
