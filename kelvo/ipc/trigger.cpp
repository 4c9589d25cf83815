/*
 * Ties together trigger objects, a per-process list of named events and a 32-bit word in a message
 * header. A trigger gets its event from the registry by id, and that id is stored in the header
 * word; displayed() swaps the word for zero, attaches to the id and sets the event. The list and
 * each trigger object hold counted references of their own, and one shared mutex guards the list.
 */
#include "kelvo/ipc/trigger.h"

#include "kelvo/ipc/message.h"
#include "kelvo/ipc/object_names.h"

#include <mutex>

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {

namespace {

// An unused event stays listed for this many later registrations.
constexpr int32_t keep_for = 32;

}  // namespace

trigger_registry::trigger_registry()
{
    m_counter.open(kernel_name(trigger_counter_name()), 64, platform::named::open_mode::create_or_open);
}

trigger_registry::~trigger_registry()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Gives back only the list's own references; an event that a trigger object still holds lives
    // on.
    for (auto& e : m_entries) e.event->release();
    m_entries.clear();
}

size_t trigger_registry::listed() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_entries.size();
}

trigger_event* trigger_registry::make(uint32_t id)
{
    auto* e = new trigger_event;
    e->id = id;
    if (!e->event.open(kernel_name(trigger_name(id)), false, false)) {
        delete e;
        return nullptr;
    }
    return e;
}

void trigger_registry::append(trigger_event* e)
{
    e->addref();
    m_entries.emplace_back(++m_stamp, e);
    prune();
}

// Needs the exclusive lock: find() then cannot hand out a reference meanwhile, so a count of 1
// means that the list alone holds the event. With keep_for at 32, an unused entry stamped 5 stays
// while m_stamp is at most 36 and goes at 37.
void trigger_registry::prune()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        entry& e = m_entries[i];
        if (e.event->refcount.load() != 1 || m_stamp - e.stamp.load() < keep_for) {
            if (kept != i) m_entries[kept] = std::move(e);
            ++kept;
        } else {
            e.event->release();
        }
    }
    m_entries.erase(m_entries.begin() + ptrdiff_t(kept), m_entries.end());
}

trigger_event* trigger_registry::find(uint32_t id)
{
    // A shared lock is enough for a hit, because the stamp and the count are atomic and m_stamp
    // changes only under the exclusive lock. The caller's reference is taken before that lock
    // ends, so prune() cannot free the event first.
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].event->id == id) {
            m_entries[i].stamp.store(m_stamp);
            m_entries[i].event->addref();
            return m_entries[i].event;
        }
    return nullptr;
}

trigger_event* trigger_registry::create()
{
    if (!m_counter.is_open()) return nullptr;
    const uint32_t id = reinterpret_cast<std::atomic<uint32_t>*>(m_counter.data())->fetch_add(1) + 1;
    trigger_event* e = make(id);
    if (!e) return nullptr;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    append(e);
    return e;
}

trigger_event* trigger_registry::attach(uint32_t id)
{
    if (id == 0) return nullptr;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        if (trigger_event* e = find(id)) return e;
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Another thread may have listed the id between the two locks; without this second look it
    // could be listed twice.
    if (trigger_event* e = find(id)) return e;
    trigger_event* e = make(id);
    if (!e) return nullptr;
    append(e);
    return e;
}

}  // namespace implementation

using implementation::the_trigger_registry;

trigger::trigger()
{
    if (auto* e = the_trigger_registry().create()) setup(e);
}

trigger::trigger(unsigned id)
{
    if (auto* e = the_trigger_registry().attach(id)) setup(e);
}

trigger::trigger(const trigger& other) : m_event(other.m_event)
{
    if (m_event) m_event->addref();
}

trigger& trigger::operator=(const trigger& other)
{
    if (this == &other) return *this;
    // Added before the release, so that an event shared by both sides cannot reach zero in
    // between.
    if (other.m_event) other.m_event->addref();
    if (m_event) m_event->release();
    m_event = other.m_event;
    return *this;
}

trigger::~trigger()
{
    if (m_event) m_event->release();
}

bool trigger::wait(unsigned timeout_ms)
{
    return m_event && m_event->event.wait(timeout_ms);
}

void trigger::realloc()
{
    // On failure the trigger keeps its old event.
    if (auto* e = the_trigger_registry().create()) setup(e);
}

unsigned trigger::release()
{
    const unsigned left = --m_refcount;
    if (left == 0) delete this;
    return left;
}

void trigger::set(bool signalled)
{
    if (!m_event) return;
    if (signalled) m_event->event.set(); else m_event->event.reset();
}

// Takes over the reference that create() or attach() returned, hence no addref here.
bool trigger::setup(implementation::trigger_event* e)
{
    if (m_event) m_event->release();
    m_event = e;
    return true;
}

namespace implementation {

namespace {

uint32_t* trigger_word(uint8_t* header)
{
    return reinterpret_cast<uint32_t*>(header + 20);
}

}  // namespace

void message::set_displayed_trigger(trigger& t)
{
    if (!m_header) return;
    // The reset comes before the id is published: a leftover signal would end the next wait early,
    // and a later reset could wipe out the signal of a quick displayed().
    t.set(false);
    __atomic_exchange_n(trigger_word(m_header), t.trigger_id(), __ATOMIC_ACQ_REL);
}

void message::set_displayed_trigger(const message& other)
{
    set_displayed_trigger(other.trigger_id());
}

void message::set_displayed_trigger(unsigned id)
{
    if (m_header) __atomic_exchange_n(trigger_word(m_header), id, __ATOMIC_ACQ_REL);
}

void message::reset_displayed_trigger()
{
    set_displayed_trigger(0u);
}

bool message::has_displayed_trigger() const
{
    return trigger_id() != 0;
}

unsigned message::trigger_id() const
{
    return m_header ? __atomic_load_n(trigger_word(m_header), __ATOMIC_ACQUIRE) : 0;
}

void message::displayed()
{
    if (!m_header) return;
    // The swap hands a stored id to one caller only; a second displayed() reads 0 and fires
    // nothing.
    const uint32_t id = __atomic_exchange_n(trigger_word(m_header), 0u, __ATOMIC_ACQ_REL);
    if (id == 0) return;
    trigger t(id);
    t.set(true);
}

}  // namespace implementation

}  // namespace Kelvo::Zuzuzerodured3
