#include "recv/receiver/outgoing/outgoing_ring.h"

#include <new>
#include <thread>

namespace Zurudezave::ZAV::Zivurav {

namespace {

// Indices run on past 2^32; their distance is what counts.
std::int32_t distance(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::int32_t>(a - b);
}

}  // namespace

outgoing_ring::outgoing_ring() : slots_(new slot[slot_count])
{
    for (std::uint32_t i = 0; i < slot_count; ++i) {
        slots_[i].sequence.store(i, std::memory_order_relaxed);
        slots_[i].local = false;
        slots_[i].timecode = 0;
    }
}

outgoing_ring::~outgoing_ring() = default;

bool outgoing_ring::post(std::string_view text, std::int64_t timecode, bool local)
{
    // The copy is made before a slot is claimed: a claimed slot must be
    // published, or the drain would wait for it for ever.
    std::string copy;
    try {
        copy.assign(text);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint32_t w = write_.load(std::memory_order_relaxed);
    for (;;) {
        slot& s = slots_[w % slot_count];
        const std::uint32_t sequence = s.sequence.load(std::memory_order_acquire);
        const std::int32_t d = distance(sequence, w);
        if (d == 0) {
            if (write_.compare_exchange_weak(w, w + 1, std::memory_order_relaxed)) {
                s.timecode = timecode;
                s.local = local;
                s.text = std::move(copy);
                s.sequence.store(w + 1, std::memory_order_release);
                return true;
            }
        } else if (d < 0) {
            return false;
        } else {
            std::this_thread::yield();
            w = write_.load(std::memory_order_relaxed);
        }
    }
}

bool outgoing_ring::take(entry& out)
{
    for (;;) {
        const std::uint32_t r = read_.load(std::memory_order_relaxed);
        slot& s = slots_[r % slot_count];
        const std::uint32_t sequence = s.sequence.load(std::memory_order_acquire);
        const std::int32_t d = distance(sequence, r + 1);
        if (d == 0) {
            read_.store(r + 1, std::memory_order_release);
            out.text = std::move(s.text);
            s.text = std::string();
            out.timecode = s.timecode;
            out.local = s.local;
            s.sequence.store(r + slot_count, std::memory_order_release);
            return true;
        }
        if (d < 0) return false;
        // A producer claimed the slot and is still filling it.
        std::this_thread::yield();
    }
}

}  // namespace Zurudezave::ZAV::Zivurav
