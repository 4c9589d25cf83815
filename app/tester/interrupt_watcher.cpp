#include "app/tester/interrupt_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "app/tester/tester_automation.h"

namespace latency_app {
namespace {

// Shared with the signal handler: plain descriptors and lock-free atomics.
int pipe_read = -1;
int pipe_write = -1;
std::atomic<bool> accepting{false};  // from the handlers' installation to the watcher's end
std::atomic<int> signals_seen{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void write_text(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

void on_signal(int signal_number) {
    const int saved_errno = errno;
    if (signals_seen.fetch_add(1) == 0 && accepting.load()) {
        const unsigned char byte = static_cast<unsigned char>(signal_number);
        if (::write(pipe_write, &byte, 1) == 1) {
            errno = saved_errno;
            return;
        }
    }
    // Asked twice, or nobody left to ask: what was saved stays saved, the
    // rest is given up.
    write_text("Testing.ZAV.Latency: stopped at once by ");
    write_text(signal_name(signal_number));
    write_text("; nothing more is saved\n");
    ::_exit(exit_interrupted_base + signal_number);
}

}  // namespace

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

void take_interrupt_signals() {
    if (pipe_write >= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;  // the signals keep their default action
    pipe_read = fds[0];
    pipe_write = fds[1];
    accepting.store(true);
    // Installed even when the signal came in ignored (a background job of a
    // script): a signal sent to the tester means stop, and programs the
    // libraries start get the default action again when they load.
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM}) sigaction(s, &action, nullptr);
}

interrupt_watcher::interrupt_watcher(notify_window& window) : window_(window) {
    if (pipe_read >= 0) thread_ = std::thread([this] { run(); });
}

interrupt_watcher::~interrupt_watcher() {
    if (!thread_.joinable()) return;
    // The handler stays: from here on a signal ends the process at once.
    accepting.store(false);
    const unsigned char stop = 0;
    while (::write(pipe_write, &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void interrupt_watcher::run() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(pipe_read, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 0) return;
        window_.send_notify(WM_TESTER_INTERRUPT, byte, 0);
    }
}

}  // namespace latency_app
