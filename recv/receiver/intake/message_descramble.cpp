/*
 * Undoes the scrambling of a message in place, choosing between a keyed scheme and a keystream by
 * message kind and version. The seed comes from the header's body length, so no key is exchanged
 * here. Afterwards the scrambled mark is cleared, which makes a second call leave the bytes alone.
 */
#include "recv/receiver/intake/message_descramble.h"

#include "runtime/scramble/scramble_keyed.h"
#include "runtime/scramble/scramble_stream.h"

namespace Zurudezave::ZAV::Zivurav {

namespace {

void keyed(std::span<std::uint8_t> region, std::uint32_t seed)
{
    if (!region.empty()) descramble_keyed(region.data(), region.size(), seed);
}

void keystream(std::span<std::uint8_t> region, std::uint32_t seed)
{
    if (region.empty()) return;
    keystream_state state = keystream_state_from_seed(seed);
    descramble_stream(state, region.data(), region.size());
}

// Kind header and payload lie back to back inside the message.
std::span<std::uint8_t> body(const message_view& message)
{
    if (message.kind_header.empty()) return message.payload;
    return {message.kind_header.data(), message.kind_header.size() + message.payload.size()};
}

}  // namespace

std::uint32_t scramble_seed(const message_header& header)
{
    // Keeps the low 32 bits of the length.
    return static_cast<std::uint32_t>(header.body_length());
}

bool descramble_message(message_view& message, bool accept_unscrambled)
{
    const auto kind = message.kind();
    const bool known = kind == e_message_kind::video || kind == e_message_kind::audio ||
                       kind == e_message_kind::metadata || kind == e_message_kind::chunk;
    if (!known) return false;
    // An unscrambled chunk passes whatever the flag says; for other kinds the caller decides.
    if (!message.header.scrambled()) return kind == e_message_kind::chunk || accept_unscrambled;

    const std::uint32_t seed = scramble_seed(message.header);
    const std::uint16_t version = message.version();
    switch (kind) {
    // For video and audio only the kind header is descrambled; the payload is left as it arrived.
    case e_message_kind::video:
        if (version >= keyed_video_version) keyed(message.kind_header, seed);
        else keystream(message.kind_header, seed);
        break;
    case e_message_kind::audio:
        if (version >= keyed_other_version) keyed(message.kind_header, seed);
        else keystream(message.kind_header, seed);
        break;
    case e_message_kind::metadata:
        // The keyed scheme starts afresh from the seed for each region, whereas the older one runs
        // a single keystream across both. Splitting that run would restart it at the payload and
        // garble the text.
        if (version >= keyed_other_version) {
            keyed(message.kind_header, seed);
            keyed(message.payload, seed);
        } else {
            keystream(body(message), seed);
        }
        break;
    case e_message_kind::chunk:
        // Chunks use the keystream at every version.
        keystream(message.kind_header, seed);
        break;
    }
    // The bytes say so too, so that a message handled twice (the backlog
    // check descrambles video early) is not descrambled twice.
    message.header.version_field &= static_cast<std::uint16_t>(~message_scrambled_bit);
    // Byte 1 is the high half of the little-endian version field: 05 80 becomes 05 00.
    if (message.bytes.size() >= 2) message.bytes[1] &= 0x7F;
    return true;
}

}  // namespace Zurudezave::ZAV::Zivurav
