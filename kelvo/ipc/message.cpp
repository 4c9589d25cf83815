#include "kelvo/ipc/message.h"

#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/steps.h"

#include <atomic>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

std::atomic<uint32_t> g_unique_id{0};

// The first message header of a block lies at byte 128.
constexpr uint32_t first_header = 128;

int32_t atomic_add(int32_t* p, int32_t v)
{
    return __atomic_add_fetch(p, v, __ATOMIC_ACQ_REL);
}

}  // namespace

int bucket_of(e_message_type type)
{
    switch (type) {
    case message_type_video: return 0;
    case message_type_audio: return 1;
    case message_type_debug: return 2;
    default: return 4;
    }
}

bool offset_ok(uint32_t offset)
{
    return offset >= first_header && offset % 32 == 0 && offset <= memory_block_bytes - 64;
}

bool could_name_message(uint64_t reference)
{
    return !is_marker(reference) && queued_block(reference) < uint32_t(bucket_count * bucket_slots) &&
           offset_ok(uint32_t(reference));
}

message::message(unsigned size, e_message_type type)
{
    allocate_message(*this, size, type);
}

message::message(unsigned block_id, unsigned offset)
{
    if (block_id == 0xFFFFFFFFu || offset == 0xFFFFFFFFu) return;
    open_block(*this, block_id, offset);
}

message::~message()
{
    release_handle();
}

void message::release_handle()
{
    if (m_header && m_block) {
        int32_t* count = word(2);
        bool recorded = m_recorded, last = false;
        dropped_record dropped;
        // A count that others share has its record dropped before it goes,
        // so that a record never claims more than is held. The last count
        // (also one that became the last while its record was dropped) is
        // recorded when it goes and stays recorded until the chunk is free,
        // so that a process that dies anywhere on the way there has the
        // chunk given back with its counts.
        for (int32_t c = __atomic_load_n(count, __ATOMIC_ACQUIRE);;) {
            if (c == 1) {
                if (!recorded) recorded = dropped.put_back() || m_block->hold(m_header);
                ipc_steps::at("release-recorded");
                if (__atomic_compare_exchange_n(count, &c, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                    last = true;
                    break;
                }
            } else if (recorded) {
                dropped = m_block->unhold(m_header);
                recorded = false;
                ipc_steps::at("release-unheld");
                c = __atomic_load_n(count, __ATOMIC_ACQUIRE);
            } else if (__atomic_compare_exchange_n(count, &c, int32_t(uint32_t(c) - 1u), false, __ATOMIC_ACQ_REL,
                                                   __ATOMIC_ACQUIRE)) {
                break;  // others hold it (or its count was off: never freed for that)
            }
        }
        if (last) {
            ipc_steps::at("release-counted");
            m_block->chunk_free(m_header, recorded);
        }
    }
    m_recorded = false;
    if (m_block) m_block->release();
    m_block = nullptr;
    m_data = nullptr;
    m_header = nullptr;
}

bool message::setup(memory_block* block, uint8_t* header, unsigned size, e_message_type type)
{
    return fill(block, header, size, type, false);
}

bool message::fill(memory_block* block, uint8_t* header, unsigned size, e_message_type type, bool recorded)
{
    if (!block || !header) return false;
    release_handle();
    auto* h = reinterpret_cast<uint32_t*>(header);
    h[0] = type;
    h[1] = size;
    __atomic_store_n(reinterpret_cast<int32_t*>(header) + 2, 1, __ATOMIC_RELEASE);
    h[5] = 0;
    h[6] = 0;
    h[7] = generate_unique_id();
    m_block = block;
    m_header = header;
    m_data = header + header_size;
    // A new chunk's count may be recorded already, by its allocation.
    m_recorded = recorded || block->hold(header);
    return true;
}

bool message::setup(memory_block* block, uint8_t* header)
{
    if (!block || !header) return false;
    release_handle();
    m_block = block;
    m_header = header;
    m_data = header + header_size;
    if (*reinterpret_cast<uint32_t*>(header) == 0) {
        // Nothing to drop from the header: only the block reference goes.
        m_block->release();
        m_block = nullptr;
        m_header = nullptr;
        m_data = nullptr;
        return false;
    }
    // The count that came with the reference is this process's now.
    m_recorded = block->hold(header);
    return true;
}

e_message_type message::type() const
{
    return m_header ? e_message_type(*reinterpret_cast<const uint32_t*>(m_header)) : e_message_type(0);
}

unsigned message::size() const
{
    return m_header ? reinterpret_cast<const uint32_t*>(m_header)[1] : 0;
}

unsigned message::unique_id() const
{
    return m_header ? reinterpret_cast<const uint32_t*>(m_header)[7] : 0;
}

std::pair<const uint8_t*, const size_t> message::memory_page() const
{
    if (!m_block) return {nullptr, 0};
    return {m_block->view(), m_block->view_size()};
}

unsigned message::block_id() const
{
    return m_block ? m_block->id() : 0;
}

unsigned message::addr() const
{
    return m_block && m_header ? unsigned(m_header - m_block->view()) : 0;
}

int64_t message::addr_64() const
{
    return int64_t(uint64_t(block_id()) << 32 | addr());
}

void message::simulate_send()
{
    if (m_header) atomic_add(word(2), 1);
}

void message::simulate_unsend()
{
    if (m_header) atomic_add(word(2), -1);
}

bool message::debug_check() const
{
    return !m_header || m_block->chunk_tags_agree(m_header);
}

unsigned message::capacity() const
{
    return m_header ? m_block->payload_capacity(m_header) : 0;
}

unsigned message::generate_unique_id()
{
    return ++g_unique_id;
}

bool allocate_message(message& m, unsigned size, e_message_type type)
{
    if (size > memory_block_bytes) return false;
    uint8_t* payload = nullptr;
    bool recorded = false;
    memory_block* block =
        the_page_cache().allocate(bucket_of(type), message::allocation_size(size), payload, &recorded);
    if (!block) return false;
    // The chunk's reference now travels with the handle.
    return m.fill(block, payload, size, type, recorded);
}

bool open_block(message& m, unsigned block_id, unsigned offset)
{
    if (!offset_ok(offset)) {
        refuse_reference(block_id, offset, "no message header can lie at that offset");
        return false;
    }
    memory_block* block = open_referenced_block(block_id, offset);
    if (!block) return false;
    block->addref();
    return m.setup(block, block->view() + offset);
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
