// The command-line automation over the headless dialog and the fake
// libraries, and the headless script language it shares the loop with.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialog/headless_script.h"
#include "app/dialog/headless_window.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/tester_automation.h"
#include "app/tester/tester_ui.h"
#include "app/tester/tests/fake_decoder.h"
#include "app/tester/tests/fakes/fake_find.h"
#include "app/tester/tests/fakes/fake_receive.h"
#include "app/tester/tests/latency_harness.h"
#include "app/tester/tests/scratch_folder.h"

namespace latency_app {
namespace {

using zav_dialog::headless_window;

// A FILE* whose text the test reads afterwards.
struct captured_file {
    char* data = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&data, &size);
    ~captured_file() {
        if (file) std::fclose(file);
        std::free(data);
    }
    std::string text() {
        std::fflush(file);
        return std::string(data, size);
    }

};

class automation_test : public ::testing::Test {
protected:
    void SetUp() override {
        zav_fakes::reset_receive_fakes();
        zav_fakes::reset_find_fakes();
        set_monotonic_clock(&zav_dialog::headless_fake_clock_ns);
    }
    void TearDown() override {
        set_monotonic_clock(nullptr);
        zav_fakes::set_auto_connect(false);
        zav_fakes::reset_receive_fakes();
        zav_fakes::reset_find_fakes();
    }
    // Runs the dialog with the automation until it closes itself; its exit code.
    int run(const automation_options& options) {
        tester_ui ui;
        tester_automation driver(ui, options, out.file, err.file);
        headless_window window(tester_dialog(), headless_window::options{true});
        window.echo_list_lines(out.file);
        window.open(driver);
        EXPECT_TRUE(window.run_until_ended(20000));
        window.close();
        return driver.exit_code();
    }

    captured_file out, err;
};

automation_options options_for(std::string source, std::string address, int seconds, std::string folder) {
    automation_options o;
    o.source = std::move(source);
    o.source_address = std::move(address);
    o.run_seconds = seconds;
    o.folder = std::move(folder);
    return o;
}

TEST_F(automation_test, finds_the_source_by_part_of_its_name_and_an_exact_name_wins) {
    const std::pair<std::vector<zav_fakes::fake_source>, const char*> cases[] = {
        {{{"HOST (other)", "a:1"}, {"HOST (Latency demo 7)", "b:2"}}, "Latency demo"},
        {{{"A (src) 2", "a:1"}, {"A (src)", "b:2"}}, "A (src)"},
    };
    for (const auto& [listed, wanted] : cases) {
        zav_fakes::reset_receive_fakes();
        zav_fakes::set_auto_connect(true);
        zav_fakes::set_sources(listed);
        testing::scratch_folder folder;
        // The fake source sends nothing, so the run fails for want of video,
        // but only once it has connected to the source it found.
        EXPECT_EQ(run(options_for(wanted, "", 3, folder.path().string())), exit_failed) << wanted;
        ASSERT_NE(zav_fakes::last_receiver(), nullptr) << wanted;
        EXPECT_EQ(zav_fakes::last_receiver()->source_address, "b:2") << wanted;
    }
}

// Everything that must end a run without a result, and how it says so: what
// can never work is refused before anything connects (exit 2), what fails on
// the way ends with exit 1; none of them claims a save.
TEST_F(automation_test, runs_that_cannot_measure_end_with_the_reason_and_no_save) {
    testing::scratch_folder scratch;
    std::ofstream(scratch.path() / "plain") << "x";
    const std::string plain = (scratch.path() / "plain").string();
    enum class peer { none, silent, closes_at_once };
    struct failure_case {
        automation_options options;
        peer source;
        int exit_code;
        std::string message;
        bool connects;
    };
    const failure_case cases[] = {
        // The swatch first flips 2 s into the test, and a test ends just
        // before its length is out.
        {options_for("", "127.0.0.1:5961", 1, ""), peer::silent, exit_refused,
         "--run-latency-test 1 can measure no flip: the swatch first flips 2 s into the test, so the shortest test "
         "is 3 s",
         false},
        {options_for("", "127.0.0.1:5961", 2, ""), peer::silent, exit_refused,
         "--run-latency-test 2 can measure no flip", false},
        {options_for("", "127.0.0.1:5961", 0, ""), peer::silent, exit_refused,
         "--run-latency-test takes 3 to 86400 seconds", false},
        {options_for("", "127.0.0.1:5961", 3, plain + "/sub"), peer::silent, exit_refused,
         "the folder " + plain + "/sub/ cannot be made: " + plain + "/sub: Not a directory", false},
        {options_for("", "127.0.0.1:5961", 3, plain), peer::silent, exit_refused,
         "the folder " + plain + "/ cannot be used: Not a directory", false},
        {options_for("", "foo", 3, ""), peer::silent, exit_refused, "the source address \"foo\" has no port", false},
        {options_for("", "127.0.0.1:99999", 3, ""), peer::silent, exit_refused,
         "the port \"99999\" of the source address \"127.0.0.1:99999\" is not a number from 1 to 65535", false},
        {options_for("", "127.0.0.1:abc", 3, ""), peer::silent, exit_refused, "the port \"abc\"", false},
        {options_for("nowhere", "", 3, ""), peer::none, exit_failed,
         "no source named \"nowhere\" was found within 30 s", false},
        {options_for("", "127.0.0.1:9", 3, ""), peer::none, exit_failed,
         "the connection to 127.0.0.1:9 did not come up within 30 s", true},
        {options_for("", "127.0.0.1:5961", 3, scratch.path().string()), peer::silent, exit_failed,
         "no video arrived from 127.0.0.1:5961 during the 3 s test: the connection was up, but the source sent "
         "nothing",
         true},
        {options_for("", "127.0.0.1:5961", 3, scratch.path().string()), peer::closes_at_once, exit_failed,
         "the latency test did not start: the source 127.0.0.1:5961 closed the connection as soon as it was made",
         true},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.message);
        zav_fakes::reset_receive_fakes();
        zav_fakes::set_auto_connect(c.source == peer::silent);
        captured_file out, err;
        tester_ui ui;
        tester_automation driver(ui, c.options, out.file, err.file);
        headless_window window(tester_dialog(), headless_window::options{true});
        window.echo_list_lines(out.file);
        window.open(driver);
        if (c.source == peer::closes_at_once && zav_fakes::last_receiver()) {
            zav_fakes::last_receiver()->report_connection(true);
            zav_fakes::last_receiver()->report_connection(false);
        }
        EXPECT_TRUE(window.run_until_ended(20000));
        window.close();
        EXPECT_EQ(driver.exit_code(), c.exit_code);
        ASSERT_EQ(zav_fakes::last_receiver() != nullptr, c.connects);
        // An address alone goes to the receive library without a name, so
        // that it connects at once whatever the port, with no lookup first.
        if (c.connects && !c.options.source_address.empty()) {
            EXPECT_EQ(zav_fakes::last_receiver()->source_name, "");
            EXPECT_EQ(zav_fakes::last_receiver()->source_address, c.options.source_address);
        }
        EXPECT_NE(err.text().find("Testing.ZAV.Latency: " + c.message), std::string::npos) << err.text();
        // Nor does it offer results to save that it does not save.
        EXPECT_EQ(out.text().find("saved"), std::string::npos) << out.text();
        EXPECT_EQ(out.text().find("[ID: "), std::string::npos) << out.text();
        // Only the folder named by the run is touched, and only to prove it.
        EXPECT_EQ(scratch.names(), std::set<std::string>{"plain"});
    }
}

// SIGINT or SIGTERM reaches the dialog as WM_TESTER_INTERRUPT: whatever the
// run is waiting for ends at once, with 128 + the signal's number and a line
// that says where it stopped; no stage before video saves anything.
TEST_F(automation_test, a_signal_ends_every_stage_with_where_it_stopped_and_saves_nothing_without_video) {
    testing::scratch_folder scratch;
    struct interrupt_case {
        automation_options options;
        bool connects;       // the fake source answers the connection
        const char* wait;    // the line after which the signal comes; null: at once
        int signal_number;
        std::string message;  // empty: none
    };
    const std::string folder = scratch.path().string();
    const interrupt_case cases[] = {
        {options_for("nowhere", "", 20, folder), false, nullptr, SIGINT,
         "stopped by SIGINT while looking for a source named \"nowhere\": no test was run"},
        {options_for("", "127.0.0.1:9", 20, folder), false, nullptr, SIGTERM,
         "stopped by SIGTERM while connecting to 127.0.0.1:9: no test was run"},
        {options_for("", "127.0.0.1:5961", 20, folder), true, "Test started", SIGINT,
         "stopped by SIGINT 0.0 s into the 20 s test, before any video arrived from 127.0.0.1:5961: nothing saved"},
        // Nothing asked of the automation: the signal closes the dialog.
        {automation_options{}, false, nullptr, SIGINT, "stopped by SIGINT"},
    };
    for (const interrupt_case& c : cases) {
        SCOPED_TRACE(c.message);
        zav_fakes::reset_receive_fakes();
        zav_fakes::set_auto_connect(c.connects);
        captured_file out, err;
        tester_ui ui;
        tester_automation driver(ui, c.options, out.file, err.file);
        headless_window window(tester_dialog(), headless_window::options{true});
        window.echo_list_lines(out.file);
        window.open(driver);
        if (c.wait) {
            // The fake source's thread reports the connection in real time; the
            // automation's steps then run on the fake clock, moved until the line comes.
            ASSERT_TRUE(window.wait_line("Connected to source", 10000));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            auto seen = [&] {
                const auto& lines = window.line_log();
                return std::find(lines.begin(), lines.end(), c.wait) != lines.end();
            };
            while (!seen() && std::chrono::steady_clock::now() < deadline) window.wait(10);
            ASSERT_TRUE(seen());
        }
        window.send_notify(WM_TESTER_INTERRUPT, static_cast<uint64_t>(c.signal_number), 0);
        EXPECT_TRUE(window.run_until_ended(20000));
        window.close();
        EXPECT_EQ(driver.exit_code(), exit_interrupted_base + c.signal_number);
        EXPECT_EQ(err.text(), "Testing.ZAV.Latency: " + c.message + "\n");
        EXPECT_EQ(out.text().find("saved"), std::string::npos) << out.text();
        EXPECT_EQ(out.text().find("[ID: "), std::string::npos) << out.text();
        EXPECT_TRUE(scratch.names().empty());
    }
}

// A run against a fake source that shows what the swatch shows: one frame of
// the new colour 20 ms after every flip, each analysed before the dialog's
// clock moves on. before_frame runs after the flip, before that frame; once
// it has set source_gone, no frame comes any more.
class measured_run : public automation_test {
protected:
    bool source_gone = false;
    headless_window* window_for_interrupt = nullptr;  // while run_measured runs
    int run_measured(const automation_options& options, std::function<void(int flip)> before_frame = {}) {
        zav_fakes::set_auto_connect(true);
        tester_ui ui(testing::fake_factory(std::make_shared<testing::decoder_script>()));
        tester_automation driver(ui, options, out.file, err.file);
        headless_window window(tester_dialog(), headless_window::options{true});
        window_for_interrupt = &window;
        window.echo_list_lines(out.file);
        window.open(driver);
        // The fake source's thread reports the connection; the loop below
        // would outrun it on the fake clock.
        EXPECT_TRUE(window.wait_line("Connected to source", 10000));
        int shown = 0, flips = 0;
        int64_t timestamp = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!window.ended() && std::chrono::steady_clock::now() < deadline) {
            window.wait(10);
            if (ui.swatch_state() == shown || ui.swatch_state() == 0) continue;
            shown = ui.swatch_state();
            if (before_frame) before_frame(flips);
            ++flips;
            if (source_gone) continue;
            window.wait(20);
            testing::frame_shape shape;
            shape.which = shown == 2 ? 1 : 0;  // red is the colour of flip state true
            const std::vector<uint8_t> payload = testing::make_payload(shape);
            zav_fakes::last_receiver()->deliver_video(
                zav_fakes::make_video_info(shape.fourcc, 64, 64, static_cast<uint32_t>(payload.size()), ++timestamp),
                payload);
            EXPECT_TRUE(window.wait_line("detected in", 10000));
        }
        EXPECT_TRUE(window.ended());
        window.close();
        return driver.exit_code();
    }
    // The run said it saved into the folder, whose tick file holds one flip of 20 ms.
    void expect_one_flip_saved_into(const testing::scratch_folder& folder) {
        EXPECT_NE(out.text().find("Results saved\nCSV file: " + folder.path().string() + "/"), std::string::npos)
            << out.text();
        EXPECT_EQ(csv_rows(only_file(folder, " Latency Tick Timings.csv")),
                  (std::vector<std::string>{"Enabled,Latency (milliseconds),Latency (microseconds)", "1,20,20000"}));
    }
    static std::vector<std::string> csv_rows(const std::filesystem::path& file) {
        std::vector<std::string> rows;
        std::istringstream text(testing::scratch_folder::read_file(file));
        for (std::string row; std::getline(text, row);) rows.push_back(row.substr(0, row.find('\r')));
        return rows;
    }
    static std::filesystem::path only_file(const testing::scratch_folder& folder, const std::string& suffix) {
        std::filesystem::path found;
        for (const std::string& name : folder.names())
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found = folder.path() / name;
        return found;
    }
};

TEST_F(measured_run, measures_every_flip_saves_and_says_where_the_files_went) {
    testing::scratch_folder folder;
    const std::filesystem::path target = folder.path() / "new" / "results";  // made before the test
    // Six seconds: flips at 2 s and 4 s; the test ends just before the one at 6 s.
    // Meanwhile the length control shows the run's length in minutes.
    std::string shown_length;
    EXPECT_EQ(run_measured(options_for("", "127.0.0.1:5961", 6, target.string()),
                           [&](int) { shown_length = window_for_interrupt->text(idc_test_length); }),
              exit_done)
        << err.text();
    EXPECT_EQ(shown_length, "0.1");
    EXPECT_TRUE(err.text().empty()) << err.text();
    EXPECT_NE(out.text().find("Red detected in 20 ms\nGreen detected in 20 ms\nTest stopped\n"), std::string::npos)
        << out.text();
    EXPECT_NE(out.text().find("] Save results\nResults saved\nCSV file: " + target.string() + "/"), std::string::npos)
        << out.text();
    size_t csv_lines = 0;
    for (size_t at = out.text().find("CSV file: "); at != std::string::npos; at = out.text().find("CSV file: ", at + 1))
        ++csv_lines;
    EXPECT_EQ(csv_lines, 2u);  // frames and ticks; no GOP file for an intra stream
}

TEST(automation_minutes_text, shows_a_length_in_seconds_as_minutes) {
    const std::pair<int, const char*> cases[] = {{30, "0.5"}, {60, "1"},       {90, "1.5"},   {20, "0.33"},
                                                 {3, "0.05"}, {45, "0.75"},    {59, "0.98"},  {119, "1.98"},
                                                 {5, "0.08"}, {86400, "1440"}, {3599, "59.98"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(minutes_text(seconds), text) << seconds;
}

// Runs started in the same second share their id text: this run finds the
// plain names taken by another run's files and saves under " (2)", and
// names only the files it wrote, not the other run's beside them.
TEST_F(measured_run, names_only_its_own_files_beside_another_runs_of_the_same_second) {
    testing::scratch_folder folder;
    const std::string others = "other run's";
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 1; t <= now + 60; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char id[32];
        std::strftime(id, sizeof id, "%Y-%m-%d %H%M%S", &local);
        for (const char* suffix : {" Latency Frame Timings.csv", " Latency Tick Timings.csv"})
            std::ofstream(folder.path() / (std::string(id) + suffix)) << others;
    }
    const std::set<std::string> before = folder.names();
    EXPECT_EQ(run_measured(options_for("", "127.0.0.1:5961", 3, folder.path().string())), exit_done) << err.text();

    std::vector<std::string> named;
    std::istringstream lines(out.text());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("CSV file: ", 0) == 0) named.push_back(line.substr(10));
    std::set<std::string> written;
    for (const std::string& name : folder.names())
        if (!before.count(name)) written.insert((folder.path() / name).string());
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), written) << out.text();
    EXPECT_EQ(named.size(), 2u) << out.text();  // frames and ticks
    for (const std::string& file : named) {
        EXPECT_NE(file.find(" (2) Latency "), std::string::npos) << file;
        EXPECT_NE(testing::scratch_folder::read_file(file), others) << file;
    }
}

TEST_F(measured_run, the_shortest_test_that_is_taken_measures_its_one_flip) {
    testing::scratch_folder folder;
    // Its one flip at 2 s, the end a millisecond before 3 s.
    EXPECT_EQ(run_measured(options_for("", "127.0.0.1:5961", shortest_automated_test_s, folder.path().string())),
              exit_done)
        << err.text();
    EXPECT_NE(out.text().find("Test started\nRed detected in 20 ms\nTest stopped\n"), std::string::npos) << out.text();
}

TEST_F(measured_run, a_flip_seen_after_a_disconnection_is_listed_apart_and_left_out_of_the_measured_rows) {
    testing::scratch_folder folder;
    const int code = run_measured(options_for("", "127.0.0.1:5961", 5, folder.path().string()), [](int flip) {
        if (flip != 1) return;
        // The second flip falls into an outage of the connection.
        zav_fakes::last_receiver()->report_connection(false);
        zav_fakes::last_receiver()->report_connection(true);
    });
    EXPECT_EQ(code, exit_done) << err.text();
    EXPECT_NE(out.text().find("Red detected in 20 ms\n"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("Disconnection detected from source\nConnected to source\n"
                              "Green detected in 20 ms across a disconnection: not counted as a latency\n"),
              std::string::npos)
        << out.text();
    // Both frames are rows of the frame file, only the first one measured;
    // the tick file holds the first flip alone.
    const auto frames = csv_rows(only_file(folder, " Latency Frame Timings.csv"));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].substr(0, 12), "0,1,1,20000,");
    EXPECT_EQ(frames[2].substr(0, 8), "0,1,0,0,");
    expect_one_flip_saved_into(folder);
}

TEST_F(measured_run, a_source_lost_and_not_back_by_the_end_fails_the_run_and_keeps_what_was_measured) {
    testing::scratch_folder folder;
    // Flips at 2, 4 and 6 s; the source goes for good with the second one.
    const int code = run_measured(options_for("", "127.0.0.1:5961", 7, folder.path().string()), [&](int flip) {
        if (flip != 1) return;
        zav_fakes::last_receiver()->report_connection(false);
        source_gone = true;
    });
    EXPECT_EQ(code, exit_failed);
    EXPECT_NE(out.text().find("Red detected in 20 ms\nDisconnection detected from source\nTest stopped\n"),
              std::string::npos)
        << out.text();
    EXPECT_EQ(err.text(), "Testing.ZAV.Latency: the source 127.0.0.1:5961 was lost 4.0 s into the 7 s test and was "
                          "not back by its end: 1 flip measured before it, the results up to then saved into " +
                              folder.path().string() + "/\n");
    expect_one_flip_saved_into(folder);
}

TEST_F(measured_run, a_test_stopped_by_a_signal_saves_what_it_measured_and_says_where) {
    testing::scratch_folder folder;
    // Flips at 2 and 4 s of a 20 s test; SIGINT comes with the second.
    automation_options options = options_for("", "127.0.0.1:5961", 20, folder.path().string());
    const int code = run_measured(options, [&](int flip) {
        if (flip != 1) return;
        window_for_interrupt->send_notify(WM_TESTER_INTERRUPT, SIGINT, 0);
        source_gone = true;
    });
    EXPECT_EQ(code, exit_interrupted_base + SIGINT);
    EXPECT_NE(out.text().find("Red detected in 20 ms\nTest stopped\n"), std::string::npos) << out.text();
    EXPECT_EQ(err.text(), "Testing.ZAV.Latency: stopped by SIGINT 4.0 s into the 20 s test: 1 flip measured, the "
                          "results up to then saved into " +
                              folder.path().string() + "/\n");
    expect_one_flip_saved_into(folder);
}

TEST_F(measured_run, results_that_cannot_be_saved_at_the_end_go_to_the_fallback_folder) {
    testing::scratch_folder folder, fallback;
    const std::filesystem::path target = folder.path() / "results";
    automation_options options = options_for("", "127.0.0.1:5961", 5, target.string());
    options.fallback_folders = {target.string(), fallback.path().string()};
    const int code = run_measured(options, [&](int flip) {
        if (flip != 1) return;
        // The folder was fine at the start and is gone at the end.
        std::filesystem::remove_all(target);
        std::ofstream(target) << "x";
    });
    EXPECT_EQ(code, exit_failed);
    EXPECT_NE(err.text().find("Testing.ZAV.Latency: the results could not be saved into " + target.string() +
                              "/; they were saved into " + fallback.path().string() + "/ instead\n"
                              "  Results[FT]: error opening file " + target.string() + "/"),
              std::string::npos)
        << err.text();
    EXPECT_NE(err.text().find("Latency Frame Timings.csv: Not a directory"), std::string::npos) << err.text();
    EXPECT_NE(out.text().find("Failed to save results\n"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("Results saved\nCSV file: " + fallback.path().string() + "/"), std::string::npos)
        << out.text();
    EXPECT_EQ(csv_rows(only_file(fallback, " Latency Tick Timings.csv")).size(), 3u);
}

TEST_F(measured_run, results_that_no_folder_takes_are_not_offered_as_saved) {
    testing::scratch_folder folder;
    const std::filesystem::path target = folder.path() / "results";
    automation_options options = options_for("", "127.0.0.1:5961", 5, target.string());
    options.fallback_folders = {target.string()};
    const int code = run_measured(options, [&](int flip) {
        if (flip != 1) return;
        std::filesystem::remove_all(target);
        std::ofstream(target) << "x";
    });
    EXPECT_EQ(code, exit_failed);
    EXPECT_NE(err.text().find("the results could not be saved into " + target.string() + "/, nor into any of "),
              std::string::npos)
        << err.text();
    EXPECT_NE(out.text().find("Test stopped\nFailed to save results\n"), std::string::npos) << out.text();
    EXPECT_EQ(out.text().find("[ID: "), std::string::npos) << out.text();
    EXPECT_EQ(out.text().find("CSV file"), std::string::npos) << out.text();
}

// The script language, on a small dialog of its own.
constexpr zav_dialog::control_def script_controls[] = {
    {7, zav_dialog::control_kind::push_button, "Go", 0, 0, 10, 10},
    {8, zav_dialog::control_kind::list_box, "", 0, 0, 10, 10},
    {9, zav_dialog::control_kind::edit, "", 0, 0, 10, 10},
};

class echo_handler : public zav_dialog::dialog_handler {
public:
    void on_init_dialog(zav_dialog::dialog_window& w) override { window = &w; }
    void on_destroy() override {}
    void on_command(int id, int code) override {
        if (id == zav_dialog::id_cancel) window->end_dialog(0);
        if (id == 7 && code == zav_dialog::bn_clicked) window->list_add(8, "go " + window->text(9));
    }
    void on_timer(int) override {}
    void on_notify(uint32_t, uint64_t, int64_t) override {}
    zav_dialog::dialog_window* window = nullptr;
};

TEST(headless_script, runs_commands_and_reports_the_first_failed_expectation_with_its_line) {
    struct script_case {
        const char* text;
        int result;
        const char* message;
    };
    const script_case cases[] = {
        {"# comment\ntype 9 \"a \\\"b\\\"\"\nclick 7\nexpect-line -1 \"go a \\\"b\\\"\"\nexpect-lines 1\nquit\n", 0, ""},
        {"click 7\nexpect-line 0 \"go x\"\n", 1, "script line 2 (expect-line): line 0 is \"go \", expected \"go x\""},
        {"expect-enabled 7 off\n", 1, "script line 1 (expect-enabled): control 7 is enabled, expected off"},
        {"wait-line \"never\" 20\n", 1, "no line containing \"never\" within 20 ms"},
        {"click 99\n", 1, "there is no control 99"},
    };
    for (const script_case& c : cases) {
        std::vector<zav_dialog::script_command> commands;
        std::string error;
        ASSERT_TRUE(zav_dialog::parse_script(c.text, commands, error)) << error;
        echo_handler handler;
        headless_window window({"t", 10, 10, script_controls}, {});
        window.open(handler);
        captured_file err;
        EXPECT_EQ(zav_dialog::run_script(window, commands, err.file), c.result) << c.text;
        EXPECT_NE(err.text().find(c.message), std::string::npos) << err.text();
    }
}

TEST(headless_script, refuses_unknown_commands_wrong_arities_and_open_quotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"click 7\nfly 3\n", "line 2: unknown command 'fly'"},
        {"click\n", "line 1: wrong number of arguments for 'click'"},
        {"expect-line 0 \"open\n", "line 1: unterminated quoted text"},
    };
    for (const auto& [text, message] : cases) {
        std::vector<zav_dialog::script_command> commands;
        std::string error;
        EXPECT_FALSE(zav_dialog::parse_script(text, commands, error));
        EXPECT_EQ(error, message);
    }
}

}  // namespace
}  // namespace latency_app
