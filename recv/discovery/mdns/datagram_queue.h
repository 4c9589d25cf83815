#pragma once
// The bounded lock-free queue between the engine's receive thread (the only
// producer) and its worker (the only consumer): 65,536 slots, each with a
// sequence number, so that a full queue refuses an item instead of blocking
// the receive thread.
#include <atomic>
#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Zivurav {

template <class T>
class datagram_queue {
public:
    static constexpr uint32_t slots = 65536;

    datagram_queue() : slots_(new slot[slots])
    {
        for (uint32_t i = 0; i < slots; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
    }

    // False when the queue is full.
    bool enqueue(T* item)
    {
        uint32_t p = enqueue_.load(std::memory_order_relaxed);
        for (;;) {
            slot& s = slots_[p & (slots - 1)];
            const uint32_t seq = s.sequence.load(std::memory_order_acquire);
            const int32_t diff = int32_t(seq - p);
            if (diff == 0) {
                if (enqueue_.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) {
                    s.item = item;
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

private:
    struct slot {
        std::atomic<uint32_t> sequence;
        T* item = nullptr;
    };
    std::unique_ptr<slot[]> slots_;
    std::atomic<uint32_t> enqueue_{0};
    std::atomic<uint32_t> dequeue_{0};
};

}  // namespace Zurudezave::ZAV::Zivurav
