#pragma once
// The bounded lock-free queue between the engine's receive thread (the only
// producer) and its worker (the only consumer): 65,536 slots, each with a
// sequence number, so that a full queue refuses an item instead of blocking
// the receive thread. Items also carry their size, and the queue refuses one
// that would take what it holds past its byte bound: a stalled worker must
// not make the receive side pile up datagrams without end.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

template <class T>
class datagram_queue {
public:
    static constexpr uint32_t slots = 65536;

    explicit datagram_queue(std::size_t max_bytes) : slots_(new slot[slots]), max_bytes_(max_bytes)
    {
        for (uint32_t i = 0; i < slots; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
    }

    // False when the queue is full, in slots or in bytes (with this item's).
    bool enqueue(T* item, std::size_t bytes = 0)
    {
        // Only the consumer takes bytes away, so the check holds until the add.
        if (bytes > max_bytes_ - std::min(max_bytes_, bytes_.load(std::memory_order_acquire))) return false;
        uint32_t p = enqueue_.load(std::memory_order_relaxed);
        for (;;) {
            slot& s = slots_[p & (slots - 1)];
            const uint32_t seq = s.sequence.load(std::memory_order_acquire);
            const int32_t diff = int32_t(seq - p);
            if (diff == 0) {
                if (enqueue_.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
                    s.item = item;
                    s.bytes = bytes;
                    bytes_.fetch_add(bytes, std::memory_order_acq_rel);
                    s.sequence.store(p + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                p = enqueue_.load(std::memory_order_relaxed);
            }
        }
    }

    // False when nothing is ready.
    bool dequeue(T*& item)
    {
        uint32_t d = dequeue_.load(std::memory_order_relaxed);
        for (;;) {
            slot& s = slots_[d & (slots - 1)];
            const uint32_t seq = s.sequence.load(std::memory_order_acquire);
            const int32_t diff = int32_t(seq - (d + 1));
            if (diff == 0) {
                if (dequeue_.compare_exchange_weak(d, d + 1, std::memory_order_relaxed)) {
                    item = s.item;
                    bytes_.fetch_sub(s.bytes, std::memory_order_acq_rel);
                    s.sequence.store(d + slots, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                d = dequeue_.load(std::memory_order_relaxed);
            }
        }
    }

    // The bytes of the items waiting.
    std::size_t bytes() const { return bytes_.load(std::memory_order_acquire); }
    std::size_t max_bytes() const { return max_bytes_; }

private:
    struct slot {
        std::atomic<uint32_t> sequence;
        T* item = nullptr;
        std::size_t bytes = 0;
    };
    std::unique_ptr<slot[]> slots_;
    const std::size_t max_bytes_;
    std::atomic<std::size_t> bytes_{0};
    std::atomic<uint32_t> enqueue_{0};
    std::atomic<uint32_t> dequeue_{0};
};

}  // namespace Zurudezave::ZAV::Zivurav
