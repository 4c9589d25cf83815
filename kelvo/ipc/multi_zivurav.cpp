/*
 * Serves several named queues from one detached thread and hands each reference to the client
 * registered with its queue. Callers on other threads only record additions and removals and
 * signal m_wake; the thread applies them at the start of its next pass, takes from each queue,
 * then sleeps only if all were empty. m_lock guards the thread and stop state, m_pending_lock the
 * recorded changes. stop() waits for the thread to acknowledge before it lets go of the active
 * queues.
 */
#include "kelvo/ipc/multi_zivurav.h"

#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"

#include <thread>

namespace Kelvo::Zuzuzerodured3 {

using namespace implementation;

namespace {

constexpr unsigned idle_wait_ms = 5000;
// A pass looks at every queue at least this often: values put into a ring
// without the posted event (a poster that died between the two, a
// scribbler) are taken all the same.
constexpr unsigned look_ms = 1000;
constexpr unsigned stop_first_wait_ms = 5000;
constexpr unsigned stop_second_wait_ms = 30000;

}  // namespace

multi_zivurav::multi_zivurav()
{
    m_wake.open_unnamed(false, false);
}

multi_zivurav::~multi_zivurav()
{
    // The thread goes first, since it uses the members. Pending changes hold no queue reference
    // yet, so clearing them is enough.
    stop();
    std::lock_guard<std::mutex> lock(m_pending_lock);
    m_pending.clear();
}

bool multi_zivurav::start(const wchar_t* name, e_task_kind kind)
{
    // Must come before m_lock is taken, because stop() locks it too. Changes already pending
    // survive it, so servers added before start are picked up by the first pass.
    stop();
    m_name = name ? name : L"";
    m_kind = kind;
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = false;
    // The result is stored back: a time-critical 15 chosen here also remains the stored priority
    // for later starts.
    m_priority = priority_for_new_thread(m_priority, m_kind, multi_zivurav_switches());
    m_thread = true;
    std::thread([this] { threadproc(); }).detach();
    return true;
}

bool multi_zivurav::stop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_thread) {
        // Shared with the thread, which sets it through its own copy, so the event stays valid
        // even if the waits below run out after 35 seconds in total.
        auto done = std::make_shared<platform::named::event>();
        done->open_unnamed(true, false);
        m_stop_done = done;
        m_stop = true;
        m_wake.set();
        // The thread needs m_lock to fetch m_stop_done and clear m_thread, so waiting with it held
        // would block the acknowledgement.
        lock.unlock();
        if (!done->wait(stop_first_wait_ms)) done->wait(stop_second_wait_ms);
        lock.lock();
        m_stop_done.reset();
    }
    lock.unlock();
    std::lock_guard<std::mutex> active(m_active_lock);
    // Each entry owns the reference get_server gave it; this returns those that no removal has
    // returned.
    for (entry& e : m_active) {
        e.queue->set_alive(false);
        e.queue->release();
    }
    m_active.clear();
    return true;
}

bool multi_zivurav::add_server(const std::wstring& name, client* c, bool flush)
{
    if (!c) return false;
    {
        std::lock_guard<std::mutex> lock(m_pending_lock);
        m_pending.push_back({name, c, flush, 0});
    }
    m_wake.set();
    return true;
}

bool multi_zivurav::remove_server(const std::wstring& name)
{
    {
        std::lock_guard<std::mutex> lock(m_pending_lock);
        m_pending.push_back({name, nullptr, false, 1});
    }
    m_wake.set();
    return true;
}

size_t multi_zivurav::active_count() const
{
    std::lock_guard<std::mutex> lock(m_active_lock);
    return m_active.size();
}

void multi_zivurav::set_priority(int p)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_priority = p;
    // A priority is applied to the calling thread, so the receiver has to do it itself. Without a
    // thread, the stored value waits for start().
    if (m_thread) {
        m_priority_changed = true;
        m_wake.set();
    }
}

bool multi_zivurav::process_server_changes()
{
    std::vector<change> changes;
    {
        std::lock_guard<std::mutex> lock(m_pending_lock);
        // Swapping keeps the lock short: add_server and remove_server don't wait while queues are
        // opened or flushed below. Changes are applied in the order they were made.
        changes.swap(m_pending);
    }
    std::lock_guard<std::mutex> active(m_active_lock);
    for (const change& ch : changes) {
        size_t at = 0;
        while (at < m_active.size() && m_active[at].queue->name() != ch.name) ++at;
        if (ch.operation == 1) {
            if (at == m_active.size()) continue;
            m_active[at].queue->set_alive(false);
            m_active[at].queue->release();
            // The last entry fills the gap, so the order of the active queues isn't kept.
            m_active[at] = m_active.back();
            m_active.pop_back();
            continue;
        }
        // An addition beyond 32 queues, or for a name already active, is dropped; the existing
        // entry keeps its client and isn't flushed.
        if (m_active.size() >= size_t(max_servers) || at < m_active.size()) continue;
        server* q = get_server(ch.name.c_str());
        if (!q) continue;
        m_active.push_back({q, ch.c});
        q->set_alive(true);
        if (ch.flush) q->flush();
    }
    return !changes.empty();
}

void multi_zivurav::threadproc()
{
    start_up_receive_thread(m_name, m_priority, registers_pro_audio(m_kind, multi_zivurav_switches()));
    platform::named::event* waits[platform::named::wait_any_limit];
    for (;;) {
        // The flag is cleared before the priority is read, so a change arriving in between is
        // applied again on the next pass rather than lost.
        if (m_priority_changed.exchange(false)) apply_priority(m_priority);
        process_server_changes();
        size_t n = 0;
        bool any = false;
        std::shared_ptr<platform::named::event> done;
        for (const entry& e : m_active) {
            // Zero means empty. Otherwise the high half is the block id and the low half the
            // offset: 0x0000000500000040 is block 5, offset 64. A high half of 0xFFFFFFFF is kept
            // for the markers.
            const uint64_t v = e.queue->take();
            if (v == 0) {
                waits[n++] = &e.queue->posted_event();
                continue;
            }
            any = true;
            if (uint32_t(v >> 32) != 0xFFFFFFFFu) {
                e.c->deliver(e.queue->name().c_str(), unsigned(v >> 32), unsigned(v));
            } else if (v == stop_marker) {
                // A stop marker ends the thread only while a stop() is waiting; otherwise it is
                // taken and ignored.
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_stop_done) done = m_stop_done;
            } else if (v == alive_marker) {
                e.queue->set_alive(true);
            }
        }
        if (!done && m_stop) {
            std::lock_guard<std::mutex> lock(m_lock);
            done = m_stop_done;
        }
        if (done) {
            {
                // m_thread is cleared before done is set: once stop() wakes, the object may be
                // destroyed, so no member is touched after that.
                std::lock_guard<std::mutex> lock(m_lock);
                m_thread = false;
            }
            done->set();
            return;
        }
        if (m_active.empty()) {
            m_wake.wait(idle_wait_ms);
        } else if (!any) {
            // Reached only when every queue was empty, so waits holds all their events and m_wake
            // comes last. Which one fired doesn't matter, as the next pass looks at everything.
            waits[n++] = &m_wake;
            platform::named::wait_any(waits, n, look_ms);
        }
    }
}

}  // namespace Kelvo::Zuzuzerodured3
