#pragma once
// A receiver of up to 32 queues on one thread: each pass takes at most one
// reference per queue, so no queue starves the others, and delivers it with
// the queue's name. Queues are added and removed from any thread; the
// changes take effect on the receiver's thread.
#include "kelvo/ipc/export.h"
#include "kelvo/ipc/receive_thread.h"

#include "platform/named/event.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kelvo::Zuzuzerodured3 {

namespace implementation {
class server;
}

class KELVO_KC3_API multi_zivurav {
public:
    static constexpr int max_servers = 32;

    class client {
    public:
        virtual ~client() = default;
        // Owns one message reference; the name is valid during the call.
        virtual void deliver(const wchar_t* queue_name, unsigned block_id, unsigned offset)
        {
            (void)queue_name, (void)block_id, (void)offset;
        }
    };

    multi_zivurav();
    virtual ~multi_zivurav();
    multi_zivurav(const multi_zivurav&) = delete;
    multi_zivurav& operator=(const multi_zivurav&) = delete;

    bool start(const wchar_t* name, e_task_kind kind);
    bool stop();
    bool add_server(const std::wstring& name, client* c, bool flush);
    bool remove_server(const std::wstring& name);
    const wchar_t* name() const { return m_name.c_str(); }

    void priority_time_critical() { set_priority(15); }
    void priority_highest() { set_priority(2); }
    void priority_above_normal() { set_priority(1); }
    void priority_normal() { set_priority(0); }
    void priority_below_normal() { set_priority(-1); }
    void priority_lowest() { set_priority(-2); }
    void priority_idle() { set_priority(-15); }

    // Active queues, for tests; only meaningful while nothing changes them.
    size_t active_count() const;

private:
    struct entry {
        implementation::server* queue;
        client* c;
    };
    struct change {
        std::wstring name;
        client* c;
        bool flush;
        int operation;  // 0 add, 1 remove
    };

    void set_priority(int p);
    void threadproc();
    bool process_server_changes();

    mutable std::mutex m_lock;
    bool m_thread = false;
    std::atomic<int> m_priority{0};
    std::atomic<bool> m_priority_changed{false};
    e_task_kind m_kind = task_general;
    std::atomic<bool> m_stop{false};
    platform::named::event m_wake;
    std::shared_ptr<platform::named::event> m_stop_done;
    std::vector<entry> m_active;
    mutable std::mutex m_active_lock;  // for active_count only
    std::vector<change> m_pending;
    std::mutex m_pending_lock;
    std::wstring m_name;
};

}  // namespace Kelvo::Zuzuzerodured3
