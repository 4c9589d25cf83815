#pragma once
// One connection's message intake: the control stream cut into messages,
// transport messages checked against their buffers, chunks reassembled, and
// each message descrambled and handed to the handler of its kind.
#include "recv/receiver/intake/chunk_reassembly.h"
#include "recv/receiver/intake/control_stream_splitter.h"
#include "recv/receiver/intake/intake_handlers.h"
#include "recv/receiver/intake/intake_limits.h"
#include "recv/receiver/intake/intake_result.h"

#include <atomic>
#include <span>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

class message_intake {
public:
    message_intake(intake_handlers& handlers, std::string source_name, intake_limits limits = {});

    // Bytes of a control-connection buffer (source type 1). Failed means the
    // control stream is broken or repeated its header (corrupt): the caller
    // shuts the control socket down, which makes the client thread reconnect.
    e_intake_result control_bytes(std::span<std::uint8_t> data);
    // A control record of length 0: the stream was interrupted.
    void control_interrupted();

    // A buffer of a stream transport, which holds exactly one message: one
    // whose lengths do not add up to the filled length is dropped.
    e_intake_result transport_message(std::span<std::uint8_t> bytes, e_source_type source, bool accept_unscrambled);

    // Corrupt check, descrambling and routing of one message.
    e_intake_result dispatch(message_view& message, bool accept_unscrambled, bool from_multicast,
                             bool from_control);

    // Disconnect: frees the partial control message and every chunk slot;
    // the next connection logs its single-TCP line again.
    void reset();

    const control_stream_splitter& splitter() const noexcept { return splitter_; }
    const chunk_reassembly& chunks() const noexcept { return chunks_; }

private:
    e_intake_result control_message(std::span<std::uint8_t> bytes);
    e_intake_result carried_message(message_view& carried);

    intake_handlers& handlers_;
    std::string source_name_;
    control_stream_splitter splitter_;
    chunk_reassembly chunks_;
    std::atomic<bool> single_tcp_reported_{false};
};

}  // namespace Zurudezave::ZAV::Zivurav
