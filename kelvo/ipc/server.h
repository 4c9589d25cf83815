#pragma once
// A queue: a named 160-byte shared block holding a ring of 16 message
// references, with a slot-freed and a message-posted event. Any number of
// processes post and take.
//
// Block: 0 read index (-1 while claimed), 4 write index (-1 while claimed),
// 8 count, 12 reserved, 16 wake process id, 20 alive flag, 24 reserved,
// 32 the ring of 16 64-bit slots (0 empty). A message's reference is queued
// with its block's tag above the block id (message.h); takers see it without.
//
// Each index keeps its word and values; the claim itself is a robust mutex in
// the slot-freed event's object, so a claimer that died is noticed at once and
// its index recomputed from the slots (as is an index outside 0 to 15).
//
// Valid claims leave the values as one run from the read index to the write
// index, each a marker or a reference that can name a message, with the count
// within a few in-flight updates of the run's length. A poster that finds its
// slot taken and a taker that finds its slot empty while others are full look
// at the whole ring under both claims; a state that no sequence of valid
// claims produces (what a crashed or hostile process could leave) is reset:
// the values that can be references or markers are kept in their order, the
// rest dropped, the indices and the count made to match, and the reset logged.
#include "kelvo/ipc/export.h"

#include "platform/named/event.h"
#include "platform/named/named_mapping.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Kelvo::Zuzuzerodured3::implementation {

inline constexpr uint64_t stop_marker = 0xFFFFFFFFFFFFFFFFull;
inline constexpr uint64_t alive_marker = 0xFFFFFFFFFFFFFFFEull;
inline constexpr int ring_slots = 16;
inline constexpr unsigned server_block_size = 160;

class KELVO_KC3_API server {
public:
    explicit server(const wchar_t* name);

    bool error() const { return !m_mapping.is_open() || !m_slot_freed.valid() || !m_posted.valid(); }
    const std::wstring& name() const { return m_name; }

    int refcount() const { return m_refcount; }
    int addref() { return ++m_refcount; }
    int release();

    bool send_message(unsigned block_id, unsigned offset, unsigned timeout_ms);
    // Null when posted, otherwise the event to wait on before trying again.
    platform::named::event* send_message_or_wait_handle(unsigned block_id, unsigned offset);
    bool get_message(unsigned& block_id, unsigned& offset, unsigned timeout_ms);
    platform::named::event* get_message_or_wait_handle(unsigned& block_id, unsigned& offset);

    // A value into the ring without waiting; false when full.
    bool post(uint64_t value);
    // The oldest value, or 0 when empty. References come without their tag;
    // one to an earlier incarnation of its block is dropped (and logged).
    uint64_t take();

    unsigned lock_write();
    void unlock_write(unsigned index);
    unsigned lock_read();
    void unlock_read(unsigned index);

    void set_process(unsigned process_id);
    unsigned wake_process() const;
    unsigned queue_depth() const;
    int raw_count() const;
    // Whether any slot holds a value (is empty), whatever the count says.
    bool has_values() const;
    bool has_room() const;
    // Wait for the message-posted (slot-freed) event up to the time-out, and
    // look at the ring at least every second meanwhile: values put there (or
    // taken) without the event, by a process that died between the two or
    // one scribbling on the block, end the wait all the same. True when the
    // event came or the ring has what the waiter needs.
    bool wait_posted(unsigned timeout_ms);
    bool wait_slot_freed(unsigned timeout_ms);
    bool is_server_alive() const;
    void set_alive(bool alive);
    bool check_server_alive();
    // Takes and releases everything queued, posters held off meanwhile.
    void flush();

    const std::wstring& alive_event_name() const { return m_alive_name; }
    platform::named::event& posted_event() { return m_posted; }
    platform::named::event& slot_freed_event() { return m_slot_freed; }
    // The shared block, for tests that inspect it.
    uint8_t* block() const { return m_mapping.data(); }

private:
    ~server() = default;
    std::atomic<int32_t>& word(int k) const;
    std::atomic<uint64_t>& slot(int k) const;
    unsigned claim(int which);
    void unclaim(int which, unsigned index);
    // Recomputes a claimed index from the slots; the index, its word left claimed.
    unsigned recover(int which);
    // With the write claim held at index w: puts an impossible ring right;
    // the write index to use afterwards.
    unsigned repair(unsigned w);
    // Publishes a post: count, event, wake.
    void posted();
    // A taken value as takers see it: a tagged reference without its tag,
    // 0 for one queued to an earlier incarnation of its block.
    uint64_t plain(uint64_t value) const;

    platform::named::mapping m_mapping;
    platform::named::event m_slot_freed;
    platform::named::event m_posted;
    std::atomic<int> m_refcount{1};
    std::wstring m_name;
    std::wstring m_alive_name;
};

}  // namespace Kelvo::Zuzuzerodured3::implementation
