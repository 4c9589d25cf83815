#pragma once
// Triggers: named auto-reset events that any process reaches through a
// 32-bit id drawn from a machine-wide counter. A sender stores a trigger's id
// in a message; whoever shows the message calls displayed(), and the
// sender's wait returns. Within a process, events are shared through the
// trigger registry, which keeps an unused event for 32 further registrations.
#include "kelvo/ipc/export.h"

#include "platform/named/event.h"
#include "platform/named/named_mapping.h"

#include <atomic>
#include <shared_mutex>
#include <vector>

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {

class message;

struct trigger_event {
    platform::named::event event;
    std::atomic<int> refcount{1};
    uint32_t id = 0;
    void addref() { ++refcount; }
    void release()
    {
        if (--refcount == 0) delete this;
    }
};

class trigger_registry {
public:
    trigger_registry();
    ~trigger_registry();
    // A fresh id's event, with a reference for the caller; null on failure.
    trigger_event* create();
    // The event of an id, listed or newly opened; null on failure.
    trigger_event* attach(uint32_t id);
    size_t listed() const;

private:
    trigger_event* make(uint32_t id);
    void append(trigger_event* e);
    void prune();
    trigger_event* find(uint32_t id);

    mutable std::shared_mutex m_lock;
    int32_t m_stamp = -1;
    struct entry {
        std::atomic<int32_t> stamp;
        trigger_event* event;
        entry(int32_t s, trigger_event* e) : stamp(s), event(e) {}
        entry(entry&& o) noexcept : stamp(o.stamp.load()), event(o.event) {}
        entry& operator=(entry&& o) noexcept
        {
            stamp = o.stamp.load();
            event = o.event;
            return *this;
        }
    };
    std::vector<entry> m_entries;
    // The machine-wide id counter, held while the process runs.
    platform::named::mapping m_counter;
};

trigger_registry& the_trigger_registry();

}  // namespace implementation

class KELVO_KC3_API trigger {
public:
    trigger();
    explicit trigger(unsigned id);
    trigger(const trigger& other);
    trigger& operator=(const trigger& other);
    ~trigger();

    platform::named::event* get_handle() const { return m_event ? &m_event->event : nullptr; }
    bool wait(unsigned timeout_ms);
    unsigned trigger_id() const { return m_event ? m_event->id : 0; }
    void realloc();

    unsigned addref() { return ++m_refcount; }
    unsigned release();
    unsigned refcount() const { return m_refcount; }

private:
    friend class implementation::message;
    void set(bool signalled);
    bool setup(implementation::trigger_event* e);

    implementation::trigger_event* m_event = nullptr;
    unsigned m_refcount = 1;
};

}  // namespace Kelvo::Zuzuzerodured3
