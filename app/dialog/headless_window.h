#pragma once
// The dialog without a display: the controls are the model alone and the
// message loop is run by whoever drives the window (a script, a test), one
// step at a time. Notifications from other threads queue as they would for a
// real window and are handled whenever the loop runs.
//
// The loop runs on the real monotonic clock, or on a fake clock that moves
// only when the driver waits: wait(ms) then advances it from one timer to
// the next, firing each in order, so that a minute of timers takes no time.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog/model_window.h"
#include "app/dialog/notify_queue.h"

namespace zav_dialog {

// The fake clock's reading in nanoseconds, for code that takes its time from
// a clock function (it starts at 1000 s so that no time reads as zero).
int64_t headless_fake_clock_ns();

class headless_window : public model_window {
public:
    struct options {
        bool fake_clock = false;
    };

    headless_window(const dialog_def& def, options opts);
    ~headless_window() override;
    headless_window(const headless_window&) = delete;
    headless_window& operator=(const headless_window&) = delete;

    // Calls on_init_dialog; the handler must outlive close().
    void open(dialog_handler& handler);
    // Ends the dialog as the close box does when it is still running, then
    // calls on_destroy. Later calls do nothing.
    void close();
    bool ended() const { return ended_; }
    int result() const { return result_; }

    // What a user can do. False (and nothing happens) when the control does
    // not exist, is of another kind, is disabled, or the dialog has ended.
    bool click(int id);
    bool select(int id, int index);  // combo or list; notifies the change
    bool select_text(int id, const std::string& text);
    bool type(int id, const std::string& text);
    bool dropdown(int id);
    bool closeup(int id);
    bool step_updown(int id, int delta);
    // A command as another program could send it, whatever the control's state.
    void command(int id, int code);

    // Handles the queued notifications and the timers due now.
    void pump();
    // Runs the loop for ms of the dialog's clock.
    void wait(int64_t ms);
    // Runs the loop until a list line containing text has been added since
    // the last line this matched; false after timeout_ms of real time.
    bool wait_line(const std::string& text, int64_t timeout_ms);
    // Runs the loop until the dialog ends; false after timeout_ms (negative: no limit).
    bool run_until_ended(int64_t timeout_ms);

    int64_t now_ns() const;
    bool fake_clock() const { return fake_clock_; }
    std::optional<unsigned> timer_period(int id) const;
    // Every line given to a list box, in order, cleared lists included.
    const std::vector<std::string>& line_log() const { return line_log_; }
    const std::string& title() const { return title_; }
    bool maximized() const { return maximized_; }
    size_t dropped_notifications() const { return queue_.dropped(); }

    // dialog_window
    void send_notify(uint32_t message, uint64_t wparam, int64_t lparam) override;
    void set_timer(int id, unsigned period_ms) override;
    void kill_timer(int id) override;
    void end_dialog(int result) override;
    void set_title(const std::string& title) override;
    void show_maximized() override;
    std::optional<std::string> pick_folder() override;

protected:
    void shown_added(const control_state& c, const std::string& text) override;

private:
    struct timer {
        int64_t period_ns;
        int64_t due_ns;
    };
    bool running() const { return handler_ && !ended_; }
    void deliver_notifications();
    // Fires the earliest timer due at or before limit_ns; false when none is.
    bool fire_next_timer(int64_t limit_ns);
    std::chrono::steady_clock::time_point next_wake(std::chrono::steady_clock::time_point limit) const;

    const bool fake_clock_;
    notify_queue queue_;
    dialog_handler* handler_ = nullptr;
    bool ended_ = false;
    bool destroyed_ = false;
    int result_ = 0;
    std::map<int, timer> timers_;
    std::vector<std::string> line_log_;
    size_t line_cursor_ = 0;
    std::string title_;
    bool maximized_ = false;
};

}  // namespace zav_dialog
