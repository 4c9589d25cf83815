/*
 * Tracks where each message ends by gathering its header, possibly over several receives, and then
 * only counting the remaining bytes. A nonzero length_ means the header is complete.
 */
#include "recv/receiver/intake/control_stream_framer.h"

#include <algorithm>
#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

void control_stream_framer::feed(std::span<const std::uint8_t> bytes) noexcept
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t left = bytes.size() - pos;
        if (length_ == 0) {
            // For a 20-byte message in a 30-byte receive, 12 bytes go here, 8 are counted below,
            // and the last 10 start the next header.
            const std::size_t take = std::min(message_header_size - header_have_, left);
            std::memcpy(header_ + header_have_, bytes.data() + pos, take);
            header_have_ += take;
            received_ += take;
            pos += take;
            if (header_have_ == message_header_size)
                length_ = read_message_header({header_, message_header_size})->message_length();
        } else {
            const std::uint64_t take = std::min<std::uint64_t>(length_ - received_, left);
            received_ += take;
            pos += static_cast<std::size_t>(take);
        }
        // Checked after both branches, because a message without a body ends with its header.
        if (length_ != 0 && received_ == length_) reset();
    }
}

std::optional<control_stream_framer::open_message> control_stream_framer::open() const noexcept
{
    if (length_ == 0) return std::nullopt;
    return open_message{length_, received_};
}

void control_stream_framer::reset() noexcept
{
    header_have_ = 0;
    length_ = 0;
    received_ = 0;
}

}  // namespace Zurudezave::ZAV::Zivurav
