#pragma once
// Keeps every core busy while it lives: one thread per hardware thread, each
// spinning at normal priority, so that the code under test competes for the
// processor as it does on a machine that is building or encoding.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform::testing {

class core_load {
public:
    explicit core_load(unsigned threads = std::thread::hardware_concurrency())
    {
        if (threads == 0) threads = 1;
        spinners_.reserve(threads);
        for (unsigned i = 0; i < threads; ++i)
            spinners_.emplace_back([this] {
                // A thread starts at its creator's priority; these compete as
                // ordinary work whoever made them.
                (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 0);
                // Plain work the compiler cannot drop: a counter kept in memory.
                volatile unsigned long long work = 0;
                while (!stop_.load(std::memory_order_relaxed)) work = work + 1;
            });
    }
    ~core_load()
    {
        stop_.store(true, std::memory_order_relaxed);
        for (std::thread& t : spinners_) t.join();
    }
    core_load(const core_load&) = delete;
    core_load& operator=(const core_load&) = delete;

    unsigned threads() const { return static_cast<unsigned>(spinners_.size()); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

}  // namespace platform::testing
