#pragma once
// The connected TCP control socket of a connection: a receive thread that
// hands the control stream to its owner, and a sender that keeps at most
// send_slots messages in flight and fails rather than wait for another.
#include "recv/receiver/receiver_thread.h"
#include "recv/receiver/intake/control_stream_framer.h"
#include "recv/receiver/transports/received_buffer.h"
#include "runtime/io/msg.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// What the receive thread feeds. Called on the receive thread only.
class control_stream_sink {
public:
    // Fills record with a block of receive_block_bytes from the connection's
    // pools for the next receive (waiting while they are exhausted); false
    // when none can be had any more (stopping): the receive then ends.
    virtual bool control_block(received_buffer& record) = 0;
    // Fills record with a block for the rest of one message of length bytes
    // (the block is longer by the slack every received buffer has), without
    // waiting; false when the pools cannot give one now.
    virtual bool control_message_block(received_buffer& record, std::uint64_t length) = 0;
    // A block that ended up holding nothing goes back unused.
    virtual void control_unused(received_buffer& record) = 0;
    // The record back with the bytes read into it; a filled length of 0 means
    // the stream ended or failed (the record may then hold no block).
    virtual void control_received(received_buffer& record) = 0;
    // The socket has failed; the owner should look at it.
    virtual void control_failed() = 0;
    // The block being filled will be queued soon (see
    // received_buffer_queue::message_due).
    virtual void control_due(const std::uint8_t* data, std::size_t filled)
    {
        (void)data;
        (void)filled;
    }

protected:
    ~control_stream_sink() = default;
};

class socket_sender {
public:
    static constexpr int send_slots = 16;

    socket_sender(std::string name, int socket) : name_(std::move(name)), socket_(socket) {}

    // Hands the message to the socket without blocking. False, and the
    // sender failed for good, on a socket error or when send_slots messages
    // are still not written out.
    bool send(std::shared_ptr<msg> message);
    bool failed() const { return failed_; }

private:
    bool flush();

    std::string name_;
    int socket_;
    std::deque<std::shared_ptr<msg>> in_flight_;
    uint64_t written_of_oldest_ = 0;
    bool failed_ = false;
};

class control_socket {
public:
    static constexpr std::size_t receive_block_bytes = 65536;
    // A message with at least this much still to come once its header is in
    // is read into a block of its own, where the client thread hands it on
    // without putting it together first.
    static constexpr std::uint64_t whole_message_rest_bytes = receive_block_bytes;
    // Once the rest of such a message is due, it is read in steps of this
    // size, so that the client thread learns how far it has come.
    static constexpr std::size_t due_step_bytes = 32 * 1024;

    // Takes over a connected socket and starts the receive thread.
    control_socket(int socket, std::string source_name, control_stream_sink& sink);
    ~control_socket();  // shuts down, closes and joins; never on the receive thread
    control_socket(const control_socket&) = delete;
    control_socket& operator=(const control_socket&) = delete;

    bool send(std::shared_ptr<msg> message);
    // Marks the socket failed and shuts it down both ways; the owner reconnects.
    void shut_down();
    bool failed() const { return failed_.load(); }
    int handle() const { return socket_; }

private:
    void receive_loop();
    // Reads the rest of the message that the last receive (n bytes in record)
    // began into a block of its own and queues it, after what the receive
    // held before the message. ended: the stream ended meanwhile, and what
    // was read is queued; not_taken: no block could be had, record is as it
    // was.
    enum class e_whole { not_taken, taken, ended };
    e_whole receive_whole_message(received_buffer& record, std::size_t n, std::uint64_t length,
                                  std::uint64_t received);
    // At a boundary of the stream: when the next message is large, reads it
    // whole into a block of its own and queues it; not_taken: nothing was read.
    e_whole receive_peeked_message();
    // Reads whole (have bytes of a message of length bytes in it) up to
    // length, telling the sink as the rest comes due; the bytes it then holds.
    std::size_t receive_rest(received_buffer& whole, std::size_t have, std::size_t length);
    // receive_rest, then queues whole with what it holds.
    e_whole queue_whole(received_buffer& whole, std::size_t have, std::size_t length);
    // recv until count bytes are in or the stream ends; the bytes read.
    std::size_t receive_all(std::uint8_t* into, std::size_t count);

    int socket_;
    std::atomic<bool> shut_down_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopping_{false};
    std::string name_;
    control_stream_sink& sink_;
    socket_sender sender_;
    receiver_thread receive_thread_;
};

}  // namespace Zurudezave::ZAV::Zivurav
