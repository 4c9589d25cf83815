#pragma once
// Follows the message boundaries of the control stream on the thread that
// reads the socket, so that the rest of a large message can be read straight
// into a block of the message's own size. The client thread then finds that
// message whole in one buffer and hands it on in place, instead of putting it
// together from receive blocks. The framer only decides where buffers are
// cut: the splitter still reads every header, and every bound is its own.
#include "recv/receiver/intake/message_header.h"

#include <cstdint>
#include <optional>
#include <span>

namespace Zurudezave::ZAV::Zivurav {

class control_stream_framer {
public:
    // The message the stream stands inside once its header is complete.
    struct open_message {
        std::uint64_t length = 0;    // header, kind header and payload
        std::uint64_t received = 0;  // bytes of it read so far, header included
        std::uint64_t missing() const noexcept { return length - received; }
    };

    // The bytes of one receive, in stream order.
    void feed(std::span<const std::uint8_t> bytes) noexcept;
    // Between two messages (or before the first).
    bool at_boundary() const noexcept { return header_have_ == 0 && length_ == 0; }
    // Nothing while the stream stands at a boundary or inside a header.
    std::optional<open_message> open() const noexcept;
    // The open message's missing bytes were read elsewhere: the stream now
    // stands at the boundary after it.
    void skip_message() noexcept { reset(); }
    // A new stream.
    void reset() noexcept;

private:
    std::uint8_t header_[message_header_size] = {};
    std::size_t header_have_ = 0;
    std::uint64_t length_ = 0;  // 0 until the header is complete
    std::uint64_t received_ = 0;
};

}  // namespace Zurudezave::ZAV::Zivurav
