/*
 * Joins chunk pieces by slot number until a slot holds the total its chunks announce, then parses
 * the result as a message and passes it to the caller's handler. One lock covers the slots and
 * held_, which is kept equal to the sum of the slots' buffer capacities plus a fixed overhead for
 * each.
 */
#include "recv/receiver/intake/chunk_reassembly.h"

#include <algorithm>

namespace Zurudezave::ZAV::Zivurav {

namespace {

constexpr std::size_t chunk_total_offset = 8;
constexpr std::size_t chunk_slot_offset = 12;
constexpr std::uint64_t first_capacity = 4096;

}  // namespace

void chunk_reassembly::erase_locked(std::map<std::uint16_t, slot>::iterator it)
{
    // Must come before the erase, which invalidates the iterator. It subtracts exactly what add
    // and grow_locked charged.
    held_ -= it->second.data.capacity() + chunk_slot_overhead;
    slots_.erase(it);
}

// Capacity doubles as pieces arrive, up to the total and its padding, so a
// chunk that announces a large total costs only what has been sent of it.
bool chunk_reassembly::grow_locked(slot& s, std::uint64_t needed)
{
    const std::uint64_t capacity = s.data.capacity();
    if (needed <= capacity) return true;
    // With a total of 10000, a first piece of 3000 gives 4096, growth to 6000 gives 8192, and
    // growth to 10000 is capped at 10032, the total plus 32 of padding.
    const std::uint64_t wanted =
        std::min<std::uint64_t>(s.total + message_padding, std::max({needed, 2 * capacity, first_capacity}));
    if (held_ + (wanted - capacity) > limits_.max_chunk_bytes) return false;
    s.data.reserve(wanted);
    // reserve may allocate more than asked, so the real capacity is charged, not wanted.
    held_ += s.data.capacity() - capacity;
    return true;
}

e_intake_result chunk_reassembly::add(const message_view& chunk, const complete_handler& complete)
{
    const auto total = read_u32_le(chunk.kind_header, chunk_total_offset);
    const auto number = read_u16_le(chunk.kind_header, chunk_slot_offset);
    if (!total || !number) return e_intake_result::dropped;

    std::lock_guard guard(lock_);
    auto it = slots_.find(*number);
    if (*total < message_header_size || *total > limits_.max_message_bytes) {
        // A bad total also costs the slot whatever it had already gathered.
        if (it != slots_.end()) erase_locked(it);
        return e_intake_result::failed;
    }
    if (it == slots_.end()) {
        if (held_ + chunk_slot_overhead > limits_.max_chunk_bytes) return e_intake_result::failed;
        it = slots_.try_emplace(*number).first;
        held_ += chunk_slot_overhead;
    }
    slot& s = it->second;
    // Empty data marks a slot without bytes yet, so this chunk's total becomes the one later
    // pieces must repeat.
    if (s.data.empty()) {
        s.started = std::chrono::steady_clock::now();
        s.total = *total;
    } else if (s.total != *total) {
        erase_locked(it);
        return e_intake_result::failed;
    }
    const std::uint64_t needed = s.data.size() + chunk.payload.size();
    if (needed > s.total || !grow_locked(s, needed)) {
        erase_locked(it);
        return e_intake_result::failed;
    }
    s.data.insert(s.data.end(), chunk.payload.begin(), chunk.payload.end());
    if (s.data.size() != s.total) return e_intake_result::ok;

    s.ended = std::chrono::steady_clock::now();
    message_view carried;
    e_intake_result result;
    // carried views s.data, so the slot is erased only after complete returns. The lock is held
    // meanwhile, and a handler that called back into this object would deadlock.
    if (!view_message(s.data, carried)) result = e_intake_result::failed;
    else if (carried.kind() == e_message_kind::chunk) result = e_intake_result::dropped;
    else result = complete(carried);
    erase_locked(it);
    return result;
}

void chunk_reassembly::clear()
{
    std::lock_guard guard(lock_);
    slots_.clear();
    held_ = 0;
}

std::uint64_t chunk_reassembly::held_bytes() const
{
    std::lock_guard guard(lock_);
    return held_;
}

std::size_t chunk_reassembly::slots_in_use() const
{
    std::lock_guard guard(lock_);
    return slots_.size();
}

}  // namespace Zurudezave::ZAV::Zivurav
