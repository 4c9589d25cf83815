#pragma once
// What a transport adapter needs of its connection: buffers from the
// connection's pools and a place to queue them for the client thread. The
// connection implements it; tests give a fake.
#include "recv/receiver/transports/received_buffer.h"

#include <cstddef>
#include <cstdint>

namespace Zurudezave::ZAV::Zivurav {

class received_buffer_queue {
public:
    // Fills record with a block of length bytes from the connection's pools
    // and sets its source type whatever the outcome. false: no block; the
    // producer drops what it meant to put there.
    virtual bool allocate_received_buffer(received_buffer& record, e_source_type source_type,
                                          std::uint32_t length) = 0;
    // Hands a filled record to the client thread, waiting at most wait_ms
    // while the queue is long; the caller's record is emptied.
    virtual void queue_received_buffer(received_buffer& record, std::uint32_t wait_ms) = 0;
    // Gives a record's block back to its pool unused and empties the record.
    virtual void return_buffer(received_buffer& record) = 0;
    // The source's name for log lines (UTF-8; empty when given by address).
    virtual const char* source_name() const = 0;
    // The record being filled will be queued soon: what is left of its
    // message is at most due_bytes, and `filled` bytes of it are in at
    // `data`. Called again as more arrive, until the record is queued. The
    // client thread waits awake for it and meanwhile pulls what has arrived
    // into its own cache, so that neither a wake-up nor a copy out of another
    // processor's cache follows the last byte. data is only a hint: it may
    // be given back before it is read, and is never written through.
    virtual void message_due(const std::uint8_t* data, std::size_t filled)
    {
        (void)data;
        (void)filled;
    }
    static constexpr std::uint64_t due_bytes = 256 * 1024;

protected:
    received_buffer_queue() = default;
    received_buffer_queue(const received_buffer_queue&) = default;
    received_buffer_queue& operator=(const received_buffer_queue&) = default;
    ~received_buffer_queue() = default;
};

}  // namespace Zurudezave::ZAV::Zivurav
