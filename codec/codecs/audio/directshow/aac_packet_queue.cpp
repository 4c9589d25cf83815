/*
 * Passes packets between threads through a ring in which tickets pick the cell and each cell's
 * sequence number says whose turn it is. Producers write a cell and then raise count_; consumers
 * first reserve a packet by lowering count_ and only then call dequeue(). The semaphore is touched
 * only when a consumer finds nothing to reserve.
 */
#include "codec/codecs/audio/directshow/aac_packet_queue.h"

#include <cstring>
#include <thread>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

namespace {

inline void cpu_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

aac_packet_queue::aac_packet_queue()
{
    // Sequence i means free for ticket i. Writing makes it i + 1, and reading makes it i + 128,
    // free for the next lap.
    for (std::uint32_t i = 0; i < cells; ++i) ring_[i].sequence.store(i, std::memory_order_relaxed);
}

aac_packet_queue::~aac_packet_queue() { drain(); }

aac_packet_queue::enqueue_result aac_packet_queue::enqueue(const packet& p)
{
    for (;;) {
        std::uint32_t t = producer_ticket_.load(std::memory_order_relaxed);
        cell& c = ring_[t % cells];
        const std::uint32_t sequence = c.sequence.load(std::memory_order_acquire);
        // The signed difference stays right when tickets wrap around. For example, ticket 128
        // finds cell 0 at sequence 1 while packet 0 is unread: 1 - 128 = -127, so the ring is
        // full.
        const std::int32_t behind = std::int32_t(sequence - t);
        if (behind == 0) {
            if (producer_ticket_.compare_exchange_weak(t, t + 1, std::memory_order_relaxed)) {
                c.value = p;
                // Published after the value is written; the acquire load in dequeue() pairs with
                // this store, so a consumer never reads a half-written packet.
                c.sequence.store(t + 1, std::memory_order_release);
                // A negative old count means a consumer is waiting: going from -1 to 0 wakes
                // exactly one.
                if (count_.fetch_add(1, std::memory_order_release) < 0) waiting_.release();
                return enqueue_result::queued;
            }
        } else if (behind < 0) {
            return enqueue_result::full;  // the cell still holds a packet of the previous lap
        } else {
            cpu_pause();  // another producer took this ticket first
        }
    }
}

bool aac_packet_queue::push(const std::uint8_t* data, std::int64_t length, std::int64_t counter)
{
    // An empty data packet would read as the end of the stream.
    if (!data || length <= 0) return false;
    auto* block = static_cast<std::uint8_t*>(pool_.alloc(std::size_t(length), 8));
    if (!block) return false;
    std::memcpy(block, data, std::size_t(length));
    // On success the block belongs to the queue until its taker calls release(); otherwise it is
    // freed here.
    if (enqueue({block, length, counter}) == enqueue_result::queued) return true;
    pool_.free(block);
    return false;
}

bool aac_packet_queue::push_end_of_stream() { return enqueue({}) == enqueue_result::queued; }

aac_packet_queue::packet aac_packet_queue::dequeue()
{
    for (;;) {
        std::uint32_t c = consumer_ticket_.load(std::memory_order_relaxed);
        cell& slot = ring_[c % cells];
        if (slot.sequence.load(std::memory_order_acquire) == c + 1) {
            if (consumer_ticket_.compare_exchange_weak(c, c + 1, std::memory_order_relaxed)) {
                packet p = slot.value;
                slot.sequence.store(c + cells, std::memory_order_release);
                return p;
            }
        } else {
            cpu_pause();  // counted, but its producer is still writing the cell
        }
    }
}

aac_packet_queue::packet aac_packet_queue::take()
{
    std::int32_t n = count_.load(std::memory_order_acquire);
    while (n > 0) {
        if (count_.compare_exchange_weak(n, n - 1, std::memory_order_acquire)) return dequeue();
    }
    // Registers this consumer as waiting by taking the count from 0 to -1. If a packet arrived
    // since the loop ended, the old value is positive and no wait is needed.
    if (count_.fetch_sub(1, std::memory_order_acquire) <= 0) waiting_.acquire();
    return dequeue();
}

bool aac_packet_queue::try_take(packet& out)
{
    // Unlike take(), this never lowers the count below zero, so it leaves no waiter behind for a
    // producer to wake.
    std::int32_t n = count_.load(std::memory_order_acquire);
    while (n > 0) {
        if (count_.compare_exchange_weak(n, n - 1, std::memory_order_acquire)) {
            out = dequeue();
            return true;
        }
    }
    return false;
}

void aac_packet_queue::release(const packet& p)
{
    if (p.data) pool_.free(p.data);
}

void aac_packet_queue::drain()
{
    packet p;
    while (try_take(p)) release(p);
}

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
