#include "kelvo/ipc/server.h"

#include "kelvo/ipc/hybernation_manager.h"
#include "kelvo/ipc/memory_block.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/object_names.h"

#include "platform/debug/debugger_output.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

using platform::named::claim_result;
using platform::named::infinite;

constexpr int read_word = 0, write_word = 1, count_word = 2, wake_word = 4, alive_word = 5;
// The claims kept in the slot-freed event's object.
constexpr int read_claim = 0, write_claim = 1;

// How long a waiter trusts the events alone before it looks at the ring.
constexpr unsigned look_ms = 1000;

template <class Ready>
bool wait_looking(platform::named::event& e, unsigned timeout_ms, Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const unsigned step = left.count() <= 0 ? 0 : unsigned(std::min<long long>(left.count(), look_ms));
        if (e.wait(step) || ready()) return true;
        if (step == 0 || std::chrono::steady_clock::now() >= until) return false;
    }
}

// A value a valid post can leave in a slot: a marker or a reference that can
// name a message.
bool possible_value(uint64_t v)
{
    return v != 0 && (is_marker(v) || could_name_message(v));
}

}  // namespace

server::server(const wchar_t* name) : m_name(name ? name : L"")
{
    using platform::named::open_mode;
    m_alive_name = alive_name(m_name);
    if (!m_mapping.open(kernel_name(server_block_name(m_name)), server_block_size, open_mode::create_or_open))
        return;
    if (!m_slot_freed.open(kernel_name(slot_freed_name(m_name)), false, false) ||
        !m_posted.open(kernel_name(message_posted_name(m_name)), false, false))
        m_mapping.close();
}

int server::release()
{
    const int left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

std::atomic<int32_t>& server::word(int k) const
{
    return *reinterpret_cast<std::atomic<int32_t>*>(m_mapping.data() + 4 * k);
}

std::atomic<uint64_t>& server::slot(int k) const
{
    return *reinterpret_cast<std::atomic<uint64_t>*>(m_mapping.data() + 32 + 8 * k);
}

unsigned server::recover(int which)
{
    // The ring's values are one run from the read index up to the write
    // index: the index follows from where the run starts or ends.
    int filled = 0;
    for (int k = 0; k < ring_slots; ++k) filled += slot(k).load() != 0;
    const int other = word(which == read_claim ? write_word : read_word).load();
    int index = other >= 0 && other < ring_slots ? other : 0;
    for (int k = 0; k < ring_slots; ++k) {
        const bool here = slot(k).load() != 0;
        const bool before = slot((k + ring_slots - 1) % ring_slots).load() != 0;
        if (which == read_claim ? (here && !before) : (!here && before)) {
            index = k;
            break;
        }
    }
    word(which == read_claim ? read_word : write_word).store(-1);
    word(count_word).store(filled);
    return unsigned(index);
}

unsigned server::claim(int which)
{
    const claim_result r = m_slot_freed.claim(which).lock(infinite);
    std::atomic<int32_t>& index = word(which == read_claim ? read_word : write_word);
    const int32_t got = index.exchange(-1);
    // The index computed here is used, not the word read back: a process
    // scribbling on the block may have written it again meanwhile.
    if (r == claim_result::taken_after_death || got < 0 || got >= ring_slots) return recover(which);
    return unsigned(got);
}

void server::unclaim(int which, unsigned index)
{
    word(which == read_claim ? read_word : write_word).store(int32_t(index % ring_slots));
    m_slot_freed.claim(which).unlock();
}

unsigned server::lock_write() { return claim(write_claim); }
void server::unlock_write(unsigned index) { unclaim(write_claim, index); }
unsigned server::lock_read() { return claim(read_claim); }
void server::unlock_read(unsigned index) { unclaim(read_claim, index); }

void server::posted()
{
    word(count_word).fetch_add(1);
    m_posted.set();
    if (const unsigned pid = wake_process()) wake_process_of(pid);
}

unsigned server::repair(unsigned w)
{
    unsigned r = claim(read_claim);
    uint64_t values[ring_slots];
    for (int k = 0; k < ring_slots; ++k) values[k] = slot(int((r + unsigned(k)) % ring_slots)).load();
    // Filled from the read index on, then empty: how many, and whether the
    // rest is empty and every value possible.
    int run = 0;
    while (run < ring_slots && values[run] != 0) ++run;
    bool possible = unsigned(r + unsigned(run)) % ring_slots == w;
    for (int k = 0; k < ring_slots; ++k)
        possible = possible && (k < run ? possible_value(values[k]) : values[k] == 0);
    // The count lags the ring by the updates still on their way; more than a
    // ring's worth apart is no lag.
    const int count = word(count_word).load();
    possible = possible && count >= run - ring_slots && count <= run + ring_slots;
    if (possible) {
        unclaim(read_claim, r);
        return w;
    }
    int kept = 0, dropped = 0;
    for (int k = 0; k < ring_slots; ++k) {
        if (values[k] == 0) continue;
        if (possible_value(values[k]))
            values[kept++] = values[k];
        else
            ++dropped;
    }
    for (int k = 0; k < ring_slots; ++k) slot(k).store(k < kept ? values[k] : 0);
    word(count_word).store(kept);
    const std::string line = "KC3 queue " + kernel_name(m_name) + " reset: " + std::to_string(kept) + " kept, " +
                             std::to_string(dropped) + " dropped, count was " + std::to_string(count) + "\n";
    platform::debugger_output(line.c_str());
    unclaim(read_claim, 0);
    if (kept < ring_slots) m_slot_freed.set();
    if (kept > 0) m_posted.set();
    return unsigned(kept) % ring_slots;
}

bool server::post(uint64_t value)
{
    if (error() || value == 0) return false;
    unsigned w = claim(write_claim);
    uint64_t empty = 0;
    bool placed = slot(int(w)).compare_exchange_strong(empty, value);
    if (!placed) {
        // Full, or a ring no valid claims could leave: put right, then once more.
        w = repair(w);
        empty = 0;
        placed = slot(int(w)).compare_exchange_strong(empty, value);
    }
    if (!placed) {
        unclaim(write_claim, w);
        return false;
    }
    unclaim(write_claim, w + 1);
    posted();
    return true;
}

uint64_t server::plain(uint64_t value) const
{
    if (is_marker(value) || queued_tag(value) == 0) return value;
    const uint32_t block_id = queued_block(value), offset = uint32_t(value);
    const uint64_t reference = uint64_t(block_id) << 32 | offset;
    // A block that cannot be opened here cannot be opened for the message
    // either: the reference is dropped now, so that a block whose lock is
    // not let go costs its one round once.
    const memory_block* block = open_block_of_reference(block_id, offset);
    if (!block) return 0;
    // One whose record this process could not read cannot be told apart.
    if (block->reference_tag() == 0 || block->reference_tag() == queued_tag(value)) return reference;
    // Queued to an earlier block of that id, whose holders all died: its
    // count went with that block, so nothing is given back.
    refuse_reference(block_id, offset,
                     ("it was queued to " + kernel_name(m_name) + " for an earlier block of that id").c_str());
    return 0;
}

uint64_t server::take()
{
    if (error()) return 0;
    for (int attempt = 0;; ++attempt) {
        const unsigned r = claim(read_claim);
        const uint64_t value = slot(int(r)).exchange(0);
        if (value != 0) {
            unclaim(read_claim, r + 1);
            word(count_word).fetch_sub(1);
            m_slot_freed.set();
            if (const uint64_t v = plain(value)) return v;
            attempt = -1;
            continue;
        }
        // Empty here while another slot is full cannot come of valid posts
        // (they fill the slot at the read index first): put it right once.
        bool elsewhere = false;
        for (int k = 1; k < ring_slots && !elsewhere; ++k) elsewhere = slot(int((r + unsigned(k)) % ring_slots)).load() != 0;
        const bool still_empty = slot(int(r)).load() == 0;
        unclaim(read_claim, r);
        if (!elsewhere || !still_empty || attempt > 0) return 0;
        const unsigned w = claim(write_claim);
        unclaim(write_claim, repair(w));
    }
}

bool server::has_values() const
{
    if (error()) return false;
    for (int k = 0; k < ring_slots; ++k)
        if (slot(k).load() != 0) return true;
    return false;
}

bool server::has_room() const
{
    if (error()) return false;
    for (int k = 0; k < ring_slots; ++k)
        if (slot(k).load() == 0) return true;
    return false;
}

bool server::wait_posted(unsigned timeout_ms)
{
    return wait_looking(m_posted, timeout_ms, [this] { return has_values(); });
}

bool server::wait_slot_freed(unsigned timeout_ms)
{
    return wait_looking(m_slot_freed, timeout_ms, [this] { return has_room(); });
}

bool server::send_message(unsigned block_id, unsigned offset, unsigned timeout_ms)
{
    const uint64_t value = uint64_t(block_id) << 32 | offset;
    for (;;) {
        if (post(value)) return true;
        if (error() || timeout_ms == 0 || !wait_slot_freed(timeout_ms)) return false;
    }
}

platform::named::event* server::send_message_or_wait_handle(unsigned block_id, unsigned offset)
{
    return post(uint64_t(block_id) << 32 | offset) ? nullptr : &m_slot_freed;
}

bool server::get_message(unsigned& block_id, unsigned& offset, unsigned timeout_ms)
{
    for (;;) {
        if (const uint64_t v = take()) {
            block_id = unsigned(v >> 32);
            offset = unsigned(v);
            return true;
        }
        if (error() || timeout_ms == 0 || !wait_posted(timeout_ms)) return false;
    }
}

platform::named::event* server::get_message_or_wait_handle(unsigned& block_id, unsigned& offset)
{
    if (const uint64_t v = take()) {
        block_id = unsigned(v >> 32);
        offset = unsigned(v);
        return nullptr;
    }
    return &m_posted;
}

void server::set_process(unsigned process_id)
{
    if (!error()) word(wake_word).exchange(int32_t(process_id));
}

unsigned server::wake_process() const
{
    return error() ? 0 : unsigned(word(wake_word).load());
}

int server::raw_count() const
{
    return error() ? 0 : word(count_word).load();
}

unsigned server::queue_depth() const
{
    const int c = raw_count();
    return unsigned(c < 0 ? 0 : c > ring_slots ? ring_slots : c);
}

bool server::is_server_alive() const
{
    return !error() && word(alive_word).load() != 0;
}

void server::set_alive(bool alive)
{
    if (!error()) word(alive_word).store(alive ? 1 : 0);
}

bool server::check_server_alive()
{
    if (platform::named::object_exists(kernel_name(m_alive_name))) return true;
    set_alive(false);
    return false;
}

void server::flush()
{
    if (error()) return;
    const unsigned w = claim(write_claim);
    unsigned r = claim(read_claim);
    for (;;) {
        const uint64_t v = slot(int(r)).exchange(0);
        if (v == 0) break;
        r = (r + 1) % ring_slots;
        word(count_word).fetch_sub(1);
        m_slot_freed.set();
        // Attached and released at once: the poster's reference goes.
        const uint64_t reference = plain(v);
        if (reference && !is_marker(reference)) {
            message dropped(unsigned(reference >> 32), unsigned(reference));
        }
    }
    unclaim(read_claim, r);
    unclaim(write_claim, w);
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
