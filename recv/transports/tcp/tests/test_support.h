// Shared helpers of the multi-TCP tests: a consumer that records messages and
// a log capture.
#pragma once

#include "runtime/log/log.h"
#include "recv/transports/common/stream_consumer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tcp_test {

class recording_consumer : public ZAV_multicast::receive::buffer_destination_t {
public:
    bool accept = true;
    // Bytes of a message it takes before it stops taking any.
    std::uint64_t take_at_most = ~std::uint64_t(0);

    bool begin(unsigned size) override
    {
        std::lock_guard<std::mutex> g(m_);
        sizes_.push_back(size);
        open_ = accept;
        if (open_) current_.clear();
        return accept;
    }
    std::uint64_t append(const void* data, std::uint64_t count) override
    {
        std::lock_guard<std::mutex> g(m_);
        ++appends_;
        const std::uint64_t room = take_at_most > current_.size() ? take_at_most - current_.size() : 0;
        const std::uint64_t n = count < room ? count : room;
        current_.append(static_cast<const char*>(data), n);
        return n;
    }
    // Only a complete message counts as received; a cut one is thrown away,
    // as the receiver's owner gives its buffer back.
    void end(bool complete) override
    {
        {
            std::lock_guard<std::mutex> g(m_);
            if (complete)
                messages_.push_back(current_);
            else
                ++cut_;
            current_.clear();
        }
        cv_.notify_all();
    }
    int cut() const
    {
        std::lock_guard<std::mutex> g(m_);
        return cut_;
    }

    std::vector<std::string> messages() const
    {
        std::lock_guard<std::mutex> g(m_);
        return messages_;
    }
    std::vector<unsigned> sizes() const
    {
        std::lock_guard<std::mutex> g(m_);
        return sizes_;
    }
    int appends() const
    {
        std::lock_guard<std::mutex> g(m_);
        return appends_;
    }
    bool wait_messages(std::size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000))
    {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, timeout, [&] { return messages_.size() >= n; });
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> messages_;
    std::vector<unsigned> sizes_;
    std::string current_;
    bool open_ = false;
    int appends_ = 0;
    int cut_ = 0;
};

// Its state lives on the heap: a lock on the stack keeps its address after
// the test ends, and the thread checker would take a later test's lock at
// that address for the same one.
class log_capture {
public:
    log_capture() : state_(std::make_shared<state>())
    {
        Zurudezave::ZAV::Zivurav::set_log_sink([s = state_](const char* line) {
            std::lock_guard<std::mutex> g(s->m);
            s->lines.emplace_back(line);
        });
    }
    ~log_capture() { Zurudezave::ZAV::Zivurav::set_log_sink({}); }

    int count(const std::string& text) const
    {
        std::lock_guard<std::mutex> g(state_->m);
        int n = 0;
        for (const auto& l : state_->lines)
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (count(text) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    struct state {
        std::mutex m;
        std::vector<std::string> lines;
    };
    std::shared_ptr<state> state_;
};

}  // namespace tcp_test
