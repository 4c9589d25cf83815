/*
 * Write ownership is tracked by thread id: the owner's nested acquisitions only raise a count, and
 * each needs its own write_unlock before the mutex is let go.
 */
#include "kelvo/ipc/locks.h"

#include "platform/thread/thread_name.h"

namespace Kelvo::Zuzuzerodured3::implementation {

void read_write_lock::write_lock()
{
    const uint32_t self = uint32_t(platform::current_thread_id());
    // Relaxed order suffices, since only the owning thread can find its own id here.
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_recursion;
        return;
    }
    m_lock.lock();
    m_owner.store(self, std::memory_order_relaxed);
}

bool read_write_lock::try_write_lock()
{
    const uint32_t self = uint32_t(platform::current_thread_id());
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_recursion;
        return true;
    }
    if (!m_lock.try_lock()) return false;
    m_owner.store(self, std::memory_order_relaxed);
    return true;
}

void read_write_lock::write_unlock()
{
    if (m_recursion == 0) {
        m_owner.store(0, std::memory_order_relaxed);
        m_lock.unlock();
    } else {
        --m_recursion;
    }
}

}  // namespace Kelvo::Zuzuzerodured3::implementation
