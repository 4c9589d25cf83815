#pragma once
// A memory block: one named 64 MiB shared page with its chunk allocator, and
// the process-wide page cache of the blocks this process has opened.
//
// The block lock keeps its shared word (0 free, 1 held); the claim itself is
// a robust mutex in the block's lock event, so a waiter learns of a holder's
// death at once and repairs what it left: the free lists, end tags and map
// from the size words (chunk_heap.h), what the dead holders recorded (below),
// or, where the size words do not lead through the block, withdraws it from
// allocation for every process (frees into it are dropped). A block whose
// total word is still 0 was never set up, and the next opener sets it up.
//
// A holder that is alive but does not let go (stopped in a debugger) costs a
// release one lock round: the chunk is kept by this process, as are the ones
// released in the block while the lock stays taken, without waiting, and
// they go back at this process's next use of the block, by the library's
// returner thread within about a second, or when the library unloads. A kept
// chunk stays recorded as this process's, so that if it dies first the
// chunk goes back with its counts.
//
// Every block set up here carries a record in its last chunk (chunk_holders.h):
// the nonce of this incarnation, which tags the references queued to it, and
// the runs of the processes that opened it, whose counts on its chunks are
// recorded in the chunks' headers. Before a bucket grows, the counts of runs
// that are gone are given back.
#include "kelvo/ipc/chunk_holders.h"

#include "platform/named/event.h"
#include "platform/named/named_mapping.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace Kelvo::Zuzuzerodured3::implementation {

inline constexpr uint32_t memory_block_bytes = 67108864;
inline constexpr int bucket_count = 5;
inline constexpr int bucket_slots = 1024;

class memory_block {
public:
    enum class lock_wait { none, wait };

    // Opens (or, where allowed, creates) block id and sets it up.
    memory_block(uint32_t id, bool must_exist);

    bool error() const;
    // Why the block could not be opened, when error().
    const char* failure() const { return m_failure; }
    uint32_t id() const { return m_id; }
    uint8_t* view() const { return m_mapping.data(); }
    size_t view_size() const { return m_mapping.size(); }

    // A chunk with room for a bytes; its payload, or null. With recorded
    // given, the chunk's count (the word 8 bytes into the payload) is set
    // to 1 and recorded as this process's before the chunk is marked, and
    // recorded says whether that record was made.
    uint8_t* chunk_alloc(uint64_t a, lock_wait wait, bool* recorded = nullptr);
    // Returns a payload to the block; a chunk whose words do not check out,
    // or a withdrawn block, keeps it. recorded: the payload's last count is
    // still recorded as this process's (it goes with the chunk).
    void chunk_free(uint8_t* payload, bool recorded = false);
    // Returns the chunks this process keeps, if the lock comes within the
    // time-out; true when none are kept any more.
    bool return_kept(unsigned timeout_ms);
    // The chunks' words under the lock (repairing what a dead holder left).
    chunk_heap::audit_info audit();
    // The chunk's size word and end tag agree (on their low 30 bits).
    bool chunk_tags_agree(const uint8_t* payload) const;
    // Bytes after the 32-byte message header that the chunk holds; 0 when its
    // size word and end tag disagree.
    unsigned payload_capacity(const uint8_t* payload) const;
    bool withdrawn() const;
    // Whether a received reference's header offset is the payload of a
    // message chunk this block handed out (its own record is none), checked
    // before any word there is touched: in the map without the lock, or, in a
    // block without a map, along the tags under it. A reference that fails is
    // counted and logged with the reason (refuse_reference).
    bool check_reference(uint32_t header_offset);

    // The tag of references queued to this incarnation of the block (0 for a
    // block without a record: its references go untagged).
    uint32_t reference_tag() const { return m_tag; }
    // Whether the block keeps the map of its chunks.
    bool has_chunk_map() const { return m_record.chunk_map() != nullptr; }
    // Records (drops) one count of this process on the message whose header
    // starts at the given byte; false when it could not be recorded. A
    // dropped record can be put back (dropped_record::put_back).
    bool hold(const uint8_t* header);
    dropped_record unhold(const uint8_t* header);
    // Gives back the counts of holders that are gone; true when any were.
    bool reclaim_dead_holders(run_liveness& live);

    int addref() { return ++m_refcount; }
    int release();
    int refcount() const { return m_refcount; }

private:
    ~memory_block();
    // taken_over: the previous holder died holding it (repaired by now).
    bool lock(unsigned timeout_ms, bool* taken_over = nullptr);
    // One round of waiting when wait is set, none while the lock is known
    // to stay taken (a round passed without it since it was last had).
    bool lock_round(bool wait);
    void unlock();
    // After a holder died inside the lock: the block made whole again.
    void repair();
    void keep(uint32_t payload, bool recorded);
    // Frees what this process keeps, under the lock.
    void free_kept(chunk_heap& heap);
    void withdraw();
    bool recording() const;
    uint32_t* words() const { return reinterpret_cast<uint32_t*>(m_mapping.data()); }
    chunk_heap heap() const { return chunk_heap(words(), block_words, m_record.chunk_map()); }

    platform::named::mapping m_mapping;
    // Why opening failed; null for a block that is open.
    const char* m_failure = nullptr;
    uint32_t m_id;
    platform::named::event m_lock_event;
    block_record m_record;
    uint32_t m_tag = 0;  // as found when opened: the incarnation does not change while held
    int m_holder = -1;
    uint32_t m_holder_process = 0;
    std::atomic<int> m_refcount{1};
    // A release or an allocation waited a whole round for the lock: the
    // next ones do not wait until it is had again.
    std::atomic<bool> m_stuck{false};
    std::mutex m_kept_lock;
    std::vector<uint32_t> m_kept;  // payload word indices
    uint32_t m_kept_process = 0;   // the process that kept them (not a fork's child)
};

// Blocks opened by this process, five buckets of 1024, never closed before unload.
class page_cache {
public:
    ~page_cache();
    // The block of a slot at or below the opened count, or null.
    memory_block* block(int bucket, int slot) const;
    int opened(int bucket) const { return m_buckets[bucket].opened.load(std::memory_order_acquire); }
    // Opens every missing block of the bucket up to the slot (each required to
    // exist); the block, or null, and then why, when given, says why.
    memory_block* open_up_to(uint32_t block_id, const char** why = nullptr);
    // Allocation across the bucket's blocks, growing it as needed (once the
    // counts of dead holders were given back); on success the block (with a
    // reference added for the caller) and the payload. recorded as for
    // memory_block::chunk_alloc.
    memory_block* allocate(int bucket, uint64_t bytes, uint8_t*& payload, bool* recorded = nullptr);
    // Gives back the counts that dead holders recorded in the bucket's
    // opened blocks; true when any were.
    bool reclaim_dead_holders(int bucket);

private:
    struct bucket {
        std::atomic<memory_block*> slots[bucket_slots] = {};
        std::atomic<int> opened{0};
        std::shared_mutex lock;
    };
    bucket m_buckets[bucket_count];
};

page_cache& the_page_cache();

// Counts a received reference that is dropped (refused_references) and logs
// it, with the reason, to an attached debugger.
void refuse_reference(uint32_t block_id, uint32_t header_offset, const char* why);
// The block of a received reference, opened (with those below it) as its
// attach does, or null, the reference then dropped as above.
memory_block* open_block_of_reference(uint32_t block_id, uint32_t header_offset);
// The block of a received reference whose offset a header may lie at, once
// the reference checks out (no reference added), or null, the reference
// then dropped as above.
memory_block* open_referenced_block(uint32_t block_id, uint32_t header_offset);

}  // namespace Kelvo::Zuzuzerodured3::implementation
