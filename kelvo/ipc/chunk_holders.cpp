#include "kelvo/ipc/chunk_holders.h"

#include "kelvo/ipc/process_run.h"
#include "kelvo/ipc/steps.h"

#include <random>
#include <vector>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

// An entry being claimed or given back: neither free nor anybody's.
constexpr uint32_t entry_busy = 0xFFFFFFFFu;
// An entry whose counts a reclaim, under the block lock, is giving back: a
// reclaimer that died doing it leaves it to the next reclaim, as dead.
constexpr uint32_t entry_reclaiming = 0xFFFFFFFEu;
constexpr uint32_t count_mask = 0x00FFFFFFu;

uint32_t load(const uint32_t* p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

bool exchange_if(uint32_t* p, uint32_t expected, uint32_t desired)
{
    return __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// Gives back the counts that a dead holder's slot v (at slot) records on a
// chunk's count; true when they were the last, and the chunk must be freed.
// Under the block lock, but other holders change the count without it.
bool give_back(int32_t* count, uint32_t* slot, uint32_t v)
{
    const int32_t n = int32_t(v & count_mask);
    int32_t before = __atomic_load_n(count, __ATOMIC_ACQUIRE);
    // In 64 bits: a count from shared memory can be anything.
    const auto last = [&] { return int64_t(before) - n <= 0; };
    const auto less = [&] { return int32_t(uint32_t(before) - uint32_t(n)); };
    const auto drop = [&] {
        return __atomic_compare_exchange_n(count, &before, less(), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    };
    bool slotted = true;
    dropped_record taken_off;
    for (;;) {
        if (last()) {
            // The last counts: given back with the slot kept until the chunk
            // is free, so that a reclaimer that dies on the way leaves the
            // next one a count of at most 0 beside a dead holder's slot,
            // which it frees again. (A holder that released its last count
            // and died before the free, or kept the chunk, left the same.)
            // Where the others let go after the slot went, it goes back
            // first: only a holder of a count records one, and none is left
            // but the dead one, so the slot stays empty (should it not, the
            // chunk is freed all the same).
            if (!slotted && (slotted = taken_off.put_back())) ipc_steps::at("reclaim-slotted");
            if (drop()) return true;
        } else if (slotted) {
            // Others hold it too: the slot goes before the count, so that it
            // never claims more than is held.
            if (!exchange_if(slot, v, 0)) return false;
            taken_off = {slot, v, 0};
            slotted = false;
            ipc_steps::at("reclaim-unslotted");
            before = __atomic_load_n(count, __ATOMIC_ACQUIRE);
        } else if (drop()) {
            return false;
        }
    }
}

}  // namespace

uint32_t fresh_block_free_words(uint32_t total)
{
    const uint32_t own = first_chunk + block_record_words + chunk_map_chunk_words(total);
    return total > own ? total - own : 0;
}

block_record block_record::find(uint32_t* words, uint32_t total)
{
    if (!words || total < first_chunk + block_record_words) return {};
    const uint32_t i = total - block_record_words;
    const uint32_t* p = words + i + 8;
    // The mark is written last (make), so once it is there the rest is too,
    // also for a reader that does not hold the block lock.
    if (__atomic_load_n(&p[0], __ATOMIC_ACQUIRE) != block_record_magic) return {};
    const chunk_heap heap(words, total);
    if (!heap.chunk_ok(i) || heap.chunk_free_at(i) || words[i + 2] != block_record_words) return {};
    if (p[1] == 0 || p[2] != uint32_t(record_holders)) return {};
    block_record r(words, total, i);
    r.m_map = r.find_map();
    return r;
}

uint32_t* block_record::find_map() const
{
    const uint32_t s = chunk_map_chunk_words(m_total);
    if (payload()[3] != chunk_map_magic || m_index < first_chunk + s) return nullptr;
    const uint32_t i = m_index - s;
    const chunk_heap heap(m_words, m_total);
    if (!heap.chunk_ok(i) || heap.chunk_free_at(i) || m_words[i + 2] != s) return nullptr;
    return m_words + i + 8;
}

block_record block_record::make(uint32_t* words, uint32_t total, bool zeroed)
{
    chunk_heap heap(words, total);
    const uint32_t i = heap.carve_tail(block_record_words, 0, zeroed);
    if (i == 0) return {};
    uint32_t* p = words + i + 8;
    std::random_device random;
    uint32_t nonce = 0;
    while (nonce == 0) nonce = random();
    p[1] = nonce;
    p[2] = uint32_t(record_holders);
    // The map starts empty (carved chunks are zeroed, or were zero already):
    // only the record and the map itself are taken, and neither is a message.
    if (heap.carve_tail(chunk_map_chunk_words(total), i, zeroed)) p[3] = chunk_map_magic;
    // The mark last: a process that opens the block without its lock takes
    // the record only once the mark says that the rest is written.
    __atomic_store_n(&p[0], block_record_magic, __ATOMIC_RELEASE);
    block_record r(words, total, i);
    r.m_map = r.find_map();
    return r;
}

uint32_t block_record::nonce() const
{
    return valid() ? payload()[1] : 0;
}

uint32_t block_record::reference_tag() const
{
    if (!valid()) return 0;
    const uint32_t tag = (payload()[1] * 0x9E3779B1u) >> 13;
    return tag == 0 || tag == 0x7FFFFu ? 1 : tag;
}

int block_record::claim_holder()
{
    if (!valid()) return -1;
    uint32_t* entries = payload() + 8;
    for (int h = 0; h < record_holders; ++h) {
        uint32_t* e = entries + 2 * h;
        if (!exchange_if(e, 0, entry_busy)) continue;
        __atomic_store_n(e + 1, run_nonce(), __ATOMIC_RELEASE);
        __atomic_store_n(e, run_process(), __ATOMIC_RELEASE);
        return h;
    }
    return -1;
}

void block_record::free_holder(int h)
{
    if (!valid() || h < 0 || h >= record_holders) return;
    uint32_t* e = payload() + 8 + 2 * h;
    // Only while it still names this run: one taken over is the taker's.
    if (load(e + 1) != run_nonce() || !exchange_if(e, run_process(), entry_busy)) return;
    __atomic_store_n(e + 1, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(e, 0u, __ATOMIC_RELEASE);
}

bool block_record::dead(uint32_t process, uint32_t nonce, run_liveness& live) const
{
    if (process == 0 || process == entry_busy) return false;
    if (process == entry_reclaiming) return true;
    auto it = live.find({process, nonce});
    if (it == live.end()) it = live.emplace(std::make_pair(process, nonce), run_alive(process, nonce)).first;
    return !it->second;
}

bool block_record::has_dead_holders(run_liveness& live) const
{
    if (!valid()) return false;
    const uint32_t* entries = payload() + 8;
    for (int h = 0; h < record_holders; ++h)
        if (dead(load(entries + 2 * h), load(entries + 2 * h + 1), live)) return true;
    return false;
}

bool block_record::reclaim(chunk_heap& heap, run_liveness& live)
{
    if (!valid()) return false;
    uint32_t* entries = payload() + 8;
    bool gone[record_holders] = {};
    bool any = false;
    for (int h = 0; h < record_holders; ++h) {
        uint32_t* e = entries + 2 * h;
        const uint32_t process = load(e);
        // Taken over, so that no other process gives the same counts back.
        if (dead(process, load(e + 1), live) && exchange_if(e, process, entry_reclaiming)) gone[h] = any = true;
    }
    if (!any) return false;
    std::vector<uint32_t> to_free;
    for (uint32_t i = first_chunk; i < m_total;) {
        // The lock is held, so the tags hold still; ones that do not check
        // out end the walk (the lock's own repair deals with them).
        if (!heap.chunk_ok(i)) break;
        const uint32_t s = m_words[i + 2];
        if (!heap.chunk_free_at(i) && i < own_from()) {
            int32_t* count = reinterpret_cast<int32_t*>(m_words + i + 8 + 2);
            for (int k = 0; k < chunk_holder_slots; ++k) {
                uint32_t* slot = m_words + i + 3 + k;
                const uint32_t v = load(slot);
                const uint32_t h = (v >> 24) - 1;
                if (v == 0 || h >= uint32_t(record_holders) || !gone[h]) continue;
                if (give_back(count, slot, v)) {
                    to_free.push_back(i + 8);
                    break;
                }
            }
        }
        i += s;
    }
    for (uint32_t p : to_free) {
        ipc_steps::at("reclaim-freeing");
        heap.free(p);
    }
    for (int h = 0; h < record_holders; ++h)
        if (gone[h]) {
            __atomic_store_n(entries + 2 * h + 1, 0u, __ATOMIC_RELEASE);
            __atomic_store_n(entries + 2 * h, 0u, __ATOMIC_RELEASE);
        }
    return true;
}

bool block_record::hold(int h, uint32_t p)
{
    if (!valid() || h < 0 || h >= record_holders || p < first_chunk + 8 || p >= own_from()) return false;
    uint32_t* slots = m_words + p - 8 + 3;
    const uint32_t mine = uint32_t(h + 1) << 24;
    for (;;) {
        int empty = -1;
        bool raced = false;
        for (int k = 0; k < chunk_holder_slots; ++k) {
            const uint32_t v = load(slots + k);
            if (v == 0 && empty < 0) empty = k;
            if ((v & ~count_mask) != mine || (v & count_mask) == count_mask) continue;
            if (exchange_if(slots + k, v, v + 1)) return true;
            raced = true;
            break;
        }
        if (raced) continue;
        if (empty < 0) return false;
        if (exchange_if(slots + empty, 0, mine | 1)) return true;
    }
}

dropped_record block_record::unhold(int h, uint32_t p)
{
    if (!valid() || h < 0 || h >= record_holders || p < first_chunk + 8 || p >= own_from()) return {};
    uint32_t* slots = m_words + p - 8 + 3;
    const uint32_t mine = uint32_t(h + 1) << 24;
    for (;;) {
        bool raced = false;
        for (int k = 0; k < chunk_holder_slots; ++k) {
            const uint32_t v = load(slots + k);
            if ((v & ~count_mask) != mine || (v & count_mask) == 0) continue;
            const uint32_t left = (v & count_mask) == 1 ? 0 : v - 1;
            if (exchange_if(slots + k, v, left)) return {slots + k, v, left};
            raced = true;
            break;
        }
        if (!raced) return {};
    }
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
