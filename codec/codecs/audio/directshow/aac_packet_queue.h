#pragma once
// The compressed frames waiting for the streaming thread: a lock-free ring
// of 128 cells filled on the caller's thread and emptied on the streaming
// thread, with a counting semaphore for a consumer that has to wait. Data
// packets are copied once into pooled blocks; an empty packet is the
// end-of-stream marker and travels without a copy.
#include "runtime/memory/block_pool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <semaphore>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

class aac_packet_queue {
public:
    struct packet {
        std::uint8_t* data = nullptr;  // a pool block, null for the end-of-stream marker
        std::int64_t length = 0;
        std::int64_t counter = 0;      // the frame counter value the packet was pushed with
    };

    static constexpr std::uint32_t cells = 128;

    aac_packet_queue();
    ~aac_packet_queue();
    aac_packet_queue(const aac_packet_queue&) = delete;
    aac_packet_queue& operator=(const aac_packet_queue&) = delete;

    // Queues a copy of the data; false (and nothing queued) when the ring is
    // full or no block could be had.
    bool push(const std::uint8_t* data, std::int64_t length, std::int64_t counter);
    // Queues the end-of-stream marker; false when the ring is full (its
    // consumer is then not waiting, and the pin's closing flag ends it).
    bool push_end_of_stream();
    // Takes the oldest packet, waiting without time-out while there is none.
    packet take();
    // Takes the oldest packet if there is one.
    bool try_take(packet& out);
    // Gives a taken packet's block back to the pool.
    void release(const packet& p);
    // Takes and releases every packet still queued.
    void drain();

private:
    struct cell {
        std::atomic<std::uint32_t> sequence{0};
        packet value;
    };
    enum class enqueue_result { queued, full };
    enqueue_result enqueue(const packet& p);
    packet dequeue();  // once the count said a packet is there

    Plugins::Lib::memory::block_pool pool_;
    std::array<cell, cells> ring_;
    std::atomic<std::uint32_t> producer_ticket_{0};
    std::atomic<std::uint32_t> consumer_ticket_{0};
    // Packets ready, or minus the consumers waiting on the semaphore.
    std::atomic<std::int32_t> count_{0};
    std::counting_semaphore<2147483647> waiting_{0};
};

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
