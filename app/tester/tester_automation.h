#pragma once
// What a user can ask the tester to do by itself from the command line:
// select a source as soon as it is listed (or connect to an address
// directly), and run one latency test of a given length once the source is
// connected, save its results into a folder and close the dialog. It drives
// the dialog exactly as the buttons do, from a timer of its own, and passes
// every other message on to the dialog.
//
// Every wait has an end: the source must be listed, and its connection come
// up, within 30 s each. A run succeeds (exit code 0) only when video
// arrived, at least one flip was measured, the source was still connected
// at the end (a source lost and not back by then has its results saved
// all the same, and the run fails) and the files went where asked;
// what it asked for and could not be done is refused before anything starts
// (exit code 2) or reported when it happens (exit code 1), and results that
// cannot be saved into their folder go to a fallback folder that the
// message names. A run stopped by a signal saves what the test measured up
// to then, says where it went, and ends with 128 + the signal's number.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/tester/latency_tester.h"
#include "app/tester/tester_ui.h"

namespace latency_app {

struct automation_options {
    std::string source;          // a listed name equal to this, or else containing it
    std::string source_address;  // host:port, connected to without the finder
    int run_seconds = -1;        // a latency test of this length; negative: none
    std::string folder;          // where the results go; empty: the current directory
    // Where results go when their folder fails at the end, in order; empty:
    // default_fallback_folders().
    std::vector<std::string> fallback_folders;
};

// The automation's own timer, and how long it waits for the source to be
// listed and for its connection to come up.
inline constexpr int idt_automation = 2001;
// The end of the automated test, a millisecond short of its length: set
// before the test's flip timer and due before the flip that would fall due
// at the very end, so that a test of N seconds makes and measures
// (N - 1) / 2 flips (rounded down) and never ends halfway through the
// measurement of its last one.
inline constexpr int idt_automation_end = 2002;
inline constexpr unsigned automation_step_ms = 100;
inline constexpr int64_t automation_wait_ns = int64_t{30} * 1000000000;
inline constexpr int longest_automated_test_s = 24 * 3600;
// The first flip comes one flip period into the test and the test ends a
// millisecond short of its length, so the shortest test that holds a flip
// is one second longer than the period.
inline constexpr int shortest_automated_test_s = latency_flip_period_ms / 1000 + 1;

// Exit codes of an automated run.
inline constexpr int exit_done = 0;
inline constexpr int exit_failed = 1;   // something asked for failed while it ran
inline constexpr int exit_refused = 2;  // refused before anything started
// Stopped by a signal: 128 + its number, as a shell reports a program that
// a signal ended (130 for SIGINT, 143 for SIGTERM).
inline constexpr int exit_interrupted_base = 128;

// A request to stop, from the program's signal watcher: wParam holds the
// signal's number.
inline constexpr uint32_t WM_TESTER_INTERRUPT = 1062;  // WM_USER + 38

// A length in seconds as minutes with at most two decimals, as the test
// length control shows an automated test's: 30 gives "0.5", 90 "1.5", 20 "0.33".
std::string minutes_text(int seconds);

// Why a latency test of that many seconds is refused (one that can hold no
// flip, or longer than a day); empty when it is fine.
std::string check_test_length(long seconds);

// What makes the options unusable before anything starts (a test length
// that measures nothing, an address that can never connect, a folder that
// cannot take the files); empty when they are fine. The results folder is
// made when it is missing.
std::string check_automation_options(const automation_options& options);

class tester_automation : public zav_dialog::dialog_handler {
public:
    // Messages go to out, failures to err.
    tester_automation(tester_ui& ui, automation_options options, FILE* out, FILE* err);

    void on_init_dialog(zav_dialog::dialog_window& window) override;
    void on_destroy() override { ui_.on_destroy(); }
    void on_command(int id, int code) override { ui_.on_command(id, code); }
    void on_timer(int id) override;
    // Notes when the connection is lost during the test and when it is back,
    // and takes WM_TESTER_INTERRUPT.
    void on_notify(uint32_t message, uint64_t wparam, int64_t lparam) override;

    // exit_done unless something asked for failed (a message then went to err).
    int exit_code() const { return exit_code_; }
    // The signal that stopped the run; 0 when none did.
    int interrupted_by() const { return interrupted_by_; }

private:
    enum class stage { idle, finding, connecting, running, done };
    void step();
    // Prints why on err, closes the dialog and leaves code as the exit code.
    void fail(const std::string& why, int code = exit_failed);
    void say(const std::string& text);
    // The first results line at or after line_cursor_ containing text; -1 when none.
    int find_line(const char* text);
    // Results lines from index from on that contain text.
    int count_lines(int from, const char* text) const;
    // "127.0.0.1:5960" or "\"NAME\" (ADDRESS)": the source as messages name it.
    std::string source_text() const;
    void start_test();
    void finish_test();
    // A signal asked the run to stop: the test, if one runs, ends and is
    // saved as at its end; any other stage ends at once.
    void interrupt(int signal_number);
    // Saves the selected results line into folder; true when it said
    // "Results saved", else the lines it added after its failure.
    bool save_into(const std::string& folder, std::vector<std::string>& messages);
    // "CSV file: PATH" for each file the last save of saved wrote.
    void list_files(const results& saved);

    tester_ui& ui_;
    const automation_options options_;
    FILE* const out_;
    FILE* const err_;
    zav_dialog::dialog_window* window_ = nullptr;
    stage stage_ = stage::idle;
    int64_t stage_start_ns_ = 0;
    bool waited_for_user_ = false;  // the user chooses and connects the source in the window
    int line_cursor_ = 0;
    int connected_line_ = -1;   // "Connected to source" that started the test
    int test_first_line_ = -1;  // the first line after "Test started"
    // When the connection went down during the test and has not come back
    // since (the dialog's clock); -1 while it is up.
    int64_t lost_at_ns_ = -1;
    int exit_code_ = exit_done;
    bool failed_ = false;
    int interrupted_by_ = 0;
};

}  // namespace latency_app
