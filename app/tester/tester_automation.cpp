#include "app/tester/tester_automation.h"

#include <algorithm>
#include <vector>

#include "app/tester/interrupt_watcher.h"
#include "app/tester/latency_results.h"
#include "app/tester/latency_tester.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/results_folder.h"
#include "app/tester/source_address_text.h"

namespace latency_app {
namespace {

using namespace zav_dialog;

constexpr const char* connected_line = "Connected to source";
constexpr const char* disconnected_line = "Disconnection detected from source";

std::string join_folders(const std::vector<std::string>& folders) {
    std::string out;
    for (const std::string& f : folders) out += (out.empty() ? "" : ", ") + absolute_folder(f);
    return out;
}

std::string plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Nanoseconds as seconds with one decimal, "2.3", whatever the locale.
std::string seconds_text(int64_t ns) {
    const int64_t tenths = std::max<int64_t>(ns, 0) / 100000000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string minutes_text(int seconds) {
    // Hundredths of a minute, rounded to the nearest; trailing zeros dropped.
    const long hundredths = (static_cast<long>(std::max(seconds, 0)) * 100 + 30) / 60;
    std::string text = std::to_string(hundredths / 100);
    if (const long fraction = hundredths % 100; fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

std::string check_test_length(long seconds) {
    if (seconds >= 1 && seconds < shortest_automated_test_s)
        return "--run-latency-test " + std::to_string(seconds) + " can measure no flip: the swatch first flips " +
               std::to_string(latency_flip_period_ms / 1000) + " s into the test, so the shortest test is " +
               std::to_string(shortest_automated_test_s) + " s";
    if (seconds < 1 || seconds > longest_automated_test_s)
        return "--run-latency-test takes " + std::to_string(shortest_automated_test_s) + " to " +
               std::to_string(longest_automated_test_s) + " seconds";
    return {};
}

std::string check_automation_options(const automation_options& options) {
    std::string why;
    if (options.run_seconds >= 0) {
        why = check_test_length(options.run_seconds);
        if (!why.empty()) return why;
    }
    if (!options.source_address.empty() && !check_source_address(options.source_address, why)) return why;
    if (options.run_seconds >= 0) {
        std::string absolute;
        if (!prepare_results_folder(options.folder, absolute, why)) return why;
    }
    return {};
}

tester_automation::tester_automation(tester_ui& ui, automation_options options, FILE* out, FILE* err)
    : ui_(ui), options_(std::move(options)), out_(out), err_(err) {}

void tester_automation::on_init_dialog(dialog_window& window) {
    window_ = &window;
    ui_.on_init_dialog(window);
    if (options_.source.empty() && options_.source_address.empty() && options_.run_seconds < 0) return;
    // Nothing starts that could not end well: the folder is proved before
    // the test rather than after it.
    const std::string why = check_automation_options(options_);
    if (!why.empty()) {
        fail(why, exit_refused);
        return;
    }
    stage_start_ns_ = monotonic_now_ns();
    if (!options_.source_address.empty()) {
        // The address goes to the receive library alone, so that it connects
        // there whatever the port and searches nothing; a --source name
        // given with it only names the source in the messages and the list.
        ui_.connect_to_address(options_.source, options_.source_address);
        stage_ = options_.run_seconds < 0 ? stage::done : stage::connecting;
        if (stage_ == stage::connecting) say("Connecting to " + source_text() + " (waiting up to 30 s)");
    } else if (!options_.source.empty()) {
        stage_ = stage::finding;
        say("Looking for a source named \"" + options_.source + "\" (waiting up to 30 s)");
    } else {
        stage_ = stage::connecting;
        waited_for_user_ = true;
        say("Waiting up to 30 s for a source to be chosen and connected in the window");
    }
    window.set_timer(idt_automation, automation_step_ms);
}

void tester_automation::on_timer(int id) {
    if (id == idt_automation) {
        step();
    } else if (id == idt_automation_end) {
        window_->kill_timer(idt_automation_end);
        if (stage_ == stage::running) finish_test();
    } else {
        ui_.on_timer(id);
    }
}

void tester_automation::on_notify(uint32_t message, uint64_t wparam, int64_t lparam) {
    if (message == WM_TESTER_INTERRUPT) {
        interrupt(static_cast<int>(wparam));
        return;
    }
    // The receiver keeps trying to reconnect: a loss counts only when the
    // connection is still down when the test ends.
    if (stage_ == stage::running && message == WM_TESTER_NOTIFY && notify_code(wparam) == notify_code_connection) {
        if (notify_flag(wparam) != 0) lost_at_ns_ = -1;
        else if (lost_at_ns_ < 0) lost_at_ns_ = monotonic_now_ns();
    }
    ui_.on_notify(message, wparam, lparam);
}

void tester_automation::say(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void tester_automation::fail(const std::string& why, int code) {
    std::fprintf(err_, "Testing.ZAV.Latency: %s\n", why.c_str());
    std::fflush(err_);
    if (!failed_ || code > exit_code_) exit_code_ = code;
    failed_ = true;
    stage_ = stage::done;
    if (!window_) return;
    window_->kill_timer(idt_automation);
    window_->kill_timer(idt_automation_end);
    ui_.on_command(id_cancel, bn_clicked);
}

int tester_automation::find_line(const char* text) {
    const int count = window_->list_count(idc_results);
    line_cursor_ = std::min(line_cursor_, count);  // the list may have been cleared
    for (int i = line_cursor_; i < count; ++i)
        if (window_->list_text(idc_results, i).find(text) != std::string::npos) {
            line_cursor_ = i + 1;
            return i;
        }
    return -1;
}

int tester_automation::count_lines(int from, const char* text) const {
    int n = 0;
    for (int i = std::max(from, 0); i < window_->list_count(idc_results); ++i)
        n += window_->list_text(idc_results, i).find(text) != std::string::npos;
    return n;
}

std::string tester_automation::source_text() const {
    const std::string& name = ui_.source_name();
    const std::string& address = ui_.source_address();
    if (name.empty() || name == address) return address;
    return "\"" + name + "\" (" + address + ")";
}

void tester_automation::step() {
    const int64_t waited = monotonic_now_ns() - stage_start_ns_;
    switch (stage_) {
    case stage::idle:
    case stage::done: window_->kill_timer(idt_automation); return;
    case stage::finding: {
        // What opening the list does: refresh it when the finder has news.
        ui_.on_command(idc_source, cbn_dropdown);
        ui_.on_command(idc_source, cbn_closeup);
        int found = -1;
        const int count = window_->combo_count(idc_source);
        for (int i = 0; i < count && found < 0; ++i)
            if (window_->combo_text(idc_source, i) == options_.source) found = i;
        for (int i = 0; i < count && found < 0; ++i)
            if (window_->combo_text(idc_source, i).find(options_.source) != std::string::npos) found = i;
        if (found >= 0) {
            window_->combo_select(idc_source, found);
            ui_.on_command(idc_source, cbn_selchange);
            ui_.on_command(idc_connect, bn_clicked);
            // Connecting alone was asked for: the connection is the user's affair now.
            stage_ = options_.run_seconds < 0 ? stage::done : stage::connecting;
            stage_start_ns_ = monotonic_now_ns();
            if (stage_ == stage::connecting) say("Connecting to " + source_text() + " (waiting up to 30 s)");
        } else if (waited >= automation_wait_ns) {
            fail("no source named \"" + options_.source + "\" was found within 30 s");
        }
        return;
    }
    case stage::connecting: {
        const int line = find_line(connected_line);
        if (line >= 0) {
            connected_line_ = line;
            start_test();
        } else if (waited_for_user_ && ui_.has_receive_instance()) {
            // The user pressed Connect: from now on the connection has the
            // same 30 s as any other.
            waited_for_user_ = false;
            stage_start_ns_ = monotonic_now_ns();
            say("Connecting to " + source_text() + " (waiting up to 30 s)");
        } else if (waited >= automation_wait_ns) {
            fail(waited_for_user_ ? "no source was connected in the window within 30 s"
                                  : "the connection to " + source_text() + " did not come up within 30 s");
        }
        return;
    }
    case stage::running: return;  // until the end timer
    }
}

void tester_automation::interrupt(int signal_number) {
    if (interrupted_by_ != 0 || !window_) return;
    interrupted_by_ = signal_number;
    const int code = exit_interrupted_base + signal_number;
    const std::string by = std::string("stopped by ") + signal_name(signal_number);
    switch (stage_) {
    case stage::running: finish_test(); return;
    case stage::finding:
        fail(by + " while looking for a source named \"" + options_.source + "\": no test was run", code);
        return;
    case stage::connecting:
        fail(by + (waited_for_user_ ? " while waiting for a source to be chosen and connected in the window"
                                    : " while connecting to " + source_text()) +
                 ": no test was run",
             code);
        return;
    case stage::idle:
    case stage::done:
        // The window or a script is in charge: the signal closes the dialog
        // as the close box does.
        fail(by + (ui_.active_test() || !ui_.kept_results().empty()
                       ? ", as by the close box: a running test and results not saved with Save are not kept"
                       : ""),
             code);
        return;
    }
}

void tester_automation::start_test() {
    window_->set_text(idc_test_length, "0");
    window_->set_timer(idt_automation_end, static_cast<unsigned>(options_.run_seconds) * 1000u - 1u);
    ui_.on_command(idc_latency_test, bn_clicked);
    if (!ui_.active_test() || !ui_.active_test()->is_running()) {
        window_->kill_timer(idt_automation_end);
        // The connection went as soon as it came: the dialog has said so.
        if (count_lines(connected_line_ + 1, disconnected_line) > 0)
            fail("the latency test did not start: the source " + source_text() +
                 " closed the connection as soon as it was made");
        else
            fail("the latency test did not start");
        return;
    }
    // The test was given no length of its own ("0": until stopped), since
    // the automation ends it to the millisecond; the disabled length control
    // now shows the run's length in minutes, "0.5" for 30 s.
    window_->set_text(idc_test_length, minutes_text(options_.run_seconds));
    stage_ = stage::running;
    stage_start_ns_ = monotonic_now_ns();
    test_first_line_ = window_->list_count(idc_results);
}

void tester_automation::finish_test() {
    stage_ = stage::done;
    window_->kill_timer(idt_automation);
    window_->kill_timer(idt_automation_end);
    const auto* test = dynamic_cast<const latency_tester*>(ui_.active_test());
    const uint64_t frames = test ? test->frames_received() : 0;
    const int losses = count_lines(test_first_line_, disconnected_line);
    const bool lost = lost_at_ns_ >= 0;
    const std::string lost_after = lost ? seconds_text(lost_at_ns_ - stage_start_ns_) : "";
    const std::string lost_text = "the source was lost " + lost_after + " s into the test and was not back by its end";
    // The lines Stop Test adds are shown once it is known whether anything
    // was saved: "[ID: ...] Save results" offers results to save, and
    // standard output shows it only when they were.
    window_->hold_echo();
    ui_.on_command(idc_stop_test, bn_clicked);
    int line = -1;
    for (int i = window_->list_count(idc_results) - 1; i >= 0 && line < 0; --i)
        if (window_->list_data(idc_results, i) != -1) line = i;
    const latency_results* kept =
        ui_.kept_results().empty() ? nullptr : dynamic_cast<const latency_results*>(ui_.kept_results().back().get());
    auto show_lines = [this](bool saved) {
        bool (*unsaved)(const std::string&) = nullptr;
        if (!saved) unsaved = [](const std::string& text) { return text.rfind("[ID: ", 0) == 0; };
        window_->release_echo(unsaved);
    };
    const bool saving = frames != 0 && line >= 0 && kept && !kept->frames().empty();
    if (!saving) show_lines(false);
    const std::string test_text = "the " + std::to_string(options_.run_seconds) + " s test";
    const std::string during = " during " + test_text;
    // A signal ends the test early: what was measured up to then is what
    // the run has, and the message says how far it got.
    const int interrupted_code = exit_interrupted_base + interrupted_by_;
    const std::string stopped =
        interrupted_by_ ? std::string("stopped by ") + signal_name(interrupted_by_) + " " +
                              seconds_text(monotonic_now_ns() - stage_start_ns_) + " s into " + test_text
                        : "";

    if (frames == 0) {
        // Nothing to save: a file of no frames would only look like a result.
        if (interrupted_by_) {
            fail(stopped + ", before any video arrived from " + source_text() + ": nothing saved", interrupted_code);
            return;
        }
        const std::string closed = "closed the connection " + plural(losses, "time", "times");
        fail("no video arrived from " + source_text() + during + ": " +
             (lost         ? lost_text + (losses > 1 ? " (it " + closed + ")" : "")
              : losses > 0 ? "the source " + closed
                           : "the connection was up, but the source sent nothing"));
        return;
    }
    if (line < 0 || !kept) {
        fail("the latency test left no results");
        return;
    }
    if (kept->frames().empty()) {
        if (interrupted_by_) {
            fail(stopped + ": " + plural(static_cast<int64_t>(frames), "frame", "frames") + " arrived from " +
                     source_text() + ", but none was decoded with a key picture to begin the results: nothing saved",
                 interrupted_code);
            return;
        }
        fail(plural(static_cast<int64_t>(frames), "frame", "frames") + " arrived from " + source_text() + during +
             ", but none was decoded with a key picture to begin the results" +
             (lost ? "; " + lost_text : ""));
        return;
    }
    const bool measured = !kept->ticks().empty();

    window_->list_select(idc_results, line);
    ui_.on_command(idc_results, lbn_selchange);

    const std::string folder = absolute_folder(options_.folder);
    std::vector<std::string> messages;
    bool saved = save_into(folder, messages);
    std::string saved_in = folder;
    if (!saved) {
        // The results are still in the dialog, as after a failed Save: they
        // go to the first fallback folder that takes them.
        const std::vector<std::string> fallbacks =
            options_.fallback_folders.empty() ? default_fallback_folders() : options_.fallback_folders;
        for (const std::string& candidate : fallbacks) {
            std::string absolute, unusable;
            if (!prepare_results_folder(candidate, absolute, unusable) || absolute == folder) continue;
            std::vector<std::string> ignored;
            if (save_into(absolute, ignored)) {
                saved = true;
                saved_in = absolute;
                break;
            }
        }
        show_lines(saved);
        if (saved) list_files(*kept);
        std::string why = "the results could not be saved into " + folder +
                          (saved ? "; they were saved into " + saved_in + " instead"
                                 : ", nor into any of " + join_folders(fallbacks));
        for (const std::string& m : messages) why += "\n  " + m;
        fail(why);
    } else {
        show_lines(true);
        list_files(*kept);
    }
    const int64_t ticks = static_cast<int64_t>(kept->ticks().size());
    if (lost) {
        // What was measured until then is kept, but the test did not run its
        // length: the rest of it saw no video.
        fail("the source " + source_text() + " was lost " + lost_after + " s into " + test_text +
             (interrupted_by_ ? " and was not back when the test was stopped: " : " and was not back by its end: ") +
             (measured ? plural(ticks, "flip", "flips") + " measured before it" : "no flip measured before it") +
             (saved ? ", the results up to then saved into " + saved_in : ""));
    }
    if (interrupted_by_) {
        fail(stopped + ": " + (measured ? plural(ticks, "flip", "flips") + " measured" : "no flip measured yet") +
                 (saved ? ", the results up to then saved into " + saved_in : ", the results not saved"),
             interrupted_code);
    } else if (!lost && !measured) {
        fail("no flip of the swatch was detected in the video from " + source_text() + during + " (" +
             plural(static_cast<int64_t>(frames), "frame", "frames") + " arrived): does it show the tester's window?");
    }
    if (!failed_) ui_.on_command(id_cancel, bn_clicked);
}

bool tester_automation::save_into(const std::string& folder, std::vector<std::string>& messages) {
    window_->preset_folder_answer(folder);
    line_cursor_ = window_->list_count(idc_results);
    const int first = line_cursor_;
    ui_.on_command(idc_save, bn_clicked);
    if (find_line("Results saved") >= 0) return true;
    for (int i = first; i < window_->list_count(idc_results); ++i) {
        const std::string text = window_->list_text(idc_results, i);
        if (text != "Failed to save results") messages.push_back(text);
    }
    return false;
}

void tester_automation::list_files(const results& saved) {
    // The names the save itself made: a directory listing would also show
    // the files of other runs that started in the same second.
    for (const std::string& file : saved.saved_files()) std::fprintf(out_, "CSV file: %s\n", file.c_str());
    std::fflush(out_);
}

}  // namespace latency_app
