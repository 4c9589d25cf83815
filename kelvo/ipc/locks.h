#pragma once
// The two lock classes of the library: a slim reader/writer lock, and one
// whose writer side may be re-entered by its owner.
#include "kelvo/ipc/export.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>

namespace Kelvo::Zuzuzerodured3::implementation {

class KELVO_KC3_API read_write_lock_non_recursive {
public:
    void read_lock() { m_lock.lock_shared(); }
    void read_unlock() { m_lock.unlock_shared(); }
    void write_lock() { m_lock.lock(); }
    void write_unlock() { m_lock.unlock(); }
    bool try_read_lock() { return m_lock.try_lock_shared(); }
    bool try_write_lock() { return m_lock.try_lock(); }

private:
    std::shared_mutex m_lock;
};

// Writers only, recursive for the owning thread.
class KELVO_KC3_API read_write_lock {
public:
    read_write_lock() = default;
    ~read_write_lock() {}
    void write_lock();
    bool try_write_lock();
    void write_unlock();

private:
    std::shared_mutex m_lock;
    std::atomic<uint32_t> m_owner{0};
    uint32_t m_recursion = 0;
};

}  // namespace Kelvo::Zuzuzerodured3::implementation
