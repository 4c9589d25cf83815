#include "kelvo/ipc/memory_block.h"

#include "kelvo/ipc/chunk_heap.h"
#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/process_run.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/steps.h"

#include "platform/debug/debugger_output.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

using platform::named::claim_result;

// A live holder keeps the lock for one allocation or free only.
constexpr unsigned lock_round_ms = 500;
// How long the returner thread and the unload wait for a lock, each time.
constexpr unsigned return_wait_ms = 20;
constexpr unsigned unload_wait_ms = 50;
constexpr auto return_period = std::chrono::milliseconds(250);
// The lock event's user word that withdraws the block for every process.
constexpr int withdrawn_word = 0;

std::atomic<uint64_t> g_refused_references{0};

// Returns the chunks that releases kept while a block's lock stayed taken:
// one thread of the library's, started by the first such release, that
// tries each such block's lock every quarter of a second. It holds a
// reference on each block it watches.
class kept_returner {
public:
    void add(memory_block* block)
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_stopped) return;  // unloading: what is kept stays recorded
        block->addref();
        m_blocks.push_back(block);
        // A child made by fork has none of its parent's threads.
        if (!m_thread || m_process != ::getpid()) {
            m_process = ::getpid();
            m_thread = new std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

    // At unload: the thread ends, and what the blocks keep goes back if
    // their locks can be had now. A block whose lock cannot be had keeps
    // its reference, and with it this process's entry in the block: the
    // kept chunks then go back with the counts of a process that is gone.
    void stop()
    {
        std::vector<memory_block*> left;
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_stopped = true;
            m_wake.notify_one();
        }
        if (m_thread && m_process == ::getpid()) {
            m_thread->join();
            delete m_thread;
        }
        m_thread = nullptr;
        {
            std::lock_guard<std::mutex> l(m_lock);
            left.swap(m_blocks);
        }
        for (memory_block* block : left)
            if (block->return_kept(unload_wait_ms)) block->release();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> l(m_lock);
        while (!m_stopped) {
            if (m_blocks.empty()) {
                m_wake.wait(l);
                continue;
            }
            m_wake.wait_for(l, return_period);
            if (m_stopped) break;
            const std::vector<memory_block*> blocks = m_blocks;
            l.unlock();
            std::vector<memory_block*> done;
            for (memory_block* block : blocks)
                if (block->return_kept(return_wait_ms)) done.push_back(block);
            l.lock();
            for (memory_block* block : done) m_blocks.erase(std::find(m_blocks.begin(), m_blocks.end(), block));
            l.unlock();
            for (memory_block* block : done) block->release();
            l.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<memory_block*> m_blocks;  // one entry, and one reference, per add
    std::thread* m_thread = nullptr;
    pid_t m_process = 0;
    bool m_stopped = false;
};

// Never destroyed: blocks may still be released while the program exits.
kept_returner& returner()
{
    static kept_returner* r = new kept_returner;
    return *r;
}

}  // namespace

uint64_t refused_references()
{
    return g_refused_references.load(std::memory_order_relaxed);
}

memory_block::memory_block(uint32_t id, bool must_exist) : m_id(id)
{
    using platform::named::open_mode;
    if (!m_lock_event.open(kernel_name(memory_block_lock_name(id)), false, false)) {
        m_failure = "its lock event cannot be opened";
        return;
    }
    bool existed = false;
    if (!m_mapping.open(kernel_name(memory_block_name(id)), memory_block_bytes,
                        must_exist ? open_mode::must_exist : open_mode::create_or_open, &existed)) {
        m_failure = must_exist ? "no process holds it" : "it cannot be made";
        return;
    }
    uint32_t* w = words();
    // A block that is set up and keeps a map of its chunks is opened without
    // its lock, as its references are checked without it: a holder stopped
    // inside the lock then keeps no process from reading what it is sent.
    // The total word is written last when a block is set up, so once it is
    // there the record is too.
    const bool set_up = existed && __atomic_load_n(&w[1], __ATOMIC_ACQUIRE) == block_words;
    const block_record found = set_up ? block_record::find(w, block_words) : block_record();
    if (found.valid() && found.chunk_map()) {
        m_record = found;
    } else {
        bool taken_over = false;
        if (!lock(lock_round_ms, &taken_over)) {
            m_failure = "another process holds its lock and does not let go";
            return;
        }
        if (w[1] == 0) {
            // Not set up yet, or a maker died before it was done: from the
            // start, the total word last, so that a maker that dies at any
            // point leaves the block to the next one as it found it.
            ipc_steps::at("setup-locked");
            chunk_heap(w, block_words).format(false);
            ipc_steps::at("setup-formatted");
            // A page this process made is all zeros: what the map would be
            // cleared to, so it is left untouched and takes no memory.
            m_record = block_record::make(w, block_words, !existed && !taken_over);
            ipc_steps::at("setup-recorded");
            __atomic_store_n(&w[1], block_words, __ATOMIC_RELEASE);
        } else if (w[1] != block_words) {
            withdraw();
        } else {
            m_record = block_record::find(w, block_words);
        }
        unlock();
    }
    m_tag = m_record.reference_tag();
    m_holder_process = run_process();
    // The entry names this run, which must stay findable while it does.
    if (!m_record.valid() || !hold_run()) return;
    m_holder = m_record.claim_holder();
    if (m_holder < 0) {
        // Every entry taken: those of runs that are gone make room.
        run_liveness live;
        if (reclaim_dead_holders(live)) m_holder = m_record.claim_holder();
    }
    if (m_holder < 0) let_go_run();
}

memory_block::~memory_block()
{
    // The last reference is gone, and with it every count this process
    // recorded here: the entry is free for the next process.
    if (!recording()) return;
    m_record.free_holder(m_holder);
    let_go_run();
}

bool memory_block::recording() const
{
    // A child made by fork shares this object but not its parent's entry.
    return m_holder >= 0 && m_holder_process == run_process();
}

bool memory_block::hold(const uint8_t* header)
{
    if (!recording() || !header || header < view() || header >= view() + view_size()) return false;
    return m_record.hold(m_holder, uint32_t(size_t(header - view()) / 4));
}

dropped_record memory_block::unhold(const uint8_t* header)
{
    if (!recording() || !header || header < view() || header >= view() + view_size()) return {};
    return m_record.unhold(m_holder, uint32_t(size_t(header - view()) / 4));
}

bool memory_block::reclaim_dead_holders(run_liveness& live)
{
    if (error() || withdrawn() || !m_record.has_dead_holders(live)) return false;
    if (!lock(lock_round_ms)) return false;
    bool any = false;
    if (!withdrawn()) {
        chunk_heap heap = this->heap();
        any = m_record.reclaim(heap, live);
        if (heap.damaged()) withdraw();
    }
    unlock();
    return any;
}

bool memory_block::error() const
{
    return m_failure != nullptr;
}

bool memory_block::withdrawn() const
{
    const auto* flag = m_lock_event.user_word(withdrawn_word);
    return !flag || flag->load() != 0;
}

void memory_block::withdraw()
{
    if (auto* flag = m_lock_event.user_word(withdrawn_word)) flag->store(1);
}

bool memory_block::lock(unsigned timeout_ms, bool* taken_over)
{
    const claim_result r = m_lock_event.claim(0).lock(timeout_ms);
    if (r == claim_result::timed_out || r == claim_result::failed) return false;
    auto* word = reinterpret_cast<std::atomic<uint32_t>*>(words());
    const uint32_t before = word->exchange(1);
    const bool over = r == claim_result::taken_after_death || before != 0;
    if (taken_over) *taken_over = over;
    if (over) repair();
    m_stuck.store(false, std::memory_order_relaxed);
    return true;
}

bool memory_block::lock_round(bool wait)
{
    // A lock that stayed taken through a whole round is not waited on again
    // until it is had.
    const bool waits = wait && !m_stuck.load(std::memory_order_relaxed);
    if (lock(waits ? lock_round_ms : 0)) return true;
    if (waits) m_stuck.store(true, std::memory_order_relaxed);
    return false;
}

void memory_block::repair()
{
    uint32_t* w = words();
    // Never set up, or its maker died doing it: the next opener sets it up.
    const uint32_t total = __atomic_load_n(&w[1], __ATOMIC_ACQUIRE);
    if (total == 0) return;
    // The previous holder ended inside a change. The record is looked up
    // here, as this may run while opening the block.
    block_record record = block_record::find(w, block_words);
    chunk_heap heap(w, block_words, record.chunk_map());
    if (total != block_words || !heap.rebuild()) {
        withdraw();
        return;
    }
    // What it and other dead holders recorded goes back now, not only when
    // a bucket next grows.
    run_liveness live;
    if (record.has_dead_holders(live)) record.reclaim(heap, live);
    if (heap.damaged()) withdraw();
}

void memory_block::unlock()
{
    reinterpret_cast<std::atomic<uint32_t>*>(words())->store(0);
    m_lock_event.claim(0).unlock();
}

uint8_t* memory_block::chunk_alloc(uint64_t a, lock_wait wait, bool* recorded)
{
    if (recorded) *recorded = false;
    if (error() || withdrawn()) return nullptr;
    if (!lock_round(wait == lock_wait::wait)) return nullptr;
    uint8_t* result = nullptr;
    if (!withdrawn()) {
        chunk_heap heap = this->heap();
        free_kept(heap);
        const bool record = recorded && recording();
        const uint32_t payload = heap.alloc(a, !record);
        if (payload && record) {
            // Counted and recorded before the mark, so that a process that
            // dies from here on leaves either a chunk without its mark, which
            // the next locker frees, or a count that goes back with it.
            __atomic_store_n(reinterpret_cast<int32_t*>(words() + payload + 2), 1, __ATOMIC_RELEASE);
            *recorded = m_record.hold(m_holder, payload);
            ipc_steps::at("alloc-recorded");
            heap.mark(payload - 8);
        }
        if (heap.damaged()) withdraw();
        if (payload) {
            result = view() + size_t(payload) * 4;
            ipc_steps::at("alloc-marked");
        }
    }
    unlock();
    return result;
}

void memory_block::chunk_free(uint8_t* payload, bool recorded)
{
    if (error() || withdrawn() || !payload || payload < view() || payload >= view() + view_size()) return;
    const size_t offset = size_t(payload - view());
    if (offset % 32 != 0) return;
    const uint32_t p = uint32_t(offset / 4);
    // One round, and none while the lock stays taken: the chunk is kept, to
    // go back once the lock is had.
    if (!lock_round(true)) {
        keep(p, recorded);
        return;
    }
    ipc_steps::at("free-locked");
    chunk_heap heap = this->heap();
    free_kept(heap);
    if (!withdrawn()) heap.free(p);
    if (heap.damaged()) withdraw();
    unlock();
}

void memory_block::keep(uint32_t payload, bool recorded)
{
    // Recorded as this process's, so that the chunk goes back with the
    // counts of a dead holder if the process dies keeping it.
    if (!recorded) hold(view() + size_t(payload) * 4);
    bool first;
    {
        std::lock_guard<std::mutex> l(m_kept_lock);
        if (m_kept_process != run_process()) m_kept.clear();  // a fork's parent's
        m_kept_process = run_process();
        first = m_kept.empty();
        m_kept.push_back(payload);
    }
    if (first) returner().add(this);
}

void memory_block::free_kept(chunk_heap& heap)
{
    std::vector<uint32_t> kept;
    {
        std::lock_guard<std::mutex> l(m_kept_lock);
        if (m_kept_process == run_process()) kept.swap(m_kept);
        m_kept.clear();
    }
    // Frees into a withdrawn block are dropped.
    if (!withdrawn())
        for (uint32_t p : kept) heap.free(p);
}

bool memory_block::return_kept(unsigned timeout_ms)
{
    {
        std::lock_guard<std::mutex> l(m_kept_lock);
        if (m_kept.empty()) return true;
    }
    if (!lock(timeout_ms)) return false;
    chunk_heap heap = this->heap();
    free_kept(heap);
    if (heap.damaged()) withdraw();
    unlock();
    return true;
}

chunk_heap::audit_info memory_block::audit()
{
    if (error() || !lock(lock_round_ms)) return {};
    const chunk_heap::audit_info a = heap().audit();
    unlock();
    return a;
}

void refuse_reference(uint32_t block_id, uint32_t header_offset, const char* why)
{
    g_refused_references.fetch_add(1, std::memory_order_relaxed);
    const std::string line = "KC3 reference to block " + std::to_string(block_id) + " at " +
                             std::to_string(header_offset) + " dropped: " + why + "\n";
    platform::debugger_output(line.c_str());
}

memory_block* open_block_of_reference(uint32_t block_id, uint32_t header_offset)
{
    const char* why = nullptr;
    memory_block* block = the_page_cache().open_up_to(block_id, &why);
    if (!block) refuse_reference(block_id, header_offset, (std::string("its block cannot be opened: ") + why).c_str());
    return block;
}

memory_block* open_referenced_block(uint32_t block_id, uint32_t header_offset)
{
    memory_block* block = open_block_of_reference(block_id, header_offset);
    if (!block) return nullptr;
    // A reference that names no chunk of the block would have its count and
    // holder words land in whatever lies there, another message's bytes.
    return block->check_reference(header_offset) ? block : nullptr;
}

bool memory_block::check_reference(uint32_t header_offset)
{
    bool found = false;
    const char* why = "it names no message of the block";
    if (!error() && header_offset % 32 == 0 && header_offset >= 64 && header_offset < view_size()) {
        const uint32_t i = header_offset / 4 - 8;
        const chunk_heap heap = this->heap();
        if (heap.has_map()) {
            // In constant time and without the lock, so that neither the
            // check nor the allocations beside it wait on what the block holds.
            found = heap.marked(i);
        } else {
            // A block set up without a map (by an earlier build) is checked
            // along the tags, which hold still only under the lock.
            const bool record = i == block_words - block_record_words && words()[i + 8] == block_record_magic;
            if (!record) {
                if (lock(lock_round_ms)) {
                    found = heap.handed_out(i);
                    unlock();
                } else {
                    why = "it cannot be checked: another process holds the block's lock and does not let go";
                }
            }
        }
    }
    if (!found) refuse_reference(m_id, header_offset, why);
    return found;
}

bool memory_block::chunk_tags_agree(const uint8_t* payload) const
{
    if (error() || payload < view() + 32 || payload >= view() + view_size()) return false;
    const size_t i = size_t(payload - view()) / 4 - 8;
    const uint32_t* w = words();
    const uint32_t s = w[i + 2] & 0x3FFFFFFF;
    if (s == 0 || i + s > block_words) return false;
    return (w[i + s - 1] & 0x3FFFFFFF) == s;
}

unsigned memory_block::payload_capacity(const uint8_t* payload) const
{
    if (!chunk_tags_agree(payload)) return 0;
    const size_t i = size_t(payload - view()) / 4 - 8;
    const uint32_t s = words()[i + 2];
    // Payload from word i+8 up to the end tag, less the message header.
    return s > block_words - i || s < 9 + 8 ? 0 : (s - 9) * 4 - 32;
}

int memory_block::release()
{
    const int left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

page_cache::~page_cache()
{
    // What releases kept goes back first, while the blocks are still held.
    returner().stop();
    for (auto& b : m_buckets) {
        std::unique_lock<std::shared_mutex> lock(b.lock);
        for (auto& slot : b.slots)
            if (memory_block* block = slot.exchange(nullptr)) block->release();
        b.opened = 0;
    }
}

memory_block* page_cache::block(int bucket, int slot) const
{
    if (bucket < 0 || bucket >= bucket_count || slot < 0 || slot >= opened(bucket)) return nullptr;
    return m_buckets[bucket].slots[slot].load(std::memory_order_acquire);
}

memory_block* page_cache::open_up_to(uint32_t block_id, const char** why)
{
    const uint32_t b = block_id / bucket_slots, slot = block_id % bucket_slots;
    if (why) *why = "there is no such block";
    if (b >= uint32_t(bucket_count)) return nullptr;
    bucket& bk = m_buckets[b];
    if (int(slot) < opened(int(b))) return bk.slots[slot].load(std::memory_order_acquire);
    std::unique_lock<std::shared_mutex> lock(bk.lock);
    for (int j = bk.opened.load(); j <= int(slot); ++j) {
        if (!bk.slots[j].load()) {
            auto* block = new memory_block(b * bucket_slots + uint32_t(j), true);
            if (block->error()) {
                // A block below the one named stands in its way as well.
                if (why) *why = j == int(slot) ? block->failure() : "a block before it cannot be opened";
                block->release();
                return nullptr;
            }
            bk.slots[j].store(block, std::memory_order_release);
        }
        bk.opened.store(j + 1, std::memory_order_release);
    }
    return bk.slots[slot].load(std::memory_order_acquire);
}

bool page_cache::reclaim_dead_holders(int b)
{
    if (b < 0 || b >= bucket_count) return false;
    run_liveness live;
    bool any = false;
    for (int j = 0; j < opened(b); ++j)
        if (memory_block* block = m_buckets[b].slots[j].load(std::memory_order_acquire))
            any = block->reclaim_dead_holders(live) || any;
    return any;
}

memory_block* page_cache::allocate(int b, uint64_t bytes, uint8_t*& payload, bool* recorded)
{
    payload = nullptr;
    // Refused at once when no new block could hold it, rather than after
    // making every block of the bucket: a block of an earlier build, without
    // the map, might, but such a request is refused whatever the bucket holds.
    const uint32_t need = chunk_words_for(bytes);
    if (b < 0 || b >= bucket_count || need == 0 || need > fresh_block_free_words(block_words)) return nullptr;
    bucket& bk = m_buckets[b];
    auto from_opened = [&](int seen) -> memory_block* {
        for (auto wait : {memory_block::lock_wait::none, memory_block::lock_wait::wait})
            for (int j = 0; j < seen; ++j) {
                memory_block* block = bk.slots[j].load(std::memory_order_acquire);
                if (!block) continue;
                if ((payload = block->chunk_alloc(bytes, wait, recorded))) {
                    block->addref();
                    return block;
                }
            }
        return nullptr;
    };
    bool reclaimed = false;
    for (int round = 0; round <= 16; ++round) {
        const int seen = opened(b);
        if (memory_block* block = from_opened(seen)) return block;
        // What processes that died still held is given back before the
        // bucket grows for it.
        if (!reclaimed && seen > 0) {
            reclaimed = true;
            if (reclaim_dead_holders(b))
                if (memory_block* block = from_opened(seen)) return block;
        }
        std::unique_lock<std::shared_mutex> lock(bk.lock);
        for (int j = seen; j < bucket_slots; ++j) {
            if (!bk.slots[j].load()) {
                auto* block = new memory_block(uint32_t(b * bucket_slots + j), false);
                if (block->error()) {
                    block->release();
                    return nullptr;
                }
                bk.slots[j].store(block, std::memory_order_release);
            }
            if (bk.opened.load() < j + 1) bk.opened.store(j + 1, std::memory_order_release);
            if (round < 16) break;
            memory_block* block = bk.slots[j].load();
            if ((payload = block->chunk_alloc(bytes, memory_block::lock_wait::wait, recorded))) {
                block->addref();
                return block;
            }
        }
    }
    return nullptr;
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
