/*
 * Routes a connection's messages from three entrances, the control stream, whole transport buffers
 * and messages carried in chunks, into dispatch. Each entrance first reports the transport of
 * video and audio to the handlers; dispatch then checks for a repeated header, descrambles in
 * place and calls the handler of the kind. A chunk goes to reassembly instead, which calls back
 * into the same path once a carried message is complete. reset clears what one connection has left
 * before the next begins.
 */
#include "recv/receiver/intake/message_intake.h"

#include "recv/receiver/intake/message_descramble.h"
#include "runtime/log/log.h"
#include "runtime/memory/freed_memory.h"

#include <cstring>

namespace Zurudezave::ZAV::Zivurav {

namespace {

bool stream_kind(e_message_kind kind)
{
    return kind == e_message_kind::video || kind == e_message_kind::audio;
}

// A sender that lost its place writes its header twice; nothing that follows
// such a message can be read any more.
bool repeats_header(const message_view& message)
{
    // A body under 12 bytes cannot hold a second header, and the comparison would run past the
    // message.
    if (message.header.body_length() < message_header_size) return false;
    return std::memcmp(message.bytes.data(), message.bytes.data() + message_header_size, message_header_size) == 0;
}

}  // namespace

message_intake::message_intake(intake_handlers& handlers, std::string source_name, intake_limits limits)
    : handlers_(handlers), source_name_(std::move(source_name)), splitter_(limits), chunks_(limits)
{
}

e_intake_result message_intake::control_bytes(std::span<std::uint8_t> data)
{
    return splitter_.feed(data, [this](std::span<std::uint8_t> bytes) { return control_message(bytes); });
}

void message_intake::control_interrupted()
{
    splitter_.discard();
}

e_intake_result message_intake::control_message(std::span<std::uint8_t> bytes)
{
    message_view message;
    if (!view_message(bytes, message)) return e_intake_result::failed;  // the splitter cut it by its header
    // Reported before descrambling, so a video message that dispatch then drops has still been
    // announced to the handlers.
    if (stream_kind(message.kind())) handlers_.keep_first_transport(message.kind(), e_source_type::control);
    return dispatch(message, false, false, true);
}

e_intake_result message_intake::transport_message(std::span<std::uint8_t> bytes, e_source_type source,
                                                  bool accept_unscrambled)
{
    message_view message;
    if (!view_message(bytes, message)) return e_intake_result::dropped;
    if (stream_kind(message.kind())) handlers_.keep_first_transport(message.kind(), source);
    return dispatch(message, accept_unscrambled, source == e_source_type::udp_multicast, false);
}

e_intake_result message_intake::carried_message(message_view& carried)
{
    if (stream_kind(carried.kind())) handlers_.keep_first_transport(carried.kind(), e_source_type::control);
    return dispatch(carried, false, false, true);
}

e_intake_result message_intake::dispatch(message_view& message, bool accept_unscrambled, bool from_multicast,
                                         bool from_control)
{
    // The exchange comes after the kind test, so metadata does not use up the one line; it comes
    // before the name test, so a nameless source sets the flag too.
    if (from_control && stream_kind(message.kind()) && !single_tcp_reported_.exchange(true) &&
        !source_name_.empty())
        log_printf("ZAVR", "%s receiving via single-TCP", source_name_.c_str());

    // Compares the bytes as received, so it must come before descrambling changes the body.
    if (repeats_header(message)) {
        if (!source_name_.empty())
            log_printf("ZAVR", "%s received a highly potential corrupt packet", source_name_.c_str());
        return e_intake_result::failed;
    }
    if (!descramble_message(message, accept_unscrambled)) return e_intake_result::dropped;

    switch (message.kind()) {
    case e_message_kind::video:
        handlers_.video(message, from_multicast);
        return e_intake_result::ok;
    case e_message_kind::audio:
        handlers_.audio(message);
        return e_intake_result::ok;
    case e_message_kind::metadata:
        handlers_.metadata(message);
        return e_intake_result::ok;
    case e_message_kind::chunk:
        // The lambda hands a completed message to carried_message, so dispatch runs again inside
        // this call, with its own header check and descrambling.
        return chunks_.add(message, [this](message_view& carried) { return carried_message(carried); });
    }
    return e_intake_result::dropped;
}

void message_intake::reset()
{
    splitter_.discard();
    chunks_.clear();
    single_tcp_reported_ = false;
    // The connection has ended: what the peer made us grow goes back to the
    // system, not only to the heap.
    Plugins::Lib::memory::return_freed_memory();
}

}  // namespace Zurudezave::ZAV::Zivurav
