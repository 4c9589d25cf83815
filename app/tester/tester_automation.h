#pragma once
// What a user can ask the tester to do by itself from the command line:
// select a source as soon as it is listed (or connect to an address
// directly), and run one latency test of a given length once the source is
// connected, save its results into a folder and close the dialog. It drives
// the dialog exactly as the buttons do, from a timer of its own, and passes
// every other message on to the dialog.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/tester/tester_ui.h"

namespace latency_app {

struct automation_options {
    std::string source;          // a listed name equal to this, or else containing it
    std::string source_address;  // host:port, connected to without the finder
    int run_seconds = -1;        // a latency test of this length; negative: none
    std::string folder;          // where the results go; empty: the current directory
};

// The automation's own timer, and how long it waits for the source to be
// listed and for its connection to come up.
inline constexpr int idt_automation = 2001;
inline constexpr unsigned automation_step_ms = 100;
inline constexpr int64_t automation_wait_ns = int64_t{30} * 1000000000;

class tester_automation : public zav_dialog::dialog_handler {
public:
    // Messages go to out, failures to err.
    tester_automation(tester_ui& ui, automation_options options, FILE* out, FILE* err);

    void on_init_dialog(zav_dialog::dialog_window& window) override;
    void on_destroy() override { ui_.on_destroy(); }
    void on_command(int id, int code) override { ui_.on_command(id, code); }
    void on_timer(int id) override;
    void on_notify(uint32_t message, uint64_t wparam, int64_t lparam) override {
        ui_.on_notify(message, wparam, lparam);
    }

    // 0 unless something asked for failed (a message then went to err).
    int exit_code() const { return exit_code_; }

private:
    enum class stage { idle, finding, connecting, running, done };
    void step();
    void fail(const std::string& why);
    // The first results line at or after line_cursor_ containing text; -1 when none.
    int find_line(const char* text);
    void finish_test();

    tester_ui& ui_;
    const automation_options options_;
    FILE* const out_;
    FILE* const err_;
    zav_dialog::dialog_window* window_ = nullptr;
    stage stage_ = stage::idle;
    int64_t stage_start_ns_ = 0;
    bool waited_for_user_ = false;  // the connection is the user's: no time limit
    int line_cursor_ = 0;
    int exit_code_ = 0;
};

}  // namespace latency_app
