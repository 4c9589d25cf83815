#pragma once
// Undoing the scrambling of a received message by its kind and version. The
// 12-byte header is never scrambled; video and audio payloads never are.
#include "recv/receiver/intake/message_view.h"

namespace Zurudezave::ZAV::Zivurav {

// The first message version whose video, and whose other kinds, use the
// keyed scrambler; older ones use the keystream seeded from the length.
inline constexpr std::uint16_t keyed_video_version = 4;
inline constexpr std::uint16_t keyed_other_version = 3;

// Descrambles the message in place when bit 15 is set and clears the bit.
// False when the message is to be dropped: an unscrambled video, audio or
// metadata message that the transport does not vouch for (accept_unscrambled
// clear), or a kind the receiver does not know. A chunk is always accepted.
bool descramble_message(message_view& message, bool accept_unscrambled);

// The seed both scramblers take: kind-header length plus payload length.
std::uint32_t scramble_seed(const message_header& header);

}  // namespace Zurudezave::ZAV::Zivurav
