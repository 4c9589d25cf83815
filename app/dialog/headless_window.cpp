/*
 * Runs a dialog on the control model, with its message loop turned by the driver. Calls such as
 * click or select reach the handler at once as commands, while queued notifications and due timers
 * reach it from pump, which the waiting calls use too. Delivery stops as soon as the dialog has
 * ended, and that is tested again before each notification and timer because a handler may end it
 * at any step. Timers keep their due times on the clock that now_ns reads, real or fake. Lines
 * added to list boxes go into a log that wait_line searches from a cursor.
 */
#include "app/dialog/headless_window.h"

#include <algorithm>
#include <atomic>

namespace zav_dialog {
namespace {

// One clock for the whole process: windows on the fake clock share it, and a new window goes on
// from where the last one left it. It is atomic so that other threads can read it while the driver
// moves it.
std::atomic<int64_t> fake_now_ns{int64_t{1000} * 1000000000};

// Counted from the epoch of steady_clock, because next_wake turns due times back into time points
// of that clock.
int64_t real_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The line log keeps the lines a driver may still wait for; it is trimmed to
// this many once it holds twice as many.
constexpr size_t kept_log_lines = max_list_lines;

}  // namespace

int64_t headless_fake_clock_ns() { return fake_now_ns.load(std::memory_order_acquire); }

headless_window::headless_window(const dialog_def& def, options opts)
    : model_window(def), fake_clock_(opts.fake_clock), title_(def.caption ? def.caption : "") {}

// May still call the handler, with the cancel command and on_destroy, so the handler has to
// outlive a window that was not closed.
headless_window::~headless_window() { close(); }

void headless_window::open(dialog_handler& handler) {
    // handler_ stays set after close, so a window can be opened only once. It is set before
    // on_init_dialog, so the dialog already counts as running while the handler sets it up.
    if (handler_) return;
    handler_ = &handler;
    handler.on_init_dialog(*this);
}

void headless_window::close() {
    if (!handler_ || destroyed_) return;
    // The handler gets the chance to end the dialog with its own result. If it does not, the
    // dialog ends all the same and result() stays 0.
    if (!ended_) command(id_cancel, bn_clicked);
    ended_ = true;
    // Set before on_destroy so that a close from inside it does nothing and set_timer no longer
    // adds timers.
    destroyed_ = true;
    handler_->on_destroy();
    timers_.clear();
}

int64_t headless_window::now_ns() const { return fake_clock_ ? headless_fake_clock_ns() : real_now_ns(); }

void headless_window::command(int id, int code) {
    if (running()) handler_->on_command(id, code);
}

bool headless_window::click(int id) {
    const control_state* c = model_.find(id, control_kind::push_button);
    if (!running() || !c || !c->enabled) return false;
    command(id, bn_clicked);
    return true;
}

bool headless_window::select(int id, int index) {
    const control_state* c = model_.find(id);
    if (!running() || !c || !c->enabled) return false;
    if (c->def.kind != control_kind::combo_box && c->def.kind != control_kind::list_box) return false;
    // The model changes before the command is sent, so a handler that reads the selection finds
    // the new one.
    model_.select(id, index);
    command(id, c->def.kind == control_kind::combo_box ? cbn_selchange : lbn_selchange);
    return true;
}

// Takes the first entry equal to text. Whether the dialog runs and the control is enabled is left
// to select.
bool headless_window::select_text(int id, const std::string& text) {
    const control_state* c = model_.find(id);
    if (!c) return false;
    if (c->def.kind == control_kind::combo_box) {
        auto it = std::find(c->items.begin(), c->items.end(), text);
        if (it == c->items.end()) return false;
        return select(id, static_cast<int>(it - c->items.begin()));
    }
    for (size_t i = 0; i < c->lines.size(); ++i)
        if (c->lines[i].first == text) return select(id, static_cast<int>(i));
    return false;
}

bool headless_window::type(int id, const std::string& text) {
    control_state* c = model_.find(id, control_kind::edit);
    if (!running() || !c || !c->enabled) return false;
    // Only the model changes; unlike select, no command goes to the handler.
    c->text = text;
    return true;
}

bool headless_window::dropdown(int id) {
    const control_state* c = model_.find(id, control_kind::combo_box);
    if (!running() || !c || !c->enabled) return false;
    command(id, cbn_dropdown);
    return true;
}

bool headless_window::closeup(int id) {
    const control_state* c = model_.find(id, control_kind::combo_box);
    // Unlike dropdown this does not ask for an enabled control, so a list can still be closed
    // after its combo was disabled.
    if (!running() || !c) return false;
    command(id, cbn_closeup);
    return true;
}

bool headless_window::step_updown(int id, int delta) { return running() && model_.updown_step(id, delta); }

void headless_window::deliver_notifications() {
    notification n;
    while (running() && queue_.pop(n)) handler_->on_notify(n.message, n.wparam, n.lparam);
}

bool headless_window::fire_next_timer(int64_t limit_ns) {
    auto next = timers_.end();
    // The map is in id order and the comparison is strict, so of timers due at the same time the
    // one with the lowest id fires first.
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due_ns <= limit_ns && (next == timers_.end() || it->second.due_ns < next->second.due_ns))
            next = it;
    if (next == timers_.end()) return false;
    // The id is copied and the next due time set before the handler runs, since on_timer may kill
    // this timer and make next invalid.
    const int id = next->first;
    if (fake_clock_) {
        // The clock jumps to the due time but never back. With a 250 ms timer, wait(1000) fires it
        // at 250, 500, 750 and 1000 ms, and now_ns reads just those times in on_timer.
        fake_now_ns.store(std::max(headless_fake_clock_ns(), next->second.due_ns), std::memory_order_release);
        next->second.due_ns += next->second.period_ns;
    } else {
        // Like a real timer, a late tick is delivered once, not caught up.
        next->second.due_ns = std::max(next->second.due_ns + next->second.period_ns, real_now_ns());
    }
    handler_->on_timer(id);
    return true;
}

void headless_window::pump() {
    deliver_notifications();
    // Each firing moves a timer on by at least 1 ms, the shortest period set_timer allows, so the
    // loop runs out of due timers.
    if (fake_clock_) {
        while (running() && fire_next_timer(headless_fake_clock_ns())) deliver_notifications();
        return;
    }
    // Each timer due now fires once per pump.
    for (size_t n = timers_.size(); n > 0 && running() && fire_next_timer(real_now_ns()); --n)
        deliver_notifications();
}

std::chrono::steady_clock::time_point headless_window::next_wake(std::chrono::steady_clock::time_point limit) const {
    // Due times on the fake clock mean nothing to steady_clock, so they must not shorten a real
    // sleep.
    if (fake_clock_) return limit;
    for (const auto& [id, t] : timers_) {
        const auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t.due_ns));
        if (due < limit) limit = due;
    }
    return limit;
}

void headless_window::wait(int64_t ms) {
    if (ms < 0) ms = 0;
    if (fake_clock_) {
        const int64_t target = headless_fake_clock_ns() + ms * 1000000;
        // Notifications go first, since their handlers may set timers that fall due within this
        // wait.
        deliver_notifications();
        while (running() && fire_next_timer(target)) deliver_notifications();
        // Covers the rest after the last timer: with a 300 ms timer, wait(1000) stops at 900 and
        // moves on to 1000 here.
        if (headless_fake_clock_ns() < target) fake_now_ns.store(target, std::memory_order_release);
        pump();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The body runs before the deadline is tested, so wait(0) still pumps. The pump after the loop
    // handles what came in during the last sleep.
    do {
        pump();
        if (!running()) return;
        queue_.wait_until(next_wake(deadline));
    } while (std::chrono::steady_clock::now() < deadline);
    pump();
}

bool headless_window::wait_line(const std::string& text, int64_t timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, timeout_ms));
    for (;;) {
        pump();
        for (size_t i = line_cursor_; i < line_log_.size(); ++i)
            if (line_log_[i].find(text) != std::string::npos) {
                // Lines passed over are given up too: after a, b, a, waiting for b and then for a
                // matches the third line. A failed wait leaves the cursor where it was.
                line_cursor_ = i + 1;
                return true;
            }
        if (!running() || std::chrono::steady_clock::now() >= deadline) return false;
        queue_.wait_until(next_wake(deadline));
    }
}

bool headless_window::run_until_ended(int64_t timeout_ms) {
    // The largest time point stands for no limit, so the comparisons below need no special case.
    const auto limit = timeout_ms < 0 ? std::chrono::steady_clock::time_point::max()
                                      : std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        if (fake_clock_) {
            // 10 ms of the fake clock for every real millisecond (or less, when
            // a notification comes), so that other threads keep up with it.
            wait(10);
            queue_.wait_until(std::min(limit, std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
        } else {
            pump();
            if (running()) queue_.wait_until(next_wake(std::min(limit, std::chrono::steady_clock::now() +
                                                                           std::chrono::seconds(1))));
        }
    }
    return true;
}

std::optional<unsigned> headless_window::timer_period(int id) const {
    auto it = timers_.find(id);
    if (it == timers_.end()) return std::nullopt;
    // A timer set with 0 reads as 1, the period it really has.
    return static_cast<unsigned>(it->second.period_ns / 1000000);
}

void headless_window::send_notify(uint32_t message, uint64_t wparam, int64_t lparam) {
    // Only queued, even when called on the driver's own thread; the handler sees it the next time
    // the loop runs.
    queue_.push({message, wparam, lparam});
}

void headless_window::shown_added(const control_state& c, const std::string& text) {
    if (c.def.kind != control_kind::list_box) return;
    line_log_.push_back(text);
    if (line_log_.size() >= 2 * kept_log_lines) {
        const size_t drop = line_log_.size() - kept_log_lines;
        line_log_.erase(line_log_.begin(), line_log_.begin() + static_cast<std::ptrdiff_t>(drop));
        // The cursor moves with the lines it points at. If 100 lines are dropped, cursor 130
        // becomes 30, and cursor 40 becomes 0, the oldest line kept. Trimming at twice the size
        // avoids moving the whole log for each new line.
        line_cursor_ = line_cursor_ > drop ? line_cursor_ - drop : 0;
    }
}

void headless_window::set_timer(int id, unsigned period_ms) {
    if (destroyed_) return;
    const int64_t period = int64_t{period_ms == 0 ? 1u : period_ms} * 1000000;
    // Setting an id that is already in use replaces its period and starts it afresh from now.
    timers_[id] = timer{period, now_ns() + period};
}

void headless_window::kill_timer(int id) { timers_.erase(id); }

void headless_window::end_dialog(int result) {
    // The first result stands. on_destroy is not called from here but from close.
    if (ended_) return;
    ended_ = true;
    result_ = result;
}

void headless_window::set_title(const std::string& title) { title_ = title; }
void headless_window::show_maximized() { maximized_ = true; }

std::optional<std::string> headless_window::pick_folder() {
    std::optional<std::string> answer;
    take_preset_folder(answer);  // without a preset answer there is no picker: cancelled
    return answer;
}

}  // namespace zav_dialog
