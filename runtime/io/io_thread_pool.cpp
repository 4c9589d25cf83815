#include "runtime/io/io_thread_pool.h"

#include "runtime/log/log.h"
#include "runtime/log/thread_name.h"
#include "runtime/util/thread_priority.h"

#include <exception>

namespace Zurudezave::ZAV::Zivurav {

io_thread_pool::io_thread_pool(uint32_t workers, int priority_level)
    : work_(std::make_shared<work_guard>(context_.get_executor()))
{
    workers_.reserve(workers);
    try {
        for (uint32_t i = 0; i < workers; ++i)
            workers_.emplace_back([this, priority_level] { worker_main(priority_level); });
    } catch (...) {
        // The pool is not built, so its destructor will not run: end the
        // workers already running before the error leaves.
        stop();
        throw;
    }
}

io_thread_pool::~io_thread_pool() { stop(); }

void io_thread_pool::stop()
{
    if (!context_.stopped()) context_.stop();
    work_.reset();
    // Joined even when someone else stopped the context: a worker left
    // joinable would end the process when the vector goes.
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    workers_.clear();
}

void io_thread_pool::worker_main(int priority_level)
{
    set_thread_priority_level(priority_level);
    set_thread_name("zav:io");
    // An error escaping the event loop (a handler that throws, or the loop's
    // own system error) is logged and the loop resumes: the other handlers of
    // the owner still need this worker until the pool is stopped.
    for (;;) {
        try {
            context_.run();
            return;
        } catch (const std::exception& e) {
            log_printf("IO", "zav:io worker: %s", e.what());
        } catch (...) {
            log_printf("IO", "zav:io worker: unknown error");
        }
    }
}

}  // namespace Zurudezave::ZAV::Zivurav
