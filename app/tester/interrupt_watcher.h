#pragma once
// SIGINT and SIGTERM as a request to stop, delivered to the dialog's thread.
// The first signal becomes a WM_TESTER_INTERRUPT message to the window, so
// that a running test is stopped and saved like any other end; a second one,
// or one that comes after the watcher is gone, ends the process at once with
// 128 + the signal's number.
//
// The handler only writes a byte into a pipe; a thread of the watcher's own
// turns it into the message. No signal mask changes, so programs that the
// libraries start get the usual signals.
#include <thread>

#include "app/tester/notify.h"

namespace latency_app {

// Installs the handlers; called first thing in main, so that a signal that
// comes before the window exists waits in the pipe for the watcher.
void take_interrupt_signals();

class interrupt_watcher {
public:
    // The window must outlive the watcher. One watcher per process, after
    // take_interrupt_signals.
    explicit interrupt_watcher(notify_window& window);
    ~interrupt_watcher();
    interrupt_watcher(const interrupt_watcher&) = delete;
    interrupt_watcher& operator=(const interrupt_watcher&) = delete;

private:
    void run();

    notify_window& window_;
    std::thread thread_;
};

// "SIGINT", "SIGTERM" or "a signal"; safe to call in a signal handler.
const char* signal_name(int signal_number);

}  // namespace latency_app
