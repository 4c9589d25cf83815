#pragma once
// Which process holds the counts of a chunk, so that the counts of a process
// that died can be given back. The layout stays what the allocator and every
// other reader of a block expect: the record is an ordinary allocated chunk,
// and the slots are the reserved words of a chunk's own header.
//
// Block record: the last block_record_words words of the block, allocated
// when the block is set up. Payload words: 0 magic "KC3R", 1 the nonce of
// this incarnation of the block (a block made again under its id after all
// its holders died gets a new one), 2 the number of holder entries, 3 the
// magic "KC3M" when the map of handed-out chunks (chunk_heap.h) lies in the
// chunk just before the record, 4..7 reserved, then record_holders entries of
// two words: the run of a process that opened the block (its id, 0 for a free
// entry, and its nonce; see process_run.h). Builds before the map leave word
// 3 at 0; their blocks are checked along the tags.
//
// Holder slots: words i+3 to i+7 of an allocated chunk at word i, zeroed when
// it is handed out. A slot is 0 or (holder entry + 1) << 24 | count: that
// many of the header's counts (the word at payload + 8) are that holder's.
// A process records a count after it took it and drops the record before it
// gives the count back, so a record never claims more than its holder has;
// only the last count keeps its record until the chunk is free again (or
// while the process keeps the chunk for a lock that stays taken), and a
// count that became the last while its record was dropped, because the
// others let go meanwhile, is recorded again before it goes. So a count of
// at most 0 beside a dead holder's slot means that the holder was freeing
// the chunk, and the reclaim frees it, and a chunk whose count is 0 always
// has such a slot until it is free (where a slot could be had).
// Counts in flight (a reference in a queue, a reference chain's count, one a
// slot had no room for) are nobody's and are never given back this way.
#include "kelvo/ipc/chunk_heap.h"

#include <cstdint>
#include <map>
#include <utility>

namespace Kelvo::Zuzuzerodured3::implementation {

inline constexpr uint32_t block_record_words = 528;
inline constexpr uint32_t block_record_magic = 0x5233434Bu;  // "KC3R"
inline constexpr uint32_t chunk_map_magic = 0x4D33434Bu;     // "KC3M"
inline constexpr int record_holders = 255;
inline constexpr int chunk_holder_slots = 5;

// Words of the free chunk a block set up by this build starts with, its
// record and map taken off: the largest chunk such a block can hand out.
uint32_t fresh_block_free_words(uint32_t total);

// Where a holder's record of counts was dropped, and what the slot held
// before: put back in one step when the count turns out to be the last
// after all, so that the count goes unrecorded for as short a time as can be.
struct dropped_record {
    uint32_t* slot = nullptr;
    uint32_t was = 0, left = 0;
    // The slot as it was before, once; false when it changed meanwhile.
    bool put_back()
    {
        uint32_t* const s = slot;
        slot = nullptr;
        return s && __atomic_compare_exchange_n(s, &left, was, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    }
};

// Liveness of runs, looked up once per pass over several blocks.
using run_liveness = std::map<std::pair<uint32_t, uint32_t>, bool>;

class block_record {
public:
    block_record() = default;
    // The record of a block, or an empty one when the block has none that
    // checks out.
    static block_record find(uint32_t* words, uint32_t total);
    // Carves the record and, before it, the map of handed-out chunks out of a
    // freshly formatted block (its one free chunk) and fills them; under the
    // block lock. zeroed: the block's memory was all zeros before it was
    // formatted (a new page), so the map needs no clearing.
    static block_record make(uint32_t* words, uint32_t total, bool zeroed = false);

    bool valid() const { return m_words != nullptr; }
    // The block's map of handed-out chunks, or null for a block set up
    // without one.
    uint32_t* chunk_map() const { return m_map; }
    uint32_t nonce() const;
    // The tag a queued reference to this incarnation carries: 19 bits, never
    // 0 and never all ones.
    uint32_t reference_tag() const;

    // An entry for this process's run; -1 when every entry is taken.
    int claim_holder();
    // Gives this run's entry back, once it records no count anywhere.
    void free_holder(int h);
    // Whether some entry names a run that is gone (looked up in live).
    bool has_dead_holders(run_liveness& live) const;
    // Gives back every count that dead holders recorded in the block's
    // chunks and frees their entries; the payloads whose count reached 0 are
    // freed through the heap. Under the block lock. True when anything was
    // given back.
    bool reclaim(chunk_heap& heap, run_liveness& live);

    // One count of holder h recorded on (or dropped from) the chunk whose
    // payload starts at word p; false when the chunk has no slot left.
    bool hold(int h, uint32_t payload);
    dropped_record unhold(int h, uint32_t payload);

private:
    block_record(uint32_t* words, uint32_t total, uint32_t index) : m_words(words), m_total(total), m_index(index) {}
    uint32_t* payload() const { return m_words + m_index + 8; }
    // The map the record names, checked against the chunk that holds it.
    uint32_t* find_map() const;
    // The first word of the block's own chunks (the map's, or the record's).
    uint32_t own_from() const { return m_map ? uint32_t(m_map - m_words) - 8 : m_index; }
    bool dead(uint32_t process, uint32_t nonce, run_liveness& live) const;

    uint32_t* m_words = nullptr;
    uint32_t m_total = 0;
    uint32_t m_index = 0;
    uint32_t* m_map = nullptr;
};

}  // namespace Kelvo::Zuzuzerodured3::implementation
