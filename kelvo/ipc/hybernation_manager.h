#pragma once
// Parked receivers of this process: one manager thread waits on the
// process's wake event ("TXKC3_prcs__<pid>") and restarts the thread of every
// parked receiver whose queue has something in it; while receivers are
// parked it also looks every second, and puts back a wake word another
// process spoiled. Posters wake the process named in a queue's wake word
// through a cache of wake events of processes that are still there.
#include "platform/named/event.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace Kelvo::Zuzuzerodured3 {
class zivurav;

namespace implementation {

class hybernation_manager {
public:
    hybernation_manager();
    // Stops the thread (5 s at most); receivers still parked are named in the
    // debugger output. No thread is terminated from outside.
    ~hybernation_manager();

    void park(zivurav* receiver);
    // Takes a receiver off the list (a stop of a parked receiver that was not
    // restarted in time); true when it was there.
    bool unpark(zivurav* receiver);
    void wake(unsigned process_id);
    size_t parked() const;

private:
    void run();

    mutable std::mutex m_lock;
    std::vector<zivurav*> m_parked;
    platform::named::event m_own_wake;
    std::thread m_thread;
    bool m_thread_running = false;
    std::atomic<bool> m_stop{false};

    std::shared_mutex m_cache_lock;
    struct cached {
        unsigned process_id;
        std::unique_ptr<platform::named::event> event;
    };
    std::vector<cached> m_cache;
};

}  // namespace implementation
}  // namespace Kelvo::Zuzuzerodured3

namespace Kelvo::Zuzuzerodured3::implementation {
// Wakes the process that parked a queue's receiver; 0 does nothing.
void wake_process_of(unsigned process_id);
}  // namespace Kelvo::Zuzuzerodured3::implementation
