#pragma once
// A joinable thread with a stack of a chosen size. The receiver's threads
// parse XML and decode, so no stack here is smaller than min_stack_bytes.
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace Zurudezave::ZAV::Zivurav {

class receiver_thread {
public:
    static constexpr std::size_t min_stack_bytes = 256 * 1024;

    receiver_thread() = default;
    ~receiver_thread();  // joins when still running
    receiver_thread(const receiver_thread&) = delete;
    receiver_thread& operator=(const receiver_thread&) = delete;

    // False when the thread could not be started; stack_bytes below the
    // minimum is raised to it.
    bool start(std::size_t stack_bytes, std::function<void()> body);
    bool joinable() const { return started_; }
    void join();

private:
    static void* run(void* self);
    pthread_t thread_{};
    bool started_ = false;
    std::function<void()> body_;
};

}  // namespace Zurudezave::ZAV::Zivurav
