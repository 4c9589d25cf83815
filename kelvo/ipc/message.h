#pragma once
// The base message handle: one message in a shared memory block, named
// across processes by its 64-bit reference (block id in the upper half, the
// header's byte offset in the lower). The last release in any process frees
// the chunk.
//
// Header, 32 bytes before the data: type, size, reference count (signed),
// two reserved words, displayed-trigger id, a word written 0, unique id.
#include "kelvo/ipc/export.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace Kelvo::Zuzuzerodured3 {

class address;
class trigger;

namespace implementation {

class memory_block;

enum e_message_type : uint32_t {
    message_type_raw = 1,
    message_type_xml = 2,
    message_type_video = 3,
    message_type_audio = 4,
    message_type_debug = 5,
    message_type_xml_extra = 6,
};

// The bucket of blocks a type lives in.
int bucket_of(e_message_type type);
// A reference names a message only when neither half is all ones.
inline bool is_marker(uint64_t reference)
{
    return uint32_t(reference >> 32) == 0xFFFFFFFFu || uint32_t(reference) == 0xFFFFFFFFu;
}
// A header offset that can name a message: 32-byte aligned, past the block
// header and the first chunk's words, with the header inside the block.
bool offset_ok(uint32_t offset);
// A reference as it is queued: above the block id (13 bits, block ids are
// below 5120) the tag of the block's incarnation, so that a taker can tell a
// reference to a block that was made again under its id, after every holder
// of the old one died, from one to the block it opens (raw posts carry none).
inline constexpr uint32_t reference_block_bits = 13;
inline uint64_t queued_reference(uint32_t block_id, uint32_t offset, uint32_t tag)
{
    return uint64_t(block_id | tag << reference_block_bits) << 32 | offset;
}
inline uint32_t queued_block(uint64_t value)
{
    return uint32_t(value >> 32) & ((1u << reference_block_bits) - 1);
}
inline uint32_t queued_tag(uint64_t value)
{
    return uint32_t(value >> 32) >> reference_block_bits;
}
// A queue value that can be a message reference: a block of one of the
// buckets and an offset that can name a header.
bool could_name_message(uint64_t reference);

class KELVO_KC3_API message {
public:
    static constexpr unsigned header_size = 32;

    message() = default;
    message(unsigned size, e_message_type type);
    message(unsigned block_id, unsigned offset);
    message(const message&) = delete;
    message& operator=(const message&) = delete;
    virtual ~message();

    bool setup(memory_block* block, uint8_t* header, unsigned size, e_message_type type);
    bool setup(memory_block* block, uint8_t* header);

    bool error() const { return m_header == nullptr; }
    e_message_type type() const;
    unsigned size() const;
    unsigned unique_id() const;

    uint8_t* ptr(unsigned offset = 0) { return m_data ? m_data + offset : nullptr; }
    const uint8_t* ptr(unsigned offset = 0) const { return m_data ? m_data + offset : nullptr; }
    uint8_t* operator()(unsigned offset) { return ptr(offset); }
    const uint8_t* operator()(unsigned offset) const { return ptr(offset); }
    uint8_t* ptr_raw() const { return m_header; }
    std::pair<const uint8_t*, const size_t> memory_page() const;

    unsigned block_id() const;
    unsigned addr() const;
    int64_t addr_64() const;

    void simulate_send();
    void simulate_unsend();
    bool debug_check() const;
    // Data bytes the message's chunk has room for; 0 when its words disagree.
    unsigned capacity() const;
    bool debug_assert() const { return true; }

    bool send(const address& destination, unsigned timeout_ms) const;
    bool send(const wchar_t* queue_name, unsigned timeout_ms) const;

    void set_displayed_trigger(trigger& t);
    void set_displayed_trigger(const message& other);
    void set_displayed_trigger(unsigned id);
    void reset_displayed_trigger();
    bool has_displayed_trigger() const;
    unsigned trigger_id() const;
    void displayed();

    static unsigned generate_unique_id();
    static unsigned allocation_size(unsigned n) { return (n + 63) & ~31u; }

protected:
    // Drops the handle: the header's count, then the block reference.
    void release_handle();

private:
    int32_t* word(int k) const { return reinterpret_cast<int32_t*>(m_header) + k; }
    // setup of a new chunk whose count its allocation may have recorded.
    bool fill(memory_block* block, uint8_t* header, unsigned size, e_message_type type, bool recorded);
    friend bool allocate_message(message& m, unsigned size, e_message_type type);

    memory_block* m_block = nullptr;
    uint8_t* m_data = nullptr;
    uint8_t* m_header = nullptr;
    // Whether this handle's count is recorded as this process's in the chunk.
    bool m_recorded = false;
};

// References this process refused because they named no message their block
// handed out (an offset inside another message, a freed chunk, free space).
KELVO_KC3_API uint64_t refused_references();

// Allocates a message chunk of size data bytes in the type's bucket.
bool allocate_message(message& m, unsigned size, e_message_type type);
// Attaches to a received reference, adopting its count.
bool open_block(message& m, unsigned block_id, unsigned offset);

}  // namespace implementation
}  // namespace Kelvo::Zuzuzerodured3
