// The consumer of the stream transports: the multi-TCP and the UDP receiver
// hand every complete message to it in three steps. The transport never owns
// its consumer, so the interface has no virtual destructor.
#pragma once

#include <cstdint>

namespace ZAV_multicast::receive {

class buffer_destination_t {
public:
    // Announces a message of `size` bytes. true: the consumer takes it and has
    // room for `size` bytes; false: the transport skips the message (no
    // append, no end).
    virtual bool begin(unsigned size) = 0;

    // One piece of the message, in stream order. Returns the bytes consumed;
    // the transport offers the rest of the piece again until all is consumed.
    virtual std::uint64_t append(const void* data, std::uint64_t count) = 0;

    // Closes a message that begin took. complete: every announced byte was
    // appended. false: the message was cut short (the consumer stopped
    // taking bytes); the consumer gives its buffer back unused and never
    // passes the message on.
    virtual void end(bool complete) = 0;

protected:
    buffer_destination_t() = default;
    buffer_destination_t(const buffer_destination_t&) = default;
    buffer_destination_t& operator=(const buffer_destination_t&) = default;
    ~buffer_destination_t() = default;
};

// Offers one payload piece to the consumer until it is consumed. A consumer
// that keeps taking nothing would otherwise hold the transport's thread for
// ever, so a run of zero-byte answers gives up on the piece; returns false
// then: the message is incomplete, and the caller offers no more of it and
// calls end(false), so the consumer releases what it holds.
bool append_all(buffer_destination_t& consumer, const void* data, std::uint64_t count);

}  // namespace ZAV_multicast::receive
