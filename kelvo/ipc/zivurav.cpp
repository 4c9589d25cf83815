#include "kelvo/ipc/zivurav.h"

#include "kelvo/ipc/hybernation_manager.h"
#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace Kelvo::Zuzuzerodured3 {

using namespace implementation;

namespace {

constexpr unsigned idle_wait_ms = 5000;
constexpr unsigned full_ring_wait_ms = 250;
// Everything stop waits for, the stop marker's slot and the thread's
// acknowledgement, together.
constexpr auto stop_bound = std::chrono::milliseconds(5000);

unsigned ms_left(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : unsigned(left.count());
}

}  // namespace

zivurav::zivurav() = default;

zivurav::~zivurav()
{
    stop();
}

bool zivurav::start(const wchar_t* name, client* c, e_task_kind kind, bool flush, unsigned)
{
    stop();
    server* q = get_server(name);
    if (!q) return false;
    m_queue = q;
    m_client = c;
    m_kind = kind;
    q->set_alive(true);
    m_alive.open(kernel_name(q->alive_event_name()), false, true);
    if (flush) q->flush();
    if (!c) return true;
    if (m_hybernation && q->raw_count() <= 0 && !q->has_values()) push_thread(); else start_thread();
    return true;
}

bool zivurav::stop()
{
    server* q = m_queue;
    if (!q) return true;
    if (m_client) {
        auto done = std::make_shared<platform::named::event>();
        done->open_unnamed(true, false);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop_done = done;
        }
        // A parked receiver is woken by the post and acknowledges too.
        const auto until = std::chrono::steady_clock::now() + stop_bound;
        bool posted = q->post(stop_marker);
        while (!posted && ms_left(until) > 0) {
            q->slot_freed_event().wait(std::min(full_ring_wait_ms, ms_left(until)));
            posted = q->post(stop_marker);
        }
        const bool acknowledged = posted && done->wait(ms_left(until));
        if (!acknowledged) give_up_thread();
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop_done.reset();
    }
    q->set_alive(false);
    m_alive.close();
    m_queue = nullptr;
    m_client = nullptr;
    q->release();
    return true;
}

bool zivurav::pull(unsigned& block_id, unsigned& offset, unsigned timeout_ms)
{
    if (has_thread() || !m_queue) return false;
    if (!m_queue->get_message(block_id, offset, timeout_ms)) {
        block_id = offset = 0xFFFFFFFFu;
        return false;
    }
    return block_id != 0xFFFFFFFFu;
}

void zivurav::flush_queue()
{
    if (m_queue) m_queue->flush();
}

unsigned zivurav::queue_depth() const
{
    return m_queue ? m_queue->queue_depth() : 0;
}

const wchar_t* zivurav::name() const
{
    return m_queue ? m_queue->name().c_str() : nullptr;
}

bool zivurav::has_thread() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_thread;
}

void zivurav::set_priority(int p)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_priority = p;
    if (m_thread && m_queue) {
        // The thread takes it up when it next wakes; a spurious wake of a
        // taker costs one empty look at the ring.
        m_priority_changed = true;
        m_queue->posted_event().set();
    }
}

void zivurav::give_up_thread()
{
    // Nothing acknowledged in time: a parked receiver comes off the manager's
    // list; a thread that still runs (a client call that does not return) is
    // told to leave this object alone from its next step on.
    std::shared_ptr<run_state> run;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        run = m_run;
    }
    if (run) {
        std::lock_guard<std::mutex> guard(run->lock);
        run->abandoned = true;
    }
    the_hybernation_manager().unpark(this);
    std::lock_guard<std::mutex> lock(m_lock);
    m_thread = false;
    m_run.reset();
}

void zivurav::start_thread()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue->set_process(0);
    m_priority = priority_for_new_thread(m_priority, m_kind, zivurav_switches());
    m_thread = true;
    if (!m_run) m_run = std::make_shared<run_state>();
    std::thread([this, run = m_run] { threadproc(run); }).detach();
}

void zivurav::close_thread()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_thread = false;
}

void zivurav::push_thread()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue->set_process(unsigned(::getpid()));
        m_thread = false;
    }
    // Parked without this receiver's lock held: the manager takes its own
    // lock and then a receiver's, never the other way round.
    the_hybernation_manager().park(this);
    // The manager looks at the queue at once, in case a post came in between.
    wake_process_of(unsigned(::getpid()));
}

void zivurav::threadproc(std::shared_ptr<run_state> run)
{
    server* q = m_queue;
    client* c = m_client;
    start_up_receive_thread(q->name(), m_priority, registers_pro_audio(m_kind, zivurav_switches()));
    for (;;) {
        if (run->abandoned) return;
        if (m_priority_changed.exchange(false)) apply_priority(m_priority);
        const uint64_t v = q->take();
        if (v == 0) {
            const bool woken = q->wait_posted(idle_wait_ms);
            if (run->abandoned) return;
            if (!woken && m_hybernation) {
                std::lock_guard<std::mutex> guard(run->lock);
                if (!run->abandoned) push_thread();
                return;
            }
            continue;
        }
        if (run->abandoned) return;
        if (uint32_t(v >> 32) != 0xFFFFFFFFu) {
            c->deliver(unsigned(v >> 32), unsigned(v));
        } else if (v == stop_marker) {
            std::shared_ptr<platform::named::event> done;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                done = m_stop_done;
                if (done) m_thread = false;
            }
            // After the signal nothing of this object is touched again.
            if (done) {
                done->set();
                return;
            }
        } else if (v == alive_marker) {
            q->set_alive(true);
        }
    }
}

}  // namespace Kelvo::Zuzuzerodured3
