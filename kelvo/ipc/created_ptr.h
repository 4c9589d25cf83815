#pragma once
// A process-wide object created on first use: the pointer is read without a
// lock, and written only under the lock, which creation tests it again under.
#include <atomic>
#include <mutex>
#include <utility>

namespace Kelvo::Zuzuzerodured3::implementation {

template <class T>
class created_ptr {
public:
    template <class... Args>
    T* get(Args&&... args)
    {
        if (T* p = m_ptr.load(std::memory_order_acquire)) return p;
        std::lock_guard<std::mutex> lock(m_lock);
        T* p = m_ptr.load(std::memory_order_relaxed);
        if (!p) {
            p = new T(std::forward<Args>(args)...);
            m_ptr.store(p, std::memory_order_release);
        }
        return p;
    }
    T* peek() const { return m_ptr.load(std::memory_order_acquire); }
    // Takes the pointer out and destroys the object under the lock.
    void destroy()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        delete m_ptr.exchange(nullptr, std::memory_order_acq_rel);
    }
    // Puts a new object in place of the previous one, which is destroyed.
    void replace(T* p)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        delete m_ptr.exchange(p, std::memory_order_acq_rel);
    }

private:
    std::mutex m_lock;
    std::atomic<T*> m_ptr{nullptr};
};

}  // namespace Kelvo::Zuzuzerodured3::implementation
