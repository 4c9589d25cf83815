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

// A consumer that can take a message's bytes while its packets arrive, before
// the transport knows the message's size: multi-TCP learns it only from the
// message's last packet. Such a consumer is handed each packet's payload as
// soon as the stream order allows, so that little is left to do once the
// last one is in. The rules above hold: one thread at a time, in stream
// order, one end_gather after a begin_gather that returned true.
class gathering_destination_t {
public:
    // A message starts. false: the transport skips it.
    virtual bool begin_gather() = 0;
    // The next piece; returns the bytes taken, as append does.
    virtual std::uint64_t gather(const void* data, std::uint64_t count) = 0;
    // complete: every piece of the message was offered. Returns whether the
    // consumer passed the message on; false: it holds nothing of it, and the
    // transport may offer the whole message again through its
    // buffer_destination_t, once its size is known.
    virtual bool end_gather(bool complete) = 0;

protected:
    gathering_destination_t() = default;
    gathering_destination_t(const gathering_destination_t&) = default;
    gathering_destination_t& operator=(const gathering_destination_t&) = default;
    ~gathering_destination_t() = default;
};

// Offers one payload piece to the consumer until it is consumed. A consumer
// that keeps taking nothing would otherwise hold the transport's thread for
// ever, so a run of zero-byte answers gives up on the piece; returns false
// then: the message is incomplete, and the caller offers no more of it and
// calls end(false), so the consumer releases what it holds.
bool append_all(buffer_destination_t& consumer, const void* data, std::uint64_t count);
bool gather_all(gathering_destination_t& consumer, const void* data, std::uint64_t count);

}  // namespace ZAV_multicast::receive
