#pragma once
// State blocks: immutable, reference-counted chunks in bucket 3 of the
// shared pages that models share between processes, and the process-local
// handle on one. A state block is never changed after it is published.
//
// State block: 0 cookie "0trp" (0x70727430), 4 payload size S, 8 signed
// count (1 at creation), 12 the payload. Its 64-bit reference is the block id
// in the upper half and the state block's byte offset in the lower.
//
// A reference read from shared memory may name anything: an attach checks
// the offset, the cookie and that the payload lies inside the chunk before
// anything is read from it.
#include "kelvo/ipc/export.h"

#include <atomic>
#include <cstdint>

namespace Kelvo::Zuzuzerodured3::implementation {
class memory_block;
}

namespace Kelvo::Zuzuzerodured4 {

// a + b·2^8 + c·2^16 + d·2^24: the first character in the lowest byte.
constexpr uint32_t make_fourcc(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

namespace implementation {

class model_view_cross_process;

inline constexpr int state_bucket = 3;

class KELVO_KC3_API state_data {
public:
    static constexpr uint32_t cookie = 0x70727430;

    // A new state block with a payload of size bytes; error() when no chunk
    // could be had.
    explicit state_data(unsigned size);
    // Copies would have to hold their own counts: none are offered.
    state_data(const state_data&) = delete;
    state_data& operator=(const state_data&) = delete;

    uint8_t* ptr(unsigned i = 0) { return m_payload ? m_payload + i : nullptr; }
    const uint8_t* ptr(unsigned i = 0) const { return m_payload ? m_payload + i : nullptr; }
    uint8_t* operator()(unsigned i) { return ptr(i); }
    const uint8_t* operator()(unsigned i) const { return ptr(i); }
    unsigned size() const;
    bool error() const { return m_block_header == nullptr; }
    int32_t time_stamp() const { return m_time_stamp.load(std::memory_order_acquire); }

    int32_t refcount() const { return m_refcount; }
    int32_t addref() const { return ++m_refcount; }
    // At 0: drops the state block's count (freeing it at 0) and the object.
    int32_t release() const;

    uint64_t addr_64() const { return m_reference; }
    static unsigned allocation_size(unsigned n) { return n + 12; }

    // Attaches to the state block a reference names; the object holds it only
    // when it checks out. No count is added (the keeper adds one).
    static state_data* attach(uint64_t reference);

private:
    friend class model_view_cross_process;
    state_data() = default;
    ~state_data();

    void set_time_stamp(int32_t t) const { m_time_stamp.store(t, std::memory_order_release); }
    int32_t base_addref() const;
    int32_t base_release() const;
    // Lowers the count and frees the chunk at 0.
    void base_release_and_free() const;
    bool setup(Zuzuzerodured3::implementation::memory_block* block, uint8_t* state, unsigned size);
    bool setup(Zuzuzerodured3::implementation::memory_block* block, uint8_t* state);
    int32_t* count_word() const { return reinterpret_cast<int32_t*>(m_block_header + 8); }

    Zuzuzerodured3::implementation::memory_block* m_block = nullptr;
    uint8_t* m_block_header = nullptr;
    uint8_t* m_payload = nullptr;
    uint64_t m_reference = 0;
    mutable std::atomic<int32_t> m_time_stamp{-1};
    mutable std::atomic<int32_t> m_refcount{1};
};

// Lowers the count of the state block a reference names (freeing it at 0);
// nothing when the reference does not check out.
void release_state_reference(uint64_t reference);

}  // namespace implementation
}  // namespace Kelvo::Zuzuzerodured4
