#include "recv/receiver/control_socket.h"

#include "recv/receiver/transports/received_buffer_queue.h"
#include "runtime/log/log.h"
#include "runtime/log/thread_name.h"
#include "runtime/util/thread_priority.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

bool socket_sender::flush()
{
    while (!in_flight_.empty()) {
        msg& m = *in_flight_.front();
        if (!m.gather && !m.prepare()) {
            in_flight_.pop_front();
            continue;
        }
        // The part of the gather list not yet written.
        std::vector<iovec> rest;
        uint64_t skip = written_of_oldest_;
        for (std::size_t i = 0; i < m.buffers.size(); ++i) {
            iovec v = m.gather[i];
            if (skip >= v.iov_len) {
                skip -= v.iov_len;
                continue;
            }
            v.iov_base = static_cast<uint8_t*>(v.iov_base) + skip;
            v.iov_len -= skip;
            skip = 0;
            rest.push_back(v);
        }
        if (rest.empty()) {
            in_flight_.pop_front();
            written_of_oldest_ = 0;
            continue;
        }
        msghdr header{};
        header.msg_iov = rest.data();
        header.msg_iovlen = rest.size();
        const ssize_t n = sendmsg(socket_, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (errno == EINTR) continue;
            log_printf("ZAVR", "Winsock send error for %s", name_.c_str());
            return false;
        }
        written_of_oldest_ += uint64_t(n);
        if (written_of_oldest_ >= m.total_size()) {
            in_flight_.pop_front();
            written_of_oldest_ = 0;
        }
    }
    return true;
}

bool socket_sender::send(std::shared_ptr<msg> message)
{
    if (failed_ || !message) return false;
    if (!flush()) {
        failed_ = true;
        return false;
    }
    if (in_flight_.size() >= std::size_t(send_slots)) {
        log_printf("ZAVR", "Pending send timeout for %s", name_.c_str());
        failed_ = true;
        return false;
    }
    in_flight_.push_back(std::move(message));
    if (!flush()) {
        failed_ = true;
        return false;
    }
    return true;
}

control_socket::control_socket(int socket, std::string source_name, control_stream_sink& sink)
    : socket_(socket), name_(std::move(source_name)), sink_(sink), sender_(name_, socket)
{
    int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    int idle = 60, interval = 10;
    setsockopt(socket_, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(socket_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    timeval send_timeout{0, 500 * 1000};
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
    if (!receive_thread_.start(receiver_thread::min_stack_bytes, [this] { receive_loop(); })) {
        failed_ = true;
        sink_.control_failed();
    }
}

control_socket::~control_socket()
{
    stopping_ = true;
    failed_ = true;
    if (!shut_down_.exchange(true)) ::shutdown(socket_, SHUT_RDWR);
    receive_thread_.join();
    ::close(socket_);
}

void control_socket::shut_down()
{
    failed_ = true;
    if (!shut_down_.exchange(true)) ::shutdown(socket_, SHUT_RDWR);
}

bool control_socket::send(std::shared_ptr<msg> message)
{
    if (failed_) {
        log_printf("ZAVR", "Sending to %s failed b/c disconnected", name_.c_str());
        return false;
    }
    return sender_.send(std::move(message));
}

std::size_t control_socket::receive_all(std::uint8_t* into, std::size_t count)
{
    std::size_t got = 0;
    while (got < count && !stopping_) {
        // One call per wake-up of the socket rather than per segment; a shut
        // down socket ends it with what arrived.
        const ssize_t n = ::recv(socket_, into + got, count - got, MSG_WAITALL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    return got;
}

std::size_t control_socket::receive_rest(received_buffer& whole, std::size_t have, std::size_t length)
{
    std::size_t got = have;
    while (got < length) {
        const std::size_t left = length - got;
        const bool due = left <= received_buffer_queue::due_bytes;
        if (due) sink_.control_due(whole.data(), got);
        const std::size_t step = due ? std::min(left, due_step_bytes) : left - received_buffer_queue::due_bytes;
        const std::size_t n = receive_all(whole.data() + got, step);
        got += n;
        if (n < step) break;
    }
    return got;
}

control_socket::e_whole control_socket::queue_whole(received_buffer& whole, std::size_t have, std::size_t length)
{
    const std::size_t got = receive_rest(whole, have, length);
    whole.set_filled(uint32_t(got));
    whole.source_type = e_source_type::control;
    sink_.control_received(whole);
    return got == length ? e_whole::taken : e_whole::ended;
}

control_socket::e_whole control_socket::receive_whole_message(received_buffer& record, std::size_t n,
                                                              std::uint64_t length, std::uint64_t received)
{
    received_buffer whole;
    if (!sink_.control_message_block(whole, length)) return e_whole::not_taken;
    // The start of the message leaves the receive block for the message's own.
    const std::size_t start = n - std::size_t(received);
    std::memcpy(whole.data(), record.data() + start, std::size_t(received));
    record.set_filled(uint32_t(start));
    if (start) sink_.control_received(record);
    else sink_.control_unused(record);
    return queue_whole(whole, std::size_t(received), std::size_t(length));
}

control_socket::e_whole control_socket::receive_peeked_message()
{
    std::uint8_t head[message_header_size];
    ssize_t n;
    do {
        n = ::recv(socket_, head, sizeof head, MSG_PEEK);
    } while (n < 0 && errno == EINTR && !stopping_);
    // A header still incomplete, an error or the end: the ordinary receive
    // takes it from here.
    if (n != ssize_t(sizeof head)) return e_whole::not_taken;
    const auto header = read_message_header({head, sizeof head});
    if (!header) return e_whole::not_taken;
    const std::uint64_t length = header->message_length();
    if (length < whole_message_rest_bytes) return e_whole::not_taken;
    received_buffer whole;
    if (!sink_.control_message_block(whole, length)) return e_whole::not_taken;
    return queue_whole(whole, 0, std::size_t(length));
}

void control_socket::receive_loop()
{
    set_thread_name("zavr|socket|receive");
    set_thread_priority_level(25);
    control_stream_framer framer;
    while (!stopping_) {
        // At a boundary the next header is looked at first, so that a large
        // message goes into its own block from its first byte.
        if (framer.at_boundary()) {
            const e_whole peeked = receive_peeked_message();
            if (peeked == e_whole::taken) continue;
            if (peeked == e_whole::ended) {
                received_buffer end;
                end.source_type = e_source_type::control;
                sink_.control_received(end);
                break;
            }
        }
        received_buffer record;
        if (!sink_.control_block(record)) {
            // The partial message of the stream is worthless now.
            record.source_type = e_source_type::control;
            sink_.control_received(record);
            break;
        }
        ssize_t n;
        do {
            n = ::recv(socket_, record.data(), record.len, 0);
        } while (n < 0 && errno == EINTR && !stopping_);
        if (n > 0) {
            framer.feed({record.data(), std::size_t(n)});
            const auto open = framer.open();
            // Only a message that began in this receive: one that began
            // earlier is partly queued already and is put together anyway.
            if (open && open->received <= std::uint64_t(n) && open->missing() >= whole_message_rest_bytes) {
                const e_whole whole = receive_whole_message(record, std::size_t(n), open->length, open->received);
                if (whole == e_whole::taken) {
                    framer.skip_message();
                    continue;
                }
                if (whole == e_whole::ended) {
                    // What arrived is queued; the empty record ends the stream.
                    received_buffer end;
                    end.source_type = e_source_type::control;
                    sink_.control_received(end);
                    break;
                }
            }
        }
        record.set_filled(n > 0 ? uint32_t(n) : 0);
        sink_.control_received(record);
        if (n <= 0) break;
    }
    failed_ = true;
    sink_.control_failed();
}

}  // namespace Zurudezave::ZAV::Zivurav
