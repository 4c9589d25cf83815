/*
 * Carries change notifications of shared models to listeners in this process. Registration stores
 * a slot's address in the model's table as the context; when a datagram brings that number back,
 * the dispatcher thread looks it up among its list's slots and passes the match to deliver(),
 * which calls the listener directly or queues the slot for the workers. Removal empties a slot for
 * reuse, and slots are freed only in the derived destructors, after the dispatcher has ended.
 * apc_event uses no thread: it registers an event number, and its owner waits on the event.
 */
#include "kelvo/ipc/apc_threads.h"

#include "kelvo/ipc/created_ptr.h"
#include "kelvo/ipc/model_view.h"
#include "kelvo/ipc/object_names.h"

#include "platform/thread/thread_name.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

namespace Kelvo::Zuzuzerodured4::implementation {

using Zuzuzerodured3::implementation::kernel_name;

namespace {

Zuzuzerodured3::implementation::created_ptr<apc_thread_pool> g_pool;
std::atomic<uint32_t> g_event_id{0};

}  // namespace

// Owned jointly by the apc_thread and the running thread, so a detached thread keeps a valid mutex
// and exit descriptor after the apc_thread is gone. Whichever lets go last closes the descriptor.
struct apc_thread::shared {
    std::mutex lock;
    std::condition_variable done_changed;
    bool done = false;
    int exit_fd = -1;
    std::atomic<uint32_t> thread_id{0};
    dispatch_function f = nullptr;
    void* owner = nullptr;
    ~shared()
    {
        if (exit_fd >= 0) ::close(exit_fd);
    }
};

apc_thread::apc_thread(dispatch_function f, void* owner) : m_shared(std::make_shared<shared>())
{
    // Both are written before the thread starts, so it can read them without the lock.
    m_shared->f = f;
    m_shared->owner = owner;
    m_shared->exit_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // With no way to wake a thread for its end, none is started: thread_id stays 0, which error()
    // reports, and stop() finds nothing to join.
    if (m_shared->exit_fd < 0) return;
    std::promise<bool> bound;
    auto ready = bound.get_future();
    m_thread = std::thread([s = m_shared, bound = std::move(bound)]() mutable {
        const uint32_t tid = uint32_t(platform::current_thread_id());
        platform::name_thread(tid, "kc4 apc");
        const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string name = kernel_name(listener_socket_name(tid));
        bool ok = sock >= 0 && !name.empty() && name.size() + 1 <= sizeof a.sun_path;
        if (ok) {
            // The name starts at the second byte, because a leading zero byte marks an abstract
            // socket name. Such names are delimited by length, so bind gets the exact size: a
            // 20-byte name counts as 21 bytes of path.
            std::memcpy(a.sun_path + 1, name.data(), name.size());
            ok = ::bind(sock, reinterpret_cast<sockaddr*>(&a),
                        socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
        }
        // Set only after a successful bind and before the promise is fulfilled. The constructor
        // waits for that promise, so on its return a nonzero id means the socket can already
        // receive.
        if (ok) s->thread_id = tid;
        bound.set_value(ok);
        while (ok) {
            pollfd p[2] = {{sock, POLLIN, 0}, {s->exit_fd, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            // Checked ahead of the socket, so a stop is not delayed by datagrams still waiting.
            if (p[1].revents) break;
            if (!(p[0].revents & POLLIN)) continue;
            uint8_t bytes[16];
            const ssize_t n = ::recv(sock, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n != 8) continue;  // not a notification
            uint64_t context = 0;
            // The least significant byte comes first: 34 12 followed by six zero bytes gives
            // 0x1234.
            for (int k = 0; k < 8; ++k) context |= uint64_t(bytes[k]) << (8 * k);
            s->f(s->owner, context);
        }
        if (sock >= 0) ::close(sock);
        std::lock_guard<std::mutex> guard(s->lock);
        s->done = true;
        s->done_changed.notify_all();
    });
    ready.wait();
}

uint32_t apc_thread::thread_id() const
{
    return m_shared->thread_id.load();
}

void apc_thread::stop()
{
    // The destructor calls this again after an explicit stop; m_ended then keeps the first call's
    // result.
    if (m_stopped) return;
    m_stopped = true;
    if (!m_thread.joinable()) {
        m_ended = true;
        return;
    }
    const uint64_t one = 1;
    if (::write(m_shared->exit_fd, &one, sizeof one) < 0) {
    }
    std::unique_lock<std::mutex> lock(m_shared->lock);
    const auto limit = std::chrono::milliseconds(m_global_exit ? 100 : 1000);
    // The predicate also covers a thread that finished before this wait began.
    m_ended = m_shared->done_changed.wait_for(lock, limit, [&] { return m_shared->done; });
    lock.unlock();
    if (m_ended) {
        m_thread.join();
    } else {
        std::fprintf(stderr, "model listener thread %u did not end in time; left running\n", thread_id());
        m_thread.detach();
    }
}

apc_thread::~apc_thread()
{
    stop();
}

apc_listener_list::apc_listener_list(uint64_t routine) : m_routine(routine)
{
    m_thread = std::make_unique<apc_thread>(&apc_listener_list::dispatch, this);
}

apc_listener_list::~apc_listener_list()
{
    // Slots are freed by the derived destructors once the dispatcher ended.
}

bool apc_listener_list::stop_dispatcher()
{
    if (!m_thread) return true;
    m_thread->stop();
    if (!m_thread->ended()) {
        // The thread may still touch this object: it is left with it.
        (void)m_thread.release();
        return false;
    }
    m_thread.reset();
    return true;
}

// Counts emptied slots as well, since removal leaves them in the list.
size_t apc_listener_list::slot_count() const
{
    std::shared_lock<std::shared_mutex> lock(m_list_lock);
    return m_slots.size();
}

void apc_listener_list::dispatch(void* self, uint64_t context)
{
    auto* list = static_cast<apc_listener_list*>(self);
    callback_slot* found = nullptr;
    {
        // The lock covers just the search. The slot found stays valid afterwards because removal
        // never deletes it, and a context that matches no slot is dropped.
        std::shared_lock<std::shared_mutex> lock(list->m_list_lock);
        for (callback_slot* s : list->m_slots)
            if (uint64_t(reinterpret_cast<uintptr_t>(s)) == context) found = s;
    }
    if (found) list->deliver(found);
}

bool apc_listener_list::add_callback(model_view_cross_process* model, model_callback_apc_interface* listener)
{
    if (!model || !listener || !m_thread || m_thread->error()) return false;
    callback_slot* slot = nullptr;
    {
        // A shared lock is enough to reuse a slot, as the vector does not change; the slot's own
        // lock keeps two registrations from claiming the same one.
        std::shared_lock<std::shared_mutex> lock(m_list_lock);
        for (callback_slot* s : m_slots) {
            std::lock_guard<std::mutex> guard(s->lock);
            if (!s->listener) {
                s->listener = listener;
                slot = s;
                break;
            }
        }
    }
    if (!slot) {
        slot = new callback_slot();
        // Filled in before the slot joins the list, so no other registration can take it for a
        // free one.
        slot->listener = listener;
        std::unique_lock<std::shared_mutex> lock(m_list_lock);
        m_slots.push_back(slot);
    }
    if (model->add_callback(m_thread->thread_id(), m_routine, uint64_t(reinterpret_cast<uintptr_t>(slot))))
        return true;
    // The refused slot stays in the list, empty, for a later registration.
    std::lock_guard<std::mutex> guard(slot->lock);
    slot->listener = nullptr;
    return false;
}

void apc_listener_list::rmv_callback(model_view_cross_process* model, model_callback_apc_interface* listener)
{
    if (!model || !listener) return;
    std::shared_lock<std::shared_mutex> lock(m_list_lock);
    for (callback_slot* s : m_slots) {
        // This lock is held while a callback runs, so removal waits for that run to finish, and
        // afterwards the listener is not called through this slot. A callback must not remove its
        // own listener, since its thread already holds the lock.
        std::lock_guard<std::mutex> guard(s->lock);
        if (s->listener != listener) continue;
        if (m_thread) model->rmv_callback(m_thread->thread_id(), m_routine, uint64_t(reinterpret_cast<uintptr_t>(s)));
        s->listener = nullptr;
        return;
    }
}

// The routine values written into the table; only compared, never called
// from a table.
void apc_thread_callback::APCProc(uint64_t) {}
void apc_thread_pool::APCProc(uint64_t) {}

apc_thread_callback::apc_thread_callback()
    : apc_listener_list(uint64_t(reinterpret_cast<uintptr_t>(&apc_thread_callback::APCProc)))
{
}

apc_thread_callback::~apc_thread_callback()
{
    // A dispatcher left running may still search the slots, so they are kept.
    if (!stop_dispatcher()) return;
    for (callback_slot* s : m_slots) delete s;
}

void apc_thread_callback::deliver(callback_slot* slot)
{
    // The listener is read again under the lock, because it may have been removed since the
    // search.
    std::lock_guard<std::mutex> guard(slot->lock);
    if (slot->listener) slot->listener->model_changed();
}

apc_thread_pool::apc_thread_pool()
    : apc_listener_list(uint64_t(reinterpret_cast<uintptr_t>(&apc_thread_pool::APCProc)))
{
    for (int i = 0; i < workers; ++i) m_workers.emplace_back([this] { work(); });
}

apc_thread_pool::~apc_thread_pool()
{
    // The order matters: the dispatcher stops first, then the workers, still running, bring each
    // count down to zero, and only then are they told to end.
    const bool dispatcher_ended = stop_dispatcher();
    for (callback_slot* s : m_slots)
        while (s->count.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> guard(m_queue_lock);
        m_stopping = true;
    }
    m_queue_changed.notify_all();
    for (auto& t : m_workers) t.join();
    if (!dispatcher_ended) return;
    for (callback_slot* s : m_slots) delete s;
}

void apc_thread_pool::deliver(callback_slot* slot)
{
    {
        std::lock_guard<std::mutex> guard(m_queue_lock);
        // One waiting run per slot serves every notification that came meanwhile.
        if (m_stopping || slot->queued) return;
        // Cleared when a worker takes the slot, before the callback runs. Of three notifications,
        // the first queues a run, a second that comes while it waits is merged, and a third that
        // comes during the run queues another, so the latest change is not missed.
        slot->queued = true;
        slot->count.fetch_add(1);
        m_queue.push_back(slot);
    }
    m_queue_changed.notify_one();
}

void apc_thread_pool::work()
{
    for (;;) {
        callback_slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_queue_lock);
            m_queue_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            // An empty queue here means stopping; work still queued is run before a worker leaves.
            if (m_queue.empty()) return;
            slot = m_queue.front();
            m_queue.pop_front();
            slot->queued = false;
        }
        {
            // If the same slot was queued again during its run, the second worker waits here.
            std::lock_guard<std::mutex> guard(slot->lock);
            if (slot->listener) slot->listener->model_changed();
        }
        // Lowered after the slot's lock is released, so a count of zero means no worker is using
        // the slot.
        slot->count.fetch_sub(1);
    }
}

bool apc_thread_pool_cache::add_callback(model_view_cross_process* model, model_callback_apc_interface* listener)
{
    return g_pool.get()->add_callback(model, listener);
}

void apc_thread_pool_cache::rmv_callback(model_view_cross_process* model, model_callback_apc_interface* listener)
{
    g_pool.get()->rmv_callback(model, listener);
}

void apc_thread_pool_cache::globals_end()
{
    // Set before the pool is destroyed, because stop() reads the flag to choose its time limit.
    if (apc_thread_pool* p = g_pool.peek()) p->set_global_exit();
    g_pool.destroy();
}

apc_event::apc_event()
{
    // Another process may have taken the same number: take the next one.
    for (int tries = 0; tries < 1024; ++tries) {
        // Numbers start at 1, so an m_number of 0 means that no event was obtained, and
        // registration then fails.
        const uint32_t n = ++g_event_id;
        bool existed = false;
        if (!m_event.open(kernel_name(listener_event_name(n)), false, false,
                          platform::named::open_mode::create_or_open, &existed))
            return;
        if (!existed) {
            // Notifiers keep the event open; the mark tells them this one
            // still has its listener.
            m_event.mark_owner();
            m_number = n;
            return;
        }
        m_event.close();
    }
}

apc_event::~apc_event() = default;

bool apc_event::wait(unsigned ms) { return m_event.valid() && m_event.wait(ms); }

bool apc_event::add_callback(model_view_cross_process* model, model_callback_apc_interface*)
{
    // Thread id and routine are zero for an event, and its number takes the place of the slot
    // address.
    return model && m_number != 0 && model->add_callback(0, 0, m_number);
}

void apc_event::rmv_callback(model_view_cross_process* model, model_callback_apc_interface*)
{
    if (model && m_number != 0) model->rmv_callback(0, 0, m_number);
}

}  // namespace Kelvo::Zuzuzerodured4::implementation
