#pragma once
// What the three transport adapters share: the one received buffer in flight
// between a transport's begin and end. begin takes a buffer of the message
// size plus 32 bytes from the connection, append copies into it, and end
// queues it for the client thread, or gives it back when the message was cut
// short. begin, append and end come from one transport thread at a time.
#include "recv/receiver/transports/received_buffer.h"
#include "recv/receiver/transports/received_buffer_queue.h"

#include <atomic>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

class received_message_writer {
public:
    // Every buffer is this much longer than its message.
    static constexpr std::uint32_t slack_bytes = 32;
    // How long end waits at most for a long queue.
    static constexpr std::uint32_t queue_wait_ms = 250;

    // via_format: the wide printf format of the line the first message
    // writes, with the source name (%s) and via_detail as its arguments.
    received_message_writer(received_buffer_queue& connection, e_source_type source_type, bool unscrambled_allowed,
                            const wchar_t* via_format, const char* via_detail = "");
    // Gives back a buffer still in flight (a transport that went mid-message).
    ~received_message_writer();
    received_message_writer(const received_message_writer&) = delete;
    received_message_writer& operator=(const received_message_writer&) = delete;

    bool begin(std::uint64_t size);
    // Takes at most the bytes still announced; the transport offers any rest
    // again and, finding nothing taken, ends the message as cut.
    std::uint64_t append(const void* data, std::uint64_t count);
    // A message that is not complete, or whose appended bytes fall short of
    // its size, is given back and never queued.
    void end(bool complete);

    // The same for a transport that learns the size only at the end: the
    // buffer is taken once the message's own 12-byte header has arrived, for
    // the length it announces. Bytes that are no such message (a header of
    // no known kind, a length past what arrived) or a buffer the pools refuse
    // leave end_gather false, with nothing held: the transport then offers
    // the message again through begin, append and end.
    bool begin_gather();
    std::uint64_t gather(const void* data, std::uint64_t count);
    bool end_gather(bool complete);

    received_buffer_queue& connection() const { return connection_; }

private:
    void give_back();
    // Tells the connection how far the buffer is filled once the rest of
    // the message is short enough to come soon.
    void tell_when_due();
    void log_first_message();

    received_buffer_queue& connection_;
    const e_source_type source_type_;
    const bool unscrambled_allowed_;
    std::uint64_t filled_ = 0;
    std::uint32_t announced_ = 0;  // bytes still announced
    received_buffer record_;
    std::atomic<bool> first_message_seen_{false};
    // Gathering: the message header until it is complete; failed once the
    // message cannot be taken.
    std::uint8_t header_[12] = {};
    std::uint32_t header_have_ = 0;
    bool gather_failed_ = false;
    const wchar_t* const via_format_;
    const char* const via_detail_;
};

}  // namespace Zurudezave::ZAV::Zivurav
