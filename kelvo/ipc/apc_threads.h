#pragma once
// The listening side of models: a listener registers with a model and is told
// of each published change on a dispatcher thread of its own process, or on a
// small worker pool, or through a named event it waits on.
//
// A dispatcher owns an abstract Unix datagram socket named by the library
// identifier and its thread id; a notifying process sends the entry's context
// value there. The dispatcher acts only on a context that is one of its own
// live slots, compared by value: nothing read from another process is ever
// called or followed. A notification carries no data, so the pool coalesces
// the ones that arrive while one is still waiting to run.
#include "kelvo/ipc/export.h"

#include "platform/named/event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace Kelvo::Zuzuzerodured4::implementation {

class model_view_cross_process;

class KELVO_KC3_API model_callback_apc_interface {
public:
    virtual ~model_callback_apc_interface() = default;
    virtual void model_changed() = 0;
};

// A dispatcher thread and its socket.
class apc_thread {
public:
    using dispatch_function = void (*)(void* owner, uint64_t context);
    apc_thread(dispatch_function f, void* owner);
    // Waits for the thread (100 ms at process exit, else 1000 ms); one that
    // does not end in time is reported and left running.
    ~apc_thread();
    apc_thread(const apc_thread&) = delete;
    apc_thread& operator=(const apc_thread&) = delete;

    uint32_t thread_id() const;
    bool error() const { return thread_id() == 0; }
    // False when the thread was left running (its owner must keep what the
    // thread may still touch).
    bool ended() const { return m_ended; }
    void set_global_exit() { m_global_exit = true; }
    // Stops the thread now (the destructor's wait).
    void stop();

private:
    struct shared;
    std::shared_ptr<shared> m_shared;
    std::thread m_thread;
    bool m_global_exit = false;
    bool m_ended = false;
    bool m_stopped = false;
};

struct callback_slot {
    std::mutex lock;
    model_callback_apc_interface* listener = nullptr;
    std::atomic<int32_t> count{0};  // pool work queued or running
    bool queued = false;            // under the pool's queue lock
};

// What the two dispatcher kinds share: the slots and the registration.
class KELVO_KC3_API apc_listener_list {
public:
    apc_listener_list(const apc_listener_list&) = delete;
    apc_listener_list& operator=(const apc_listener_list&) = delete;

    // False when the model's table is full or there is no dispatcher.
    bool add_callback(model_view_cross_process* model, model_callback_apc_interface* listener);
    void rmv_callback(model_view_cross_process* model, model_callback_apc_interface* listener);
    size_t slot_count() const;
    uint32_t thread_id() const { return m_thread ? m_thread->thread_id() : 0; }

protected:
    explicit apc_listener_list(uint64_t routine);
    virtual ~apc_listener_list();
    virtual void deliver(callback_slot* slot) = 0;
    // Stops the dispatcher; false when it was left running.
    bool stop_dispatcher();

    mutable std::shared_mutex m_list_lock;
    std::vector<callback_slot*> m_slots;
    std::unique_ptr<apc_thread> m_thread;

private:
    static void dispatch(void* self, uint64_t context);
    uint64_t m_routine;
};

// Runs each notification on its own dispatcher thread, one at a time.
class KELVO_KC3_API apc_thread_callback : public apc_listener_list {
public:
    apc_thread_callback();
    ~apc_thread_callback() override;

private:
    static void APCProc(uint64_t context);
    void deliver(callback_slot* slot) override;
};

// Runs notifications on a small worker pool: different listeners in
// parallel, one listener never twice at once.
class KELVO_KC3_API apc_thread_pool : public apc_listener_list {
public:
    static constexpr int workers = 2;
    apc_thread_pool();
    // Waits for each slot's work to finish before freeing it.
    ~apc_thread_pool() override;
    void set_global_exit()
    {
        if (m_thread) m_thread->set_global_exit();
    }

private:
    static void APCProc(uint64_t context);
    void deliver(callback_slot* slot) override;
    void work();

    std::mutex m_queue_lock;
    std::condition_variable m_queue_changed;
    std::deque<callback_slot*> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// The process's pool, created by the first registration or removal.
class KELVO_KC3_API apc_thread_pool_cache {
public:
    static bool add_callback(model_view_cross_process* model, model_callback_apc_interface* listener);
    static void rmv_callback(model_view_cross_process* model, model_callback_apc_interface* listener);
    static void globals_end();
};

// A named auto-reset event registered as an event entry.
class KELVO_KC3_API apc_event {
public:
    apc_event();
    // Out of line, as wait is: the named event's calls are not exported to
    // programs, so no inline code may reach them.
    ~apc_event();
    apc_event(const apc_event&) = delete;
    apc_event& operator=(const apc_event&) = delete;

    bool wait(unsigned ms);
    uint32_t number() const { return m_number; }
    platform::named::event* handle() { return &m_event; }
    bool add_callback(model_view_cross_process* model, model_callback_apc_interface* unused);
    void rmv_callback(model_view_cross_process* model, model_callback_apc_interface* unused);

private:
    platform::named::event m_event;
    uint32_t m_number = 0;
};

}  // namespace Kelvo::Zuzuzerodured4::implementation
