#pragma once
// One received buffer on its way from a producer (the control socket's
// receive thread or a stream transport adapter) to the connection's client
// thread: the block and its length (laid out as a socket gather entry), how
// much of it holds data, where it came from, and whether it may carry a
// message whose header is not scrambled. The source types are the
// intake's, which routes by them.
#include "recv/receiver/intake/message_view.h"

#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

struct received_buffer {
    std::uint32_t len = 0;          // bytes of the block
    std::uint8_t* buf = nullptr;    // the block, null when none is held
    std::uint32_t filled_len = 0;   // bytes of data in it
    e_source_type source_type = e_source_type::none;
    // Set for UDP multicast and QUIC buffers only: just these may carry
    // messages that were sent unscrambled.
    std::uint8_t unscrambled_allowed = 0;

    void init() { *this = received_buffer{}; }
    void set_filled(std::uint32_t bytes) { filled_len = bytes; }
    std::uint32_t filled() const { return filled_len; }
    std::uint8_t* data() const { return buf; }
    bool allows_unscrambled() const { return unscrambled_allowed != 0; }
};

}  // namespace Zurudezave::ZAV::Zivurav
