#pragma once
// An asio I/O context together with the worker threads that run it. Every
// worker is a thread named "zav:io", of normal priority unless its owner asks
// for another (a receiver that must read its sockets before they overflow).
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace Zurudezave::ZAV::Zivurav {

class io_thread_pool {
public:
    // Starts the workers one after the other; ready on return, though the
    // workers may still be starting. A worker that cannot be started throws
    // the thread-start error after the ones already started are stopped.
    // priority_level is on the -100 to 100 scale of set_thread_priority_level;
    // a refusal leaves the workers at normal priority.
    explicit io_thread_pool(uint32_t workers, int priority_level = 0);
    ~io_thread_pool();
    io_thread_pool(const io_thread_pool&) = delete;
    io_thread_pool& operator=(const io_thread_pool&) = delete;

    // Stops the context and joins every worker. Harmless when repeated; never
    // called from one of this pool's own workers.
    void stop();

    asio::io_context& context() noexcept { return context_; }

private:
    using work_guard = asio::executor_work_guard<asio::io_context::executor_type>;

    void worker_main(int priority_level);

    asio::io_context context_;
    std::vector<std::thread> workers_;
    std::shared_ptr<work_guard> work_;
};

}  // namespace Zurudezave::ZAV::Zivurav
