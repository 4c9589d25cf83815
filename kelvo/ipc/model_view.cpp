/*
 * Keeps one named state per model in a shared section and tells the listeners registered there
 * when it changes. A publisher counts the new state, swaps its 64-bit reference and the time stamp
 * under the model lock, then replaces the process's cached copy, notifies, and only then drops the
 * count on the state it replaced. Readers take the reference under the same lock and reuse their
 * own or the cached object before attaching a new one. Listeners sit in a table under a second
 * lock; a failed delivery leads to a pass that drops the entries no longer reachable.
 */
#include "kelvo/ipc/model_view.h"

#include "kelvo/ipc/created_ptr.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/state_block.h"

#include "platform/named/event.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kelvo::Zuzuzerodured4::implementation {

using Zuzuzerodured3::implementation::kernel_name;
using Zuzuzerodured3::implementation::library_identifier;

namespace {

Zuzuzerodured3::implementation::created_ptr<model_view_cross_process_cache> g_cache;

std::wstring hex(uint32_t v)
{
    // Eight hex digits and the terminator are the most a 32-bit value needs, so the text always
    // fits; 8000 gives "1F40", upper case and unpadded.
    wchar_t text[16];
    std::swprintf(text, 16, L"%X", v);
    return text;
}

// The abstract socket address of a dispatcher; length 0 when it does not fit.
socklen_t socket_address(uint32_t thread_id, sockaddr_un& a)
{
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    const std::string name = kernel_name(listener_socket_name(thread_id));
    // The one extra byte is the leading zero that marks an abstract address; the name needs no
    // terminator.
    if (name.empty() || name.size() + 1 > sizeof a.sun_path) return 0;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    // The length ends with the name's last byte: in an abstract address every counted byte belongs
    // to the name, so counting the zero padding would address a different socket.
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

}  // namespace

std::wstring model_section_name(const std::wstring& model)
{
    return library_identifier() + L"tvx_kc4_mv_" + model;
}

std::wstring listener_socket_name(uint32_t thread_id)
{
    return library_identifier() + L"tvx_kc4_apc_" + hex(thread_id);
}

std::wstring listener_event_name(uint32_t number)
{
    return library_identifier() + L"tvx_kc4_event_" + hex(number);
}

// What the last notify() found in the table slot of the same index. The handle serves only as long
// as the slot still holds the entry in seen.
struct model_view_cross_process::cached_handle {
    callback_entry seen{};
    bool open = false;
    platform::named::event event;
};

// Every failure leaves m_header null, which is what error() reports and what the other methods
// test before touching the section.
model_view_cross_process::model_view_cross_process(const std::wstring& name)
    : m_section_name(model_section_name(name)), m_model_name(name)
{
    if (!m_section.setup(m_section_name.c_str(), model_section_bytes, false, false)) return;
    m_header = m_section.ptr();
    m_holds = hold_table(reinterpret_cast<hold_record*>(m_header + hold_table_offset), header_word(4),
                         header_word(24));
    // A process takes part only with a hold record of its own: unrecorded
    // holds could not be told from scribbles.
    if (!m_holds.mine()) {
        m_header = nullptr;
        return;
    }
    const std::wstring id = library_identifier();
    if (!m_table_lock.setup(&m_holds, 1, id + L"tvx_kc4_apc_lock_" + name) ||
        !m_model_lock.setup(&m_holds, 0, id + L"tvx_kc4_mv_lock_" + name)) {
        m_holds.leave();
        m_header = nullptr;
        return;
    }
    // Non-blocking, because notify() sends while it holds the table lock and must not wait for a
    // slow listener. A failure here is not an error of the model: m_socket stays negative and only
    // socket deliveries fail.
    m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Counted last, so an object that failed to set up never enters the instance count; the
    // destructor likewise takes off one only when m_header is set.
    header_word(0)->fetch_add(1);
}

model_view_cross_process::~model_view_cross_process()
{
    if (m_header) {
        // fetch_sub gives the value before the subtraction, so 1 means this was the last instance,
        // and the section's reference is taken out and released with it.
        if (header_word(0)->fetch_sub(1) == 1) {
            m_model_lock.write_lock();
            const uint64_t d = state_reference().exchange(0);
            m_model_lock.write_unlock();
            release_state_reference(d);
        }
        m_holds.leave();
    }
    if (m_cached) m_cached->release();
    if (m_socket >= 0) ::close(m_socket);
}

int32_t model_view_cross_process::release() const
{
    const int32_t left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

int32_t model_view_cross_process::time_stamp() const
{
    return m_header ? header_word(8)->load(std::memory_order_acquire) : 0;
}

unsigned model_view_cross_process::entry_count() const
{
    return m_header ? unsigned(header_word(28)->load()) : 0;
}

unsigned model_view_cross_process::bounded_count() const
{
    // Any process can write this word, so it is clamped before it indexes the table: -5 becomes 0
    // and 1000 becomes 256.
    const int32_t n = header_word(28)->load(std::memory_order_acquire);
    return n < 0 ? 0 : std::min(unsigned(n), max_callback_entries);
}

// Compare and swap on the reference: with null for expected it succeeds only while the section
// holds 0, meaning no state. On a mismatch both counts taken for new_state are given back and
// nobody is notified.
bool model_view_cross_process::changed(const state_data* new_state, const state_data* expected)
{
    if (!m_header) return false;
    const uint64_t a = new_state ? new_state->addr_64() : 0;
    if (new_state) {
        // Both counts are taken before the reference becomes visible, since another process may
        // attach to it or replace it at once. The base count belongs to the section, the other to
        // m_cached, which publish() sets.
        new_state->base_addref();
        new_state->addref();
    }
    const uint64_t c = expected ? expected->addr_64() : 0;
    m_model_lock.write_lock();
    const uint64_t d = state_reference().load();
    if (c != d) {
        m_model_lock.write_unlock();
        if (new_state) {
            new_state->base_release();
            new_state->release();
        }
        return false;
    }
    state_reference().store(a);
    const int32_t t = int32_t(uint32_t(header_word(8)->fetch_add(1)) + 1u);  // wraps, as the word does
    m_model_lock.write_unlock();
    if (new_state) new_state->set_time_stamp(t);
    publish(new_state, d);
    return true;
}

void model_view_cross_process::changed(const state_data* new_state)
{
    if (!m_header) return;
    const uint64_t a = new_state ? new_state->addr_64() : 0;
    if (new_state) {
        new_state->base_addref();
        new_state->addref();
    }
    m_model_lock.write_lock();
    const uint64_t d = state_reference().exchange(a);
    const int32_t t = int32_t(uint32_t(header_word(8)->fetch_add(1)) + 1u);  // wraps, as the word does
    m_model_lock.write_unlock();
    if (new_state) new_state->set_time_stamp(t);
    publish(new_state, d);
}

// Runs after the model lock is released; d is the reference that was replaced. The cached object
// can drop the section's count only if it is that very state; when another process published in
// between, the count is dropped through the reference itself.
void model_view_cross_process::publish(const state_data* new_state, uint64_t d)
{
    const state_data* old = nullptr;
    {
        std::unique_lock<std::shared_mutex> lock(m_cache_lock);
        old = m_cached;
        m_cached = new_state;
    }
    notify();
    // The section's count on the state it named goes.
    if (old && old->addr_64() == d && !old->error())
        old->base_release_and_free();
    else
        release_state_reference(d);
    // The cache's own count goes last, as old is still used above.
    if (old) old->release();
}

// Tries the caller's object, then the cached one under the shared lock, then attaches under the
// exclusive lock. Whatever is returned carries a count the caller must release.
const state_data* model_view_cross_process::sync(const state_data* have)
{
    if (!m_header) return nullptr;
    // Held until the state is counted: a publisher swaps the reference under the write lock and
    // drops the old count only afterwards, so the state named by c cannot lose the section's count
    // meanwhile.
    m_model_lock.read_lock();
    const uint64_t c = state_reference().load();
    const state_data* result = nullptr;
    if (have && have->addr_64() == c && c != 0) {
        have->addref();
        result = have;
    } else {
        {
            std::shared_lock<std::shared_mutex> lock(m_cache_lock);
            if (m_cached && m_cached->addr_64() == c && c != 0) {
                m_cached->addref();
                result = m_cached;
            }
        }
        if (!result) {
            std::unique_lock<std::shared_mutex> lock(m_cache_lock);
            // Checked again because another thread may have attached the same state between the
            // two locks.
            if (m_cached && m_cached->addr_64() == c && c != 0) {
                m_cached->addref();
                result = m_cached;
            } else {
                // A stale state is let go even when the model has none now, so the cache does not
                // keep it alive.
                if (m_cached) m_cached->release();
                m_cached = nullptr;
                if (c != 0) {
                    // A reference that does not check out gives an empty state.
                    state_data* s = state_data::attach(c);
                    s->set_time_stamp(header_word(8)->load());
                    s->base_addref();
                    m_cached = s;
                    s->addref();
                    result = s;
                }
            }
        }
    }
    m_model_lock.read_unlock();
    return result;
}

bool model_view_cross_process::sync_needed(const state_data* have)
{
    if (!m_header) return false;
    m_model_lock.read_lock();
    const uint64_t c = state_reference().load();
    m_model_lock.read_unlock();
    return c != (have ? have->addr_64() : 0);
}

bool model_view_cross_process::add_callback(uint32_t thread_id, uint64_t routine, uint64_t context)
{
    if (!m_header) return false;
    m_table_lock.write_lock();
    unsigned n = bounded_count();
    // A full table may hold listeners that are gone and were never notified
    // since: they make room first.
    if (n >= max_callback_entries) n = prune_locked();
    const bool room = n < max_callback_entries;
    if (room) {
        // The entry is written before the count that covers it. If a full table of 256 is pruned
        // to 250, the new entry lands in slot 250 and the count becomes 251.
        entries()[n] = callback_entry{thread_id, 0, routine, context};
        header_word(28)->store(int32_t(n + 1), std::memory_order_release);
    }
    m_table_lock.write_unlock();
    return room;
}

void model_view_cross_process::rmv_callback(uint32_t thread_id, uint64_t routine, uint64_t context)
{
    if (!m_header) return;
    const callback_entry wanted{thread_id, 0, routine, context};
    m_table_lock.write_lock();
    const unsigned n = bounded_count();
    for (unsigned i = 0; i < n; ++i) {
        if (entries()[i] == wanted) {
            // The last entry fills the gap, so order is not kept: removing entry 1 of 4 moves
            // entry 3 there. Only one match goes, so a listener registered twice must be removed
            // twice.
            entries()[i] = entries()[n - 1];
            header_word(28)->store(int32_t(n - 1), std::memory_order_release);
            break;
        }
    }
    m_table_lock.write_unlock();
}

void model_view_cross_process::notify()
{
    bool failed = false;
    {
        // Guards m_handles, which all notifying threads of this process share.
        std::lock_guard<std::mutex> guard(m_notification_lock);
        m_table_lock.read_lock();
        const unsigned n = bounded_count();
        if (m_handles.size() > n) m_handles.resize(n);
        while (m_handles.size() < n) m_handles.push_back(std::make_unique<cached_handle>());
        for (unsigned i = 0; i < n; ++i) {
            // A copy, so that the checks and the delivery see the same values even if the section
            // is written meanwhile.
            const callback_entry e = entries()[i];
            cached_handle& h = *m_handles[i];
            // Slots change hands when entries are removed or pruned, so a handle opened for
            // another listener is closed and replaced.
            if (!h.open || !(h.seen == e)) {
                h.event.close();
                h.open = false;
                // A thread id selects a socket listener, which is sent the context; with thread id
                // 0 the context is the number of a named event.
                if (e.thread_id != 0) {
                    h.open = true;  // a socket needs nothing opened beforehand
                } else if (e.context != 0) {
                    h.open = h.event.open(kernel_name(listener_event_name(uint32_t(e.context))), false, false,
                                          platform::named::open_mode::must_exist);
                }
                if (h.open) h.seen = e;
            }
            bool delivered = false;
            if (h.open && e.thread_id != 0) {
                sockaddr_un a;
                const socklen_t len = socket_address(e.thread_id, a);
                uint8_t bytes[8];
                // Lowest byte first: a context of 0x0102 is sent as 02 01 and six zero bytes.
                for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(e.context >> (8 * k));
                // A full queue means a slow listener, not a gone one; the
                // check that follows keeps it.
                delivered = len != 0 && m_socket >= 0 &&
                            ::sendto(m_socket, bytes, sizeof bytes, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
                                     len) == ssize_t(sizeof bytes);
            } else if (h.open && h.event.owner_present()) {
                // The handle kept here keeps the event's object in being, so
                // only its owner's mark says whether a listener still waits.
                h.event.set();
                delivered = true;
            }
            if (!delivered) {
                h.event.close();
                h.open = false;
                failed = true;
            }
        }
        m_table_lock.read_unlock();
    }
    // Pruning needs the table's write lock, so it waits until the read lock has been given back.
    if (failed) apc_validate();
}

unsigned model_view_cross_process::prune_locked()
{
    auto reachable = [](const callback_entry& e) {
        if (e.thread_id != 0) {
            sockaddr_un a;
            const socklen_t len = socket_address(e.thread_id, a);
            if (len == 0) return false;
            const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (s < 0) return true;  // nothing learnt: keep it
            // Connecting a datagram socket sends nothing; it only shows whether a socket is bound
            // to that address.
            const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), len) == 0;
            ::close(s);
            return ok;
        }
        if (e.context == 0) return false;
        return platform::named::object_owned(kernel_name(listener_event_name(uint32_t(e.context))));
    };
    const unsigned n = bounded_count();
    unsigned kept = 0;
    for (unsigned i = 0; i < n; ++i) {
        const callback_entry e = entries()[i];
        // kept never passes i, so no unread entry is overwritten: with entries 1 and 3 of 5 gone,
        // 0, 2 and 4 move to 0, 1 and 2.
        if (reachable(e)) entries()[kept++] = e;
    }
    header_word(28)->store(int32_t(kept), std::memory_order_release);
    return kept;
}

void model_view_cross_process::apc_validate()
{
    m_table_lock.write_lock();
    prune_locked();
    m_table_lock.write_unlock();
}

model_view_cross_process_cache& model_view_cross_process_cache::get_cache()
{
    return *g_cache.get();
}

void model_view_cross_process_cache::globals_end()
{
    g_cache.destroy();
}

model_view_cross_process_cache::~model_view_cross_process_cache()
{
    // Only the cache's count goes; a model that a caller still holds lives on until its release.
    for (auto* m : m_models) m->release();
}

model_view_cross_process* model_view_cross_process_cache::get_server(const std::wstring& name)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        for (auto it = m_models.rbegin(); it != m_models.rend(); ++it)
            if (**it == name) {
                (*it)->addref();
                return *it;
            }
    }
    // Built outside the lock, so two threads may both make the name. The search is repeated under
    // the exclusive lock and the later object is released; the instance count of the one kept
    // stops that destructor from clearing the state.
    auto* made = new model_view_cross_process(name);
    if (made->error()) {
        made->release();
        return nullptr;
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    for (auto* m : m_models)
        if (*m == name) {
            made->release();
            m->addref();
            return m;
        }
    m_models.push_back(made);
    // The count from construction stays with the cache; this one is the caller's.
    made->addref();
    return made;
}

}  // namespace Kelvo::Zuzuzerodured4::implementation
