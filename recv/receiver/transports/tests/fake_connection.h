/*
 * Plays the client side of a connection so that tests can drive a message writer and then see what
 * it did. A buffer leaves the pools through allocate_received_buffer and ends either in the queue,
 * which keeps it, or in return_buffer, which hands it straight back. One mutex guards the lists
 * and counters, and the getters return copies made under it. The wait functions sleep until a
 * count is reached, so a test can follow work done on other threads.
 */
#pragma once
// A connection as the adapters see it: real received-buffer pools and a
// queue that keeps what arrives until the test gives it back.
#include "recv/receiver/transports/received_buffer_pools.h"
#include "recv/receiver/transports/received_buffer_queue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace receiver_transports_test {

using namespace Zurudezave::ZAV::Zivurav;

class fake_connection final : public received_buffer_queue {
public:
    explicit fake_connection(received_buffer_limits limits = {}) : pools(limits) {}
    // Queued buffers go back here because the destructor body runs while pools still exists.
    ~fake_connection() { release_all(); }

    bool allocate_received_buffer(received_buffer& record, e_source_type source_type, std::uint32_t length) override
    {
        record.source_type = source_type;
        const bool ok = pools.allocate(record, length);
        std::lock_guard g(m_);
        // Refused requests count too, so wait_for_allocations can succeed without a buffer having
        // been handed out.
        ++allocations_;
        cv_.notify_all();
        return ok;
    }
    void queue_received_buffer(received_buffer& record, std::uint32_t wait_ms) override
    {
        {
            std::lock_guard g(m_);
            queued_.push_back(record);
            waits_.push_back(wait_ms);
        }
        // The copy in the list now stands for the block, so the caller's record is reset and
        // cannot give it back a second time.
        record.init();
        cv_.notify_all();
    }
    void return_buffer(received_buffer& record) override
    {
        // The buffer is back in the pools before it is counted, so a test woken by
        // wait_for_returned finds it there.
        pools.give_back(record);
        std::lock_guard g(m_);
        ++returned_;
        cv_.notify_all();
    }
    const char* source_name() const override { return "TEST (fake)"; }
    void message_due(const std::uint8_t* data, std::size_t filled) override
    {
        std::lock_guard g(m_);
        // Only the pointer is kept: read through it only while the buffer is still out.
        dues_.push_back({data, filled});
    }
    struct due_notice {
        const std::uint8_t* data;
        std::size_t filled;
    };
    std::vector<due_notice> dues() const
    {
        std::lock_guard g(m_);
        return dues_;
    }

    bool wait_for_queued(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock g(m_);
        return cv_.wait_for(g, timeout, [&] { return queued_.size() >= n; });
    }
    bool wait_for_allocations(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock g(m_);
        return cv_.wait_for(g, timeout, [&] { return allocations_ >= n; });
    }
    bool wait_for_returned(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock g(m_);
        return cv_.wait_for(g, timeout, [&] { return returned_ >= n; });
    }
    std::vector<received_buffer> queued() const
    {
        std::lock_guard g(m_);
        return queued_;
    }
    std::vector<std::uint32_t> waits() const
    {
        std::lock_guard g(m_);
        return waits_;
    }
    // The data of every queued record, in order.
    std::vector<std::string> payloads() const
    {
        std::lock_guard g(m_);
        std::vector<std::string> out;
        for (const received_buffer& r : queued_) out.emplace_back(reinterpret_cast<const char*>(r.buf), r.filled_len);
        return out;
    }
    int returned() const
    {
        std::lock_guard g(m_);
        return returned_;
    }
    // Gives every queued buffer back, as the client thread does once it has
    // handled them.
    void release_all()
    {
        std::vector<received_buffer> all;
        {
            std::lock_guard g(m_);
            // Swapping empties the queue, so a second call gives nothing back twice. returned_ and
            // waits_ stay as they are.
            all.swap(queued_);
        }
        for (received_buffer& r : all) pools.give_back(r);
    }

    received_buffer_pools pools;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<received_buffer> queued_;
    std::vector<due_notice> dues_;
    std::vector<std::uint32_t> waits_;
    int allocations_ = 0;
    int returned_ = 0;
};

// Bytes of a test message that tell one message and position from another.
inline std::string pattern(std::size_t size, unsigned seed)
{
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the top byte is used. Seed 0 starts
        // x at 1, the first step makes it 1103527590, and the shift leaves 65, the letter A.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace receiver_transports_test
