/*
 * Creates and attaches to reference-counted states that lie in shared memory blocks behind a
 * 12-byte header of cookie, size and count. Each object holds a reference on its memory block and
 * answers for one count in the header, while its own m_refcount covers only the object. When the
 * object goes, it drops the shared count, and whoever brings that to zero frees the chunk.
 */
#include "kelvo/ipc/state_block.h"

#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/message.h"

namespace Kelvo::Zuzuzerodured4::implementation {

using Zuzuzerodured3::implementation::memory_block;
using Zuzuzerodured3::implementation::offset_ok;
using Zuzuzerodured3::implementation::open_referenced_block;
using Zuzuzerodured3::implementation::refuse_reference;
using Zuzuzerodured3::implementation::the_page_cache;

namespace {

constexpr unsigned header_bytes = 12;

// Returns the value after the addition, so a release that yields 0 was the last one.
int32_t atomic_add(int32_t* p, int32_t v)
{
    return __atomic_add_fetch(p, v, __ATOMIC_ACQ_REL);
}

}  // namespace

state_data::state_data(unsigned size)
{
    if (size > Zuzuzerodured3::implementation::memory_block_bytes) return;
    uint8_t* chunk = nullptr;
    memory_block* block = the_page_cache().allocate(state_bucket, allocation_size(size), chunk);
    if (!block) return;
    if (!setup(block, chunk, size)) block->release();
}

state_data::~state_data()
{
    // The count goes first: freeing the chunk still needs the block that the next line releases.
    if (m_block_header) base_release_and_free();
    if (m_block) m_block->release();
}

// Takes over a count already made for the reference instead of adding one. A refused reference
// still yields an object, one without a header, whose size is 0.
state_data* state_data::attach(uint64_t reference)
{
    auto* s = new state_data();
    const uint32_t id = uint32_t(reference >> 32), offset = uint32_t(reference);
    // Only bucket 3 holds state blocks.
    if (id / Zuzuzerodured3::implementation::bucket_slots != unsigned(state_bucket) || !offset_ok(offset)) {
        refuse_reference(id, offset, "no state block can lie there");
        return s;
    }
    memory_block* block = open_referenced_block(id, offset);
    if (!block) return s;
    // The destructor releases the block, so the object needs a reference of its own; a failed
    // setup gives it back.
    block->addref();
    if (!s->setup(block, block->view() + offset)) block->release();
    return s;
}

bool state_data::setup(memory_block* block, uint8_t* state, unsigned size)
{
    if (!block || !state) return false;
    auto* h = reinterpret_cast<uint32_t*>(state);
    h[0] = cookie;
    h[1] = size;
    // Stored last with release ordering: whoever reads this 1 with acquire ordering also sees the
    // cookie and size.
    __atomic_store_n(reinterpret_cast<int32_t*>(state) + 2, 1, __ATOMIC_RELEASE);
    m_block = block;
    m_block_header = state;
    m_payload = state + header_bytes;
    m_reference = uint64_t(block->id()) << 32 | uint32_t(state - block->view());
    return true;
}

bool state_data::setup(memory_block* block, uint8_t* state)
{
    if (!block || !state) return false;
    // The chunk's words must agree, and the header and the payload its size
    // word gives must lie inside the chunk: from its payload word to its end
    // tag.
    if (!block->chunk_tags_agree(state)) return false;
    const auto* w = reinterpret_cast<const uint32_t*>(block->view());
    const uint32_t words = w[size_t(state - block->view()) / 4 - 8 + 2] & 0x3FFFFFFF;
    // Nine words belong to the chunk itself and three to the state header. With fewer than 12, the
    // subtraction below could wrap or leave no space for the header. A chunk of 20 words has room
    // for 44 bytes, so a payload of up to 32.
    if (words < 9 + 3) return false;
    const uint64_t room = uint64_t(words - 9) * 4;
    const auto* h = reinterpret_cast<const uint32_t*>(state);
    if (__atomic_load_n(&h[0], __ATOMIC_ACQUIRE) != cookie) return false;
    // Added in 64 bits, so a size word near the 32-bit maximum cannot wrap round and pass.
    if (uint64_t(h[1]) + header_bytes > room) return false;
    m_block = block;
    m_block_header = state;
    m_payload = state + header_bytes;
    m_reference = uint64_t(block->id()) << 32 | uint32_t(state - block->view());
    return true;
}

unsigned state_data::size() const
{
    return m_block_header ? reinterpret_cast<const uint32_t*>(m_block_header)[1] : 0;
}

int32_t state_data::release() const
{
    const int32_t left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

int32_t state_data::base_addref() const
{
    return m_block_header ? atomic_add(count_word(), 1) : 0;
}

// Only lowers the count, even to zero; freeing the chunk is left to base_release_and_free.
int32_t state_data::base_release() const
{
    return m_block_header ? atomic_add(count_word(), -1) : 0;
}

void state_data::base_release_and_free() const
{
    if (m_block_header && atomic_add(count_word(), -1) == 0) m_block->chunk_free(m_block_header);
}

void release_state_reference(uint64_t reference)
{
    if (reference == 0) return;
    state_data* s = state_data::attach(reference);
    // The attach added no count of its own; dropping the object drops one.
    s->release();
}

}  // namespace Kelvo::Zuzuzerodured4::implementation
