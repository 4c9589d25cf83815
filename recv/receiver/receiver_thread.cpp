#include "recv/receiver/receiver_thread.h"

#include <algorithm>

namespace Zurudezave::ZAV::Zivurav {

receiver_thread::~receiver_thread() { join(); }

bool receiver_thread::start(std::size_t stack_bytes, std::function<void()> body)
{
    if (started_) return false;
    body_ = std::move(body);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, std::max(stack_bytes, min_stack_bytes));
    started_ = pthread_create(&thread_, &attr, &receiver_thread::run, this) == 0;
    pthread_attr_destroy(&attr);
    return started_;
}

void receiver_thread::join()
{
    if (!started_) return;
    pthread_join(thread_, nullptr);
    started_ = false;
}

void* receiver_thread::run(void* self)
{
    static_cast<receiver_thread*>(self)->body_();
    return nullptr;
}

}  // namespace Zurudezave::ZAV::Zivurav
