#include "recv/transports/tcp/packet_stream.h"

#include "runtime/log/log.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace ZAV_tcp::receive {

using Zurudezave::ZAV::Zivurav::log_printf;

namespace {
constexpr const char* log_tag = "zav:tcp";

std::uint16_t sequence_at(const packet_ref& p, std::size_t offset)
{
    return read_packet_header(p->bytes + offset).sequence;
}
}  // namespace

packet_stream::packet_stream(packet_stream_limits limits, std::uint16_t first_sequence)
    : limits_(limits), expected_(first_sequence)
{
}

packet_stream::~packet_stream() = default;

void packet_stream::on_bytes(const std::shared_ptr<packet_link>& link, packet_ref buffer, std::size_t held,
                             std::size_t n, bool failed)
{
    // A failed read (end of stream included) ends the connection; dropping
    // our references closes it and returns the buffer.
    if (failed) return;
    std::vector<parked_packet> resumed;
    process(link, std::move(buffer), 0, held + n, resumed);
    // Connections freed by a delivered packet run here, on this thread, one
    // after the other rather than nested, so a long chain cannot exhaust the
    // stack.
    while (!resumed.empty()) {
        parked_packet next = std::move(resumed.back());
        resumed.pop_back();
        process(next.link, std::move(next.buffer), next.offset, next.total, resumed);
    }
    if (gather_) deliver_ready();
}

void packet_stream::process(const std::shared_ptr<packet_link>& link, packet_ref buffer, std::size_t offset,
                            std::size_t total, std::vector<parked_packet>& resumed)
{
    while (total - offset >= packet_header_size) {
        const unsigned char* at = buffer->bytes + offset;
        const packet_header h = read_packet_header(at);
        if (!h.length_valid()) {
            log_printf(log_tag, "Packet length %u outside %zu to %zu. Connection dropped.", unsigned(h.length),
                       packet_header_size, packet_buffer_size);
            link->drop();
            return;
        }
        if (total - offset < h.length) break;

        if (!h.unsequenced()) {
            enum { take, discard_old, discard_duplicate, park, too_many_parked } action;
            bool arm = false, queued = false, restarted = false;
            std::uint16_t expected;
            std::vector<parked_packet> released;
            {
                std::lock_guard<std::mutex> guard(lock_);
                expected = expected_;
                auto ahead = static_cast<std::uint16_t>(h.sequence - expected_);
                // A connection that has had nothing taken may bring the first
                // packets of a sender that begins.
                const bool start = !link->took_packet_ && !link->no_start_ && h.sequence < start_window;
                if (start && h.sequence == 0 && ahead >= start_window && restart_allowed_locked()) {
                    restart_locked(released);
                    restarted = true;
                    ahead = 0;
                }
                if (ahead == 0) {
                    action = take;
                    link->took_packet_ = true;
                    if (h.length > packet_header_size) {
                        last_payload_ = std::chrono::steady_clock::now();
                        ++payload_taken_;
                    }
                    // The entry points at this packet and keeps the whole buffer.
                    packet_ref packet = offset == 0 ? buffer
                                                    : packet_ref(buffer, reinterpret_cast<recv_packet_t*>(
                                                                             buffer->bytes + offset));
                    queued = accept_expected_locked(std::move(packet), h.last(), resumed);
                } else if (ahead >= 0x8000 && !start) {
                    // Behind the stream: already delivered or given up.
                    action = discard_old;
                } else {
                    action = park;
                    for (const auto& p : parked_)
                        if (sequence_at(p.buffer, p.offset) == h.sequence) action = discard_duplicate;
                    if (action == park && parked_bytes_ + packet_buffer_size > limits_.max_parked_bytes)
                        action = too_many_parked;
                    if (action == park) {
                        parked_.push_back({link, std::move(buffer), offset, total, start, payload_taken_, false});
                        parked_bytes_ += packet_buffer_size;
                        if (!stall_watch_armed_) {
                            stall_watch_armed_ = true;
                            stall_mark_ = advanced_;
                            arm = true;
                        }
                    }
                }
            }
            if (restarted)
                log_printf(log_tag, "Packet 0 on a new connection. Stream starts again at packet 0 (was at %u).",
                           unsigned(expected));
            drop_released(released);
            if (action == take && h.length > packet_header_size) link->carried();
            if (action == park) {
                // The connection reads nothing until the gap before it closes.
                if (arm && arm_stall_watch_) arm_stall_watch_();
                return;
            }
            if (action == too_many_parked) {
                log_printf(log_tag, "Too many packets ahead of packet %u. Connection dropped.", unsigned(expected));
                link->drop();
                return;
            }
            if (action == discard_old || action == discard_duplicate)
                log_printf(log_tag, "%s packet %u (expecting %u) discarded.",
                           action == discard_old ? "Old" : "Duplicate", unsigned(h.sequence), unsigned(expected));
            // A gathering stream is delivered by this thread once the read is done.
            if (queued && h.last() && !gather_) wake_.notify_one();
        }
        // The bytes after this packet start the next one.
        offset += h.length;
    }

    // The next read goes to a buffer of this connection's own with the
    // unfinished tail at its start; a buffer that queued packets still use
    // stays with them and only the tail is copied.
    const std::size_t rest = total - offset;
    if (held_elsewhere(buffer)) {
        packet_ref fresh = make_recv_packet();
        if (!fresh) {
            log_printf(log_tag, "No packet buffer. Connection dropped.");
            link->drop();
            return;
        }
        std::memcpy(fresh->bytes, buffer->bytes + offset, rest);
        buffer = std::move(fresh);
    } else if (offset != 0) {
        std::memmove(buffer->bytes, buffer->bytes + offset, rest);
    }
    link->read_more(std::move(buffer), rest);
}

bool packet_stream::accept_expected_locked(packet_ref buffer, bool last,
                                           std::vector<parked_packet>& resumed)
{
    bool queued = true;
    if (ready_.size() >= limits_.max_ready_packets) {
        // The consumer is not taking anything; rather than grow without end,
        // this packet is lost and the message around it with it.
        queued = false;
        // One marker stands for the whole run of lost packets; whether the
        // run ended a message is known from the newest of them.
        const bool marked = ready_.back().kind == entry_kind::gap || ready_.back().kind == entry_kind::cut;
        if (!marked) ready_.push_back({entry_kind::gap, nullptr});
        ready_.back().kind = last ? entry_kind::cut : entry_kind::gap;
        if (!overflow_logged_) {
            overflow_logged_ = true;
            log_printf(log_tag, "Too many packets waiting. Packet %u discarded.", unsigned(expected_));
        }
    } else {
        ready_.push_back({entry_kind::packet, std::move(buffer)});
        overflow_logged_ = false;
    }
    ++expected_;
    ++advanced_;
    take_expected_locked(resumed);
    return queued;
}

void packet_stream::take_expected_locked(std::vector<parked_packet>& resumed)
{
    for (auto it = parked_.begin(); it != parked_.end(); ++it) {
        if (sequence_at(it->buffer, it->offset) == expected_) {
            resumed.push_back(std::move(*it));
            parked_.erase(it);
            parked_bytes_ -= packet_buffer_size;
            return;
        }
    }
}

bool packet_stream::restart_allowed_locked() const
{
    return payload_taken_ == 0 || std::chrono::steady_clock::now() - last_payload_ >= limits_.restart_quiet;
}

void packet_stream::restart_locked(std::vector<parked_packet>& released)
{
    expected_ = 0;
    ++advanced_;
    // Whatever the old position was putting together is not this sender's.
    ready_.push_back({entry_kind::cut, nullptr});
    for (auto it = parked_.begin(); it != parked_.end();) {
        if (it->start) {
            ++it;
            continue;
        }
        released.push_back(std::move(*it));
        it = parked_.erase(it);
        parked_bytes_ -= packet_buffer_size;
    }
}

void packet_stream::drop_released(std::vector<parked_packet>& released)
{
    // Their packets were numbered for a stream that is gone.
    for (auto& p : released) p.link->drop();
    released.clear();
}

void packet_stream::skip_parked(parked_packet p, std::vector<parked_packet>& resumed)
{
    const packet_header h = read_packet_header(p.buffer->bytes + p.offset);
    process(p.link, std::move(p.buffer), p.offset + h.length, p.total, resumed);
}

bool packet_stream::check_stall()
{
    std::vector<parked_packet> resumed, skipped, released;
    unsigned missing = 0, next = 0, restarted_from = 0;
    bool skip = false, restarted = false, again = true;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (parked_.empty()) {
            stall_watch_armed_ = false;
            return false;
        }
        // Start packets the stream cannot reach from where it is: packet 0
        // starts it again once the stream has been quiet long enough. They
        // are discarded once the stream has carried data since they parked,
        // or once a check found the stream quiet and no packet 0 among them.
        const auto reachable = [this](const parked_packet& p) {
            return static_cast<std::uint16_t>(sequence_at(p.buffer, p.offset) - expected_) < start_window;
        };
        auto zero = std::find_if(parked_.begin(), parked_.end(), [&](const parked_packet& p) {
            return p.start && sequence_at(p.buffer, p.offset) == 0 && !reachable(p);
        });
        const bool allowed = restart_allowed_locked();
        if (zero != parked_.end() && allowed) {
            restarted_from = expected_;
            parked_packet first = std::move(*zero);
            parked_.erase(zero);
            parked_bytes_ -= packet_buffer_size;
            restart_locked(released);
            resumed.push_back(std::move(first));
            restarted = true;
        }
        for (auto it = parked_.begin(); it != parked_.end();) {
            if (!it->start || reachable(*it)) {
                ++it;
            } else if (it->payload_mark == payload_taken_ && !(allowed && it->seen)) {
                it->seen = it->seen || allowed;
                ++it;
            } else {
                it->link->no_start_ = true;
                skipped.push_back(std::move(*it));
                it = parked_.erase(it);
                parked_bytes_ -= packet_buffer_size;
            }
        }
        // The packet the stream waits for is not coming (its connection
        // ended or it was never sent): go on at the nearest parked packet
        // that the stream can reach.
        auto best = parked_.end();
        std::uint16_t best_ahead = 0;
        for (auto it = parked_.begin(); it != parked_.end(); ++it) {
            if (it->start && !reachable(*it)) continue;
            const auto ahead = static_cast<std::uint16_t>(sequence_at(it->buffer, it->offset) - expected_);
            if (best == parked_.end() || ahead < best_ahead) {
                best = it;
                best_ahead = ahead;
            }
        }
        if (restarted || advanced_ != stall_mark_) {
            stall_mark_ = advanced_;
        } else if (best != parked_.end()) {
            missing = expected_;
            expected_ = sequence_at(best->buffer, best->offset);
            next = expected_;
            ++advanced_;
            stall_mark_ = advanced_;
            ready_.push_back({entry_kind::gap, nullptr});
            resumed.push_back(std::move(*best));
            parked_.erase(best);
            parked_bytes_ -= packet_buffer_size;
            skip = true;
        }
        if (parked_.empty() && resumed.empty() && skipped.empty()) {
            stall_watch_armed_ = false;
            again = false;
        }
    }
    if (restarted)
        log_printf(log_tag, "Packet 0 on a new connection. Stream starts again at packet 0 (was at %u).",
                   restarted_from);
    if (skip) log_printf(log_tag, "Packet %u did not arrive. Stream resumes at packet %u.", missing, next);
    drop_released(released);
    for (auto& p : skipped) {
        log_printf(log_tag, "Old packet %u (expecting %u) discarded.", unsigned(sequence_at(p.buffer, p.offset)),
                   unsigned(expected_sequence()));
        skip_parked(std::move(p), resumed);
    }
    while (!resumed.empty()) {
        parked_packet p = std::move(resumed.back());
        resumed.pop_back();
        process(p.link, std::move(p.buffer), p.offset, p.total, resumed);
    }
    if (gather_) deliver_ready();
    if (!again) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (parked_.empty()) {
        stall_watch_armed_ = false;
        return false;
    }
    return true;
}

bool packet_stream::deliver(ZAV_multicast::receive::buffer_destination_t& consumer, bool wait)
{
    if (wait) {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [this] { return !ready_.empty(); });
    }
    std::lock_guard<std::mutex> delivering(delivery_lock_);
    {
        std::lock_guard<std::mutex> guard(lock_);
        incoming_.swap(ready_);
    }
    return deliver_entries(&consumer, false);
}

void packet_stream::deliver_ready()
{
    // The thread that finds no delivery under way delivers for every thread
    // that queues packets meanwhile: the others go back to reading at once
    // instead of sleeping on the lock until it is done. A request counted
    // before the deliverer gives its count back is seen by it; one counted
    // after finds the count at 0 and delivers itself.
    if (deliver_requests_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
    std::lock_guard<std::mutex> delivering(delivery_lock_);
    std::uint32_t handled = 1;
    for (;;) {
        bool any;
        {
            std::lock_guard<std::mutex> guard(lock_);
            any = !ready_.empty();
            if (any) incoming_.swap(ready_);
        }
        if (any) deliver_entries(nullptr, true);
        const std::uint32_t left = deliver_requests_.fetch_sub(handled, std::memory_order_acq_rel) - handled;
        if (left == 0) return;
        handled = left;
    }
}

void packet_stream::cut_gathered()
{
    if (gathering_ == e_gathering::taking) gather_->end_gather(false);
    gathering_ = e_gathering::idle;
}

void packet_stream::deliver_message(ZAV_multicast::receive::buffer_destination_t& consumer)
{
    if (!consumer.begin(static_cast<unsigned>(message_size_))) return;
    bool complete = true;
    for (const auto& p : message_) {
        const std::size_t len = read_packet_header(p->bytes).length;
        complete = ZAV_multicast::receive::append_all(consumer, p->bytes + packet_header_size, len - packet_header_size);
        if (!complete) break;
    }
    consumer.end(complete);
}

void packet_stream::gather_packet(packet_ref packet)
{
    const packet_header h = read_packet_header(packet->bytes);
    if (skipping_) {
        if (h.last()) skipping_ = false;
        return;
    }
    if (gathering_ == e_gathering::idle) gathering_ = gather_->begin_gather() ? e_gathering::taking : e_gathering::refused;
    const std::size_t payload = h.length - packet_header_size;
    message_size_ += payload;
    if (message_size_ > limits_.max_message_bytes) {
        log_printf(log_tag, "Message larger than %llu bytes. Message dropped.",
                   static_cast<unsigned long long>(limits_.max_message_bytes));
        cut_gathered();
        release_message();
        skipping_ = !h.last();
        return;
    }
    if (message_.size() + 1 > limits_.max_message_packets) {
        log_printf(log_tag, "Message of more than %zu packets. Message dropped.", limits_.max_message_packets);
        cut_gathered();
        release_message();
        skipping_ = !h.last();
        return;
    }
    if (gathering_ == e_gathering::taking &&
        !ZAV_multicast::receive::gather_all(*gather_, packet->bytes + packet_header_size, payload)) {
        gather_->end_gather(false);
        gathering_ = e_gathering::failed;
    }
    // Kept until the end, for a message the consumer does not pass on as
    // gathered.
    message_.push_back(std::move(packet));
    if (!h.last()) return;

    std::size_t waiting;
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiting = ready_.size();
    }
    if (waiting >= limits_.max_waiting_packets) {
        log_printf(log_tag, "Cannot keep up with incoming stream. Message dropped.");
        cut_gathered();
        release_message();
        return;
    }
    const bool passed = gathering_ == e_gathering::taking && gather_->end_gather(true);
    if (!passed && gathering_ != e_gathering::refused) deliver_message(*whole_);
    gathering_ = e_gathering::idle;
    release_message();
}

bool packet_stream::deliver_entries(ZAV_multicast::receive::buffer_destination_t* consumer, bool on_io_thread)
{
    struct clear_after {
        std::deque<queue_entry>& entries;
        ~clear_after() { entries.clear(); }
    } cleared{incoming_};
    for (auto it = incoming_.begin(); it != incoming_.end(); ++it) {
        queue_entry& e = *it;
        if (e.kind == entry_kind::stop) {
            if (on_io_thread) {
                // Only the consumer thread ends; what follows stays queued with it.
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    ready_.insert(ready_.begin(), std::make_move_iterator(it),
                                  std::make_move_iterator(incoming_.end()));
                }
                wake_.notify_one();
                return true;
            }
            // An unfinished message goes without any consumer call.
            if (gather_) cut_gathered();
            release_message();
            return false;
        }
        if (e.kind == entry_kind::cut) {
            if (gather_) cut_gathered();
            release_message();
            skipping_ = false;
            continue;
        }
        if (e.kind == entry_kind::gap) {
            // A packet is missing: the message it belonged to is incomplete,
            // and so is whatever follows up to the next end of a message.
            if (gather_) cut_gathered();
            release_message();
            skipping_ = true;
            continue;
        }
        if (gather_) {
            gather_packet(std::move(e.packet));
            continue;
        }
        if (!consumer) continue;
        const packet_header h = read_packet_header(e.packet->bytes);
        if (skipping_) {
            if (h.last()) skipping_ = false;
            continue;
        }
        message_size_ += h.length - packet_header_size;
        message_.push_back(std::move(e.packet));
        if (message_size_ > limits_.max_message_bytes) {
            log_printf(log_tag, "Message larger than %llu bytes. Message dropped.",
                       static_cast<unsigned long long>(limits_.max_message_bytes));
            release_message();
            skipping_ = !h.last();
            continue;
        }
        if (message_.size() > limits_.max_message_packets) {
            log_printf(log_tag, "Message of more than %zu packets. Message dropped.", limits_.max_message_packets);
            release_message();
            skipping_ = !h.last();
            continue;
        }
        if (!h.last()) continue;

        std::size_t waiting;
        {
            std::lock_guard<std::mutex> guard(lock_);
            waiting = ready_.size();
        }
        if (waiting < limits_.max_waiting_packets) {
            deliver_message(*consumer);
        } else {
            log_printf(log_tag, "Cannot keep up with incoming stream. Message dropped.");
        }
        release_message();
    }
    return true;
}

void packet_stream::release_message()
{
    message_.clear();
    message_size_ = 0;
}

void packet_stream::request_stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        ready_.push_back({entry_kind::stop, nullptr});
    }
    wake_.notify_one();
}

void packet_stream::release_parked()
{
    std::list<parked_packet> parked;
    {
        std::lock_guard<std::mutex> guard(lock_);
        parked.swap(parked_);
        parked_bytes_ = 0;
    }
}

void packet_stream::forget(const packet_link* link)
{
    std::vector<parked_packet> gone;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = parked_.begin(); it != parked_.end();) {
            if (it->link.get() != link) {
                ++it;
                continue;
            }
            gone.push_back(std::move(*it));
            it = parked_.erase(it);
            parked_bytes_ -= packet_buffer_size;
        }
    }
    // Released here, outside the lock: the last reference may close the connection.
}

std::uint16_t packet_stream::expected_sequence() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return expected_;
}

std::size_t packet_stream::parked_bytes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return parked_bytes_;
}

std::size_t packet_stream::parked_count() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return parked_.size();
}

}  // namespace ZAV_tcp::receive
