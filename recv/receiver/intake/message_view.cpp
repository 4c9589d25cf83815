/*
 * Reads a message's header and views its kind header and payload in place.
 */
#include "recv/receiver/intake/message_view.h"

namespace Zurudezave::ZAV::Zivurav {

bool view_message(std::span<std::uint8_t> bytes, message_view& out)
{
    auto header = read_message_header(bytes);
    // Equality keeps both subspans in range: 12 + 40 + 300 needs exactly 352 bytes.
    if (!header || header->message_length() != bytes.size()) return false;
    out.bytes = bytes;
    out.header = *header;
    out.kind_header = bytes.subspan(message_header_size, header->kind_header_length);
    out.payload = bytes.subspan(message_header_size + header->kind_header_length, header->payload_length);
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav
