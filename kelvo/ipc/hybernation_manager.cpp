#include "kelvo/ipc/hybernation_manager.h"

#include "kelvo/ipc/object_names.h"
#include "kelvo/ipc/registries.h"
#include "kelvo/ipc/server.h"
#include "kelvo/ipc/zivurav.h"

#include "platform/debug/debugger_output.h"

#include <unistd.h>

#include <chrono>

namespace Kelvo::Zuzuzerodured3::implementation {

namespace {

constexpr unsigned idle_wait_ms = 2000;
// While receivers are parked the manager also looks at their queues on its
// own this often: a queue whose wake word or count another process spoiled
// sends no wake, or one that says nothing is queued.
constexpr unsigned parked_look_ms = 1000;
constexpr auto shutdown_wait = std::chrono::seconds(5);

}  // namespace

hybernation_manager::hybernation_manager()
{
    m_own_wake.open(kernel_name(process_wake_name(unsigned(::getpid()))), false, false);
    // Wakers keep this event open in their caches; the mark tells them
    // whether this process is still there.
    m_own_wake.mark_owner();
}

hybernation_manager::~hybernation_manager()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_thread_running) {
        m_stop = true;
        m_own_wake.set();
        const auto until = std::chrono::steady_clock::now() + shutdown_wait;
        while (m_thread_running && std::chrono::steady_clock::now() < until) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lock.lock();
        }
        if (m_thread_running) {
            for (zivurav* r : m_parked) {
                const std::string line =
                    "KC3 receiver not destroyed : " + kernel_name(r->queue() ? r->queue()->name() : L"") + "\n";
                platform::debugger_output(line.c_str());
            }
            // Never terminated from outside: it is left to end with the process.
            m_thread.detach();
        }
    }
    lock.unlock();
    if (m_thread.joinable()) m_thread.join();
}

void hybernation_manager::park(zivurav* receiver)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_parked.push_back(receiver);
    if (m_parked.size() == 1 && !m_thread_running) {
        // The previous thread has ended or is about to: it cleared the flag last.
        if (m_thread.joinable()) m_thread.join();
        m_thread_running = true;
        m_stop = false;
        m_thread = std::thread([this] { run(); });
    }
}

bool hybernation_manager::unpark(zivurav* receiver)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < m_parked.size(); ++i)
        if (m_parked[i] == receiver) {
            m_parked[i] = m_parked.back();
            m_parked.pop_back();
            return true;
        }
    return false;
}

size_t hybernation_manager::parked() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_parked.size();
}

void hybernation_manager::run()
{
    bool timed = false;
    const unsigned self = unsigned(::getpid());
    for (;;) {
        const bool signalled = m_own_wake.wait(timed ? idle_wait_ms : parked_look_ms);
        const bool stop = m_stop;
        std::lock_guard<std::mutex> lock(m_lock);
        for (size_t i = 0; i < m_parked.size();) {
            zivurav* r = m_parked[i];
            server* q = r->queue();
            if (q && (q->raw_count() > 0 || q->has_values())) {
                r->start_thread();
                m_parked[i] = m_parked.back();
                m_parked.pop_back();
            } else {
                if (q && q->wake_process() != self) q->set_process(self);
                ++i;
            }
        }
        if (stop || (m_parked.empty() && timed && !signalled)) {
            m_thread_running = false;
            return;
        }
        timed = m_parked.empty();
    }
}

void hybernation_manager::wake(unsigned process_id)
{
    if (process_id == 0) return;
    {
        std::shared_lock<std::shared_mutex> lock(m_cache_lock);
        for (const auto& c : m_cache)
            if (c.process_id == process_id && c.event->owner_present()) {
                c.event->set();
                return;
            }
    }
    std::unique_lock<std::shared_mutex> lock(m_cache_lock);
    for (size_t i = 0; i < m_cache.size(); ++i) {
        if (m_cache[i].process_id != process_id) continue;
        if (m_cache[i].event->owner_present()) {
            m_cache[i].event->set();
            return;
        }
        // Its process is gone: the cache lets go of the event.
        m_cache[i] = std::move(m_cache.back());
        m_cache.pop_back();
        break;
    }
    // Only a process that parked a receiver has its wake event: a wake word
    // naming any other process (a spoiled queue block) wakes nobody and
    // creates nothing.
    auto e = std::make_unique<platform::named::event>();
    if (!e->open(kernel_name(process_wake_name(process_id)), false, false, platform::named::open_mode::must_exist) ||
        !e->owner_present())
        return;
    e->set();
    m_cache.push_back({process_id, std::move(e)});
}

void wake_process_of(unsigned process_id)
{
    if (process_id) the_hybernation_manager().wake(process_id);
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
