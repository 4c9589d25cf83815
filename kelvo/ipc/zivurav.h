#pragma once
// A receiver of one queue. With a client, a thread of its own takes every
// reference and delivers it; after 5 s without a message (with hibernation
// on) the thread ends and the receiver is parked with the process's
// hybernation manager, which starts a new thread when something is posted.
// Without a client no thread runs and the queue is read with pull.
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/receive_thread.h"

#include "platform/named/event.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {
class server;
class hybernation_manager;
}  // namespace implementation

class KELVO_KC3_API zivurav {
public:
    class client {
    public:
        virtual ~client() = default;
        // Owns one message reference: attach to it and release it once.
        virtual void deliver(unsigned block_id, unsigned offset) { (void)block_id, (void)offset; }
    };

    zivurav();
    virtual ~zivurav();
    zivurav(const zivurav&) = delete;
    zivurav& operator=(const zivurav&) = delete;

    // False (and stopped) when the queue cannot be opened.
    bool start(const wchar_t* name, client* c, e_task_kind kind, bool flush, unsigned unused = 16384);
    // Ends the thread through the stop marker; with no thread (pull mode)
    // returns at once. Waits 5 s at most in all: a thread that has not
    // acknowledged by then is left to end by itself, without touching this
    // object again once its current client call returns. Always true.
    bool stop();
    bool pull(unsigned& block_id, unsigned& offset, unsigned timeout_ms);
    void flush_queue();
    unsigned queue_depth() const;
    const wchar_t* name() const;
    void set_hybernation(bool on) { m_hybernation = on; }

    void priority_time_critical() { set_priority(15); }
    void priority_highest() { set_priority(2); }
    void priority_above_normal() { set_priority(1); }
    void priority_normal() { set_priority(0); }
    void priority_below_normal() { set_priority(-1); }
    void priority_lowest() { set_priority(-2); }
    void priority_idle() { set_priority(-15); }

    // Whether a thread runs (not parked, not pulled).
    bool has_thread() const;

private:
    friend class implementation::hybernation_manager;
    void set_priority(int p);
    // What a receive thread shares with its receiver beyond the receiver's
    // life: a stop that gave up on the thread marks it abandoned.
    struct run_state {
        std::mutex lock;
        std::atomic<bool> abandoned{false};
    };

    void start_thread();
    void close_thread();
    void push_thread();
    void give_up_thread();
    void threadproc(std::shared_ptr<run_state> run);
    implementation::server* queue() const { return m_queue; }

    mutable std::mutex m_lock;
    bool m_thread = false;
    std::atomic<int> m_priority{0};
    std::atomic<bool> m_priority_changed{false};
    e_task_kind m_kind = task_general;
    std::shared_ptr<platform::named::event> m_stop_done;
    std::shared_ptr<run_state> m_run;
    implementation::server* m_queue = nullptr;
    client* m_client = nullptr;
    std::atomic<bool> m_hybernation{true};
    platform::named::event m_alive;
};

}  // namespace Kelvo::Zuzuzerodured3
