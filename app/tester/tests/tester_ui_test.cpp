// The main dialog over the headless back end, with the fake receive and find
// libraries calling back from threads of their own, on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dialog/headless_window.h"
#include "app/tester/keyframe_tester.h"
#include "app/tester/latency_tester.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/tester_ui.h"
#include "app/tester/tests/fakes/fake_find.h"
#include "app/tester/tests/fakes/fake_receive.h"
#include "app/tester/tests/scratch_folder.h"

namespace latency_app {
namespace {

using zav_dialog::headless_window;

// The order here fixes what each digit of a states() string means: position i is all_buttons[i].
// Adding, removing or moving an entry means rewriting every literal such as "00100011101", which
// has one digit for each of the eleven controls.
constexpr int all_buttons[] = {idc_source,        idc_connect,       idc_disconnect,  idc_latency_test,
                               idc_keyframe_test, idc_stop_test,     idc_test_length, idc_test_length_spin,
                               idc_results,       idc_save,          idc_clear};

// Opens a real tester_ui in a headless window for each test. The tests act as the user through the
// window, as the network through the fakes, and as time through window->wait. The fakes and the
// clock are process-wide, so they are reset on both sides of every test.
class dialog_test : public ::testing::Test {
protected:
    void SetUp() override {
        // The fakes come first: the dialog calls into them while it opens, and a test expects
        // exactly one startup since this reset.
        zav_fakes::reset_receive_fakes();
        zav_fakes::reset_find_fakes();
        // Set before the dialog exists, so that no time is read from the real clock and later
        // compared with fake time.
        set_monotonic_clock(&zav_dialog::headless_fake_clock_ns);
        ui = std::make_unique<tester_ui>();
        window = std::make_unique<headless_window>(tester_dialog(), headless_window::options{true});
        window->open(*ui);
    }
    void TearDown() override {
        window.reset();  // closes the dialog first: the dialog object outlives its window
        ui.reset();
        // The fake clock goes only when neither the window nor the dialog is left to read it.
        set_monotonic_clock(nullptr);
        zav_fakes::reset_receive_fakes();
        zav_fakes::reset_find_fakes();
    }

    // "1" for every enabled control of all_buttons, "0" for the others.
    std::string states() const {
        // One digit per control, so a single comparison covers the whole button state and a
        // failure shows which position differs.
        std::string out;
        for (int id : all_buttons) out += window->is_enabled(id) ? '1' : '0';
        return out;
    }
    std::vector<std::string> lines() const {
        // A copy, so a test can keep the lines of one moment and compare them after the list has
        // grown.
        std::vector<std::string> out;
        for (int i = 0; i < window->list_count(idc_results); ++i) out.push_back(window->list_text(idc_results, i));
        return out;
    }
    std::vector<std::string> combo_items() const {
        std::vector<std::string> out;
        for (int i = 0; i < window->combo_count(idc_source); ++i) out.push_back(window->combo_text(idc_source, i));
        return out;
    }
    // Changes only what the finder will report. The combo box shows it after the next refresh,
    // which comes from the timer, from opening the list or from a Disconnect. The address is made
    // from the name, "A (one)" giving "addr:A (one)", so a test can tell which of the two reached
    // the receiver.
    void list_sources(std::vector<std::string> names) {
        std::vector<zav_fakes::fake_source> sources;
        for (auto& name : names) sources.push_back({name, "addr:" + name});
        zav_fakes::set_sources(std::move(sources));
    }
    // Lists one source, selects it, connects and waits for the connection.
    void connect(bool report = true) {
        // The source must be listed before it can be selected, and selected before Connect is
        // enabled, hence this order. The ASSERT macros return from the function they stand in, so
        // the helper has to return void.
        list_sources({"HOST (source)"});
        window->wait(source_refresh_ms);
        ASSERT_TRUE(window->select(idc_source, 0));
        ASSERT_TRUE(window->click(idc_connect));
        ASSERT_NE(zav_fakes::last_receiver(), nullptr);
        // With report false the dialog stays between Connect and the first connection report: a
        // receiver exists, Disconnect is enabled and the test buttons are not.
        if (!report) return;
        zav_fakes::last_receiver()->report_connection(true);
        ASSERT_TRUE(window->wait_line("Connected to source", 5000));
    }

    std::unique_ptr<tester_ui> ui;
    std::unique_ptr<headless_window> window;
};

//                          combo conn disc lat key stop len spin list save clear
constexpr char initial_states[] = "10000011101";

// In initial_states the source list, the length with its up-down, the results list and Clear are
// enabled. Save stays off because no result is selected.
TEST_F(dialog_test, starts_with_the_source_list_only_and_a_zero_length) {
    EXPECT_EQ(states(), initial_states);
    EXPECT_EQ(window->control(idc_source)->cue_banner, "Select a source");
    EXPECT_EQ(window->text(idc_test_length), "0");
    EXPECT_EQ(window->title(), "ZAV Latency Tester - 2.2.3.0");
    EXPECT_TRUE(window->maximized());
    EXPECT_EQ(window->timer_period(idt_sources), source_refresh_ms);
    // Colours have red in the lowest byte, as a Windows COLORREF does, so 0xFF0000 is blue; a red
    // flip is 0x0000FF.
    EXPECT_EQ(window->control(idc_swatch)->colour, 0xFF0000u);
    EXPECT_EQ(zav_fakes::startup_count(), 1);

    // Nothing on the network: the list stays empty and Connect does nothing.
    window->wait(2 * source_refresh_ms);
    EXPECT_EQ(window->combo_count(idc_source), 0);
    EXPECT_FALSE(window->click(idc_connect));
    // click() has just been refused because the button is disabled. command() sends the
    // notification past that check, so the handler itself has to cope with having no selection.
    window->command(idc_connect, zav_dialog::bn_clicked);
    EXPECT_EQ(zav_fakes::last_receiver(), nullptr);
    EXPECT_EQ(states(), initial_states);

    // Enter does nothing; the close box ends the dialog.
    window->command(1, zav_dialog::bn_clicked);
    EXPECT_FALSE(window->ended());
    // Unlike Enter above, the cancel command has to end the dialog.
    window->command(zav_dialog::id_cancel, zav_dialog::bn_clicked);
    EXPECT_TRUE(window->ended());
}

// Each case selects "B (two)", changes the sources and lets one refresh pass. The selection is
// followed by exact name and not by index: with a new entry in front, B moves from 1 to 2 and
// stays selected, while "b (two)" or a trailing blank counts as another source and leaves -1, no
// selection.
TEST_F(dialog_test, a_refresh_keeps_the_selection_only_for_the_same_name_bytes) {
    struct refresh_case {
        std::vector<std::string> listed;
        int selection;
    };
    const refresh_case cases[] = {
        {{"A (one)", "B (two)"}, 1},            // unchanged
        {{"0 (new)", "A (one)", "B (two)"}, 2},  // moved: followed by name
        {{"A (one)", "b (two)"}, -1},           // case differs
        {{"A (one)", "B (two) "}, -1},          // a trailing blank
        {{"A (one)"}, -1},                      // gone
    };
    for (const refresh_case& c : cases) {
        // Puts the starting list back, since the case before may have left other items and no
        // selection.
        list_sources({"A (one)", "B (two)"});
        window->wait(source_refresh_ms);
        ASSERT_TRUE(window->select_text(idc_source, "B (two)"));
        ASSERT_TRUE(window->is_enabled(idc_connect));

        list_sources(c.listed);
        window->wait(source_refresh_ms);
        EXPECT_EQ(combo_items(), c.listed);
        EXPECT_EQ(window->combo_selection(idc_source), c.selection) << c.listed.back();
        // Connect follows the selection: a refresh that loses the source also has to disable the
        // button.
        EXPECT_EQ(window->is_enabled(idc_connect), c.selection >= 0) << c.listed.back();
    }
    // Every refresh gives the previous list back.
    EXPECT_EQ(zav_fakes::source_lists_outstanding(), 1);
}

TEST_F(dialog_test, the_list_is_frozen_while_dropped_down_and_while_connected) {
    list_sources({"A (one)"});
    // There is no wait before this, so the item can only come from the refresh that opening the
    // list makes.
    ASSERT_TRUE(window->dropdown(idc_source));  // opening refreshes first
    EXPECT_EQ(combo_items(), std::vector<std::string>{"A (one)"});

    list_sources({"A (one)", "B (two)"});
    // Two periods, so the refresh timer has come due while the list is open. Items changing under
    // the user's pointer would make a click select the wrong source.
    window->wait(2 * source_refresh_ms);
    EXPECT_EQ(window->combo_count(idc_source), 1);
    ASSERT_TRUE(window->closeup(idc_source));
    window->wait(source_refresh_ms);
    EXPECT_EQ(window->combo_count(idc_source), 2);

    ASSERT_TRUE(window->select(idc_source, 0));
    // No connection is reported here: having clicked Connect is enough to freeze the list.
    ASSERT_TRUE(window->click(idc_connect));
    list_sources({"C (three)"});
    window->wait(2 * source_refresh_ms);
    EXPECT_FALSE(window->dropdown(idc_source));  // disabled while connected
    EXPECT_EQ(window->combo_count(idc_source), 2);

    // Disconnect refreshes at once with what changed meanwhile.
    ASSERT_TRUE(window->click(idc_disconnect));
    // Again without a wait, so the new content cannot come from the timer.
    EXPECT_EQ(combo_items(), std::vector<std::string>{"C (three)"});
}

// Follows the buttons through one whole connection. Connect alone gives "00100011101", the first
// report turns the two test buttons on ("00111011101"), a lost connection turns them off again but
// leaves Disconnect, and Disconnect brings back the list and Connect.
TEST_F(dialog_test, connect_and_disconnect_follow_the_connection_reports) {
    list_sources({"HOST (source)"});
    window->wait(source_refresh_ms);
    ASSERT_TRUE(window->select(idc_source, 0));
    EXPECT_EQ(states(), "11000011101");
    ASSERT_TRUE(window->click(idc_connect));
    EXPECT_EQ(states(), "00100011101");
    // The pointer is kept because the fake can still be asked after the dialog has destroyed it,
    // as destroyed() is below.
    zav_fakes::fake_receiver* fake = zav_fakes::last_receiver();
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->source_name, "HOST (source)");
    EXPECT_EQ(fake->source_address, "addr:HOST (source)");
    EXPECT_NE(fake->callbacks, nullptr);

    fake->report_connection(true);
    ASSERT_TRUE(window->wait_line("Connected to source", 5000));
    EXPECT_EQ(states(), "00111011101");
    fake->report_connection(false);
    ASSERT_TRUE(window->wait_line("Disconnection detected from source", 5000));
    EXPECT_EQ(states(), "00100011101");
    fake->report_connection(true);
    ASSERT_TRUE(window->wait_line("Connected to source", 5000));

    ASSERT_TRUE(window->click(idc_disconnect));
    // Checked right after the click, so the buttons change in the handler itself and do not wait
    // for a report from the receiver.
    EXPECT_EQ(states(), "11000011101");
    EXPECT_TRUE(fake->destroyed());
    // The connection's last report comes after the handler, and changes nothing.
    ASSERT_TRUE(window->wait_line("Disconnection detected from source", 5000));
    EXPECT_EQ(states(), "11000011101");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Connected to source", "Disconnection detected from source",
                                                 "Connected to source", "Disconnection detected from source"}));
}

// A source given by its address is listed after the finder's sources,
// selected, and reached by the address alone; it stays listed through
// refreshes and Connect reaches it again after a Disconnect.
TEST_F(dialog_test, a_source_given_by_address_is_listed_last_and_connected_by_its_address_alone) {
    list_sources({"A (one)", "B (two)"});
    window->wait(source_refresh_ms);
    // Connects at once, without a selection or a click by the user. The list shows name and
    // address joined by " at ", while source_name() gives back the name alone.
    ui->connect_to_address("Latency demo 7", "127.0.0.1:40123");
    EXPECT_EQ(combo_items(), (std::vector<std::string>{"A (one)", "B (two)", "Latency demo 7 at 127.0.0.1:40123"}));
    EXPECT_EQ(window->combo_selection(idc_source), 2);
    EXPECT_EQ(states(), "00100011101");
    zav_fakes::fake_receiver* fake = zav_fakes::last_receiver();
    ASSERT_NE(fake, nullptr);
    // The name is left empty for the receiver, so that the address alone decides what it connects
    // to.
    EXPECT_EQ(fake->source_name, "");
    EXPECT_EQ(fake->source_address, "127.0.0.1:40123");
    EXPECT_EQ(ui->source_name(), "Latency demo 7");

    // The longer list takes effect in the refresh that Disconnect makes. The given source stays
    // last and selected, so its index moves from 2 to 3.
    list_sources({"A (one)", "B (two)", "C (three)"});
    ASSERT_TRUE(window->click(idc_disconnect));
    EXPECT_EQ(combo_items(), (std::vector<std::string>{"A (one)", "B (two)", "C (three)",
                                                       "Latency demo 7 at 127.0.0.1:40123"}));
    EXPECT_EQ(window->combo_selection(idc_source), 3);
    EXPECT_EQ(states(), "11000011101");
    ASSERT_TRUE(window->click(idc_connect));
    // Each Connect makes a new receiver; the destroyed one is not used again.
    ASSERT_NE(zav_fakes::last_receiver(), fake);
    EXPECT_EQ(zav_fakes::last_receiver()->source_name, "");
    EXPECT_EQ(zav_fakes::last_receiver()->source_address, "127.0.0.1:40123");
}

// A dialog told not to search for sources makes no finder: its list holds
// only what it is given.
TEST(dialog_without_finder, makes_no_finder_and_lists_the_address_alone) {
    // A plain TEST, as the fixture would build the dialog with a finder; the resets that the
    // fixture does are therefore repeated by hand on both sides.
    zav_fakes::reset_receive_fakes();
    zav_fakes::reset_find_fakes();
    // Gives a finder something to find, so that the empty list below shows that none is searching.
    zav_fakes::set_sources({{"A (one)", "a:1"}});
    {
        // Declared before the window so that it is destroyed after it, the same order as in
        // TearDown.
        tester_ui ui(default_video_decoder_factory(), false);
        headless_window window(tester_dialog(), headless_window::options{true});
        window.open(ui);
        window.wait(2 * source_refresh_ms);
        EXPECT_EQ(window.combo_count(idc_source), 0);
        ui.connect_to_address("", "127.0.0.1:5961");
        EXPECT_EQ(window.combo_count(idc_source), 1);
        // With an empty name the item is the bare address, without the " at ".
        EXPECT_EQ(window.combo_text(idc_source, 0), "127.0.0.1:5961");
        window.close();
    }
    EXPECT_EQ(zav_fakes::finders_created(), 0);
    zav_fakes::reset_receive_fakes();
    zav_fakes::reset_find_fakes();
}

TEST_F(dialog_test, a_failed_create_leaves_only_disconnect) {
    zav_fakes::set_create_fails(true);
    list_sources({"HOST (source)"});
    window->wait(source_refresh_ms);
    ASSERT_TRUE(window->select(idc_source, 0));
    ASSERT_TRUE(window->click(idc_connect));
    // A refresh period passes with no receiver behind the dialog; it must neither give the list
    // back nor add a line. The user leaves this state with Disconnect, as after a working connect.
    window->wait(source_refresh_ms);
    EXPECT_EQ(states(), "00100011101");
    EXPECT_TRUE(lines().empty());
    ASSERT_TRUE(window->click(idc_disconnect));
    EXPECT_EQ(states(), "11000011101");
}

// The flag picks the word and the active test picks the pair of words: 1 is red or high bandwidth,
// 0 is green or low. A detection across a lost connection is reported for the latency test, marked
// as not counted, and gives no line in the keyframe test.
TEST_F(dialog_test, detection_lines_follow_the_kind_of_the_active_test) {
    struct detection_case {
        int button;
        uint32_t code, flag;
        int64_t ms;
        const char* line;  // null: no line
    };
    constexpr uint32_t seen = notify_code_detection, across = notify_code_detection_across_loss;
    const detection_case cases[] = {
        {idc_latency_test, seen, 1, 35, "Red detected in 35 ms"},
        {idc_latency_test, seen, 0, 1500, "Green detected in 1500 ms"},
        {idc_latency_test, across, 1, 893, "Red detected in 893 ms across a disconnection: not counted as a latency"},
        {idc_keyframe_test, seen, 1, 20, "High bandwidth detected in 20 ms"},
        {idc_keyframe_test, seen, 0, 1500, "Low bandwidth detected in 1500 ms"},
        {idc_keyframe_test, across, 0, 1500, nullptr},
    };
    connect();
    for (const detection_case& c : cases) {
        ASSERT_TRUE(window->click(c.button));
        // Counted after the start, whose own lines must not be taken for the detection's.
        const size_t before = lines().size();
        // As the tests' threads send it.
        std::thread([&] { window->send_notify(WM_TESTER_NOTIFY, notify_wparam(c.code, c.flag), c.ms); }).join();
        // The sending thread is already joined, so the send cannot depend on this thread handling
        // messages meanwhile. The 10 ms are far below the flip periods of 1500 and 2000 ms, so no
        // flip falls into the wait.
        window->wait(10);
        if (c.line) {
            ASSERT_EQ(lines().size(), before + 1) << c.line;
            EXPECT_EQ(lines().back(), c.line);
        } else {
            EXPECT_EQ(lines().size(), before);
        }
        ASSERT_TRUE(window->click(idc_stop_test));
    }
    // No test object: a late detection adds nothing; other codes neither.
    const size_t before = lines().size();
    window->send_notify(WM_TESTER_NOTIFY, notify_wparam(notify_code_detection, 1), 10);
    window->send_notify(WM_TESTER_NOTIFY, notify_wparam(notify_code_detection_across_loss, 1), 10);
    window->send_notify(WM_TESTER_NOTIFY, notify_wparam(0x429, 1), 10);
    window->wait(10);
    EXPECT_EQ(lines().size(), before);
}

// Without a test a lost connection changes the buttons. During one they have to stay as they are,
// with Stop enabled, and the same test object goes on once the connection is back.
TEST_F(dialog_test, a_lost_connection_keeps_the_test_and_the_next_one_resumes_it) {
    connect();
    ASSERT_TRUE(window->click(idc_latency_test));
    const std::string during = states();
    zav_fakes::last_receiver()->report_connection(false);
    ASSERT_TRUE(window->wait_line("Disconnection detected from source", 5000));
    EXPECT_EQ(states(), during);
    ASSERT_NE(ui->active_test(), nullptr);
    zav_fakes::last_receiver()->report_connection(true);
    ASSERT_TRUE(window->wait_line("Connected to source", 5000));
    EXPECT_EQ(states(), during);
    EXPECT_TRUE(ui->active_test()->is_running());
}

TEST_F(dialog_test, a_start_without_connection_runs_nothing_and_keeps_nothing) {
    connect(false);
    // The button is disabled without a connection, so the command is sent past it. The dialog then
    // shows a started test: Stop is on, the length is locked and the flip timer runs.
    window->command(idc_latency_test, zav_dialog::bn_clicked);
    EXPECT_EQ(states(), "00100100101");
    EXPECT_EQ(window->timer_period(idt_flip), 2000u);
    // Three flip periods. The swatch stays blue because the ticks find no running test.
    window->wait(6000);
    EXPECT_EQ(window->control(idc_swatch)->colour, 0xFF0000u);
    ASSERT_TRUE(window->click(idc_stop_test));
    // Stop has to undo the buttons and the timer, yet writes no line and keeps no result for a
    // test that never ran.
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(ui->kept_results().empty());
    EXPECT_EQ(window->timer_period(idt_flip), std::nullopt);
}

// The number is read from the front: leading blanks and a sign are accepted, and reading ends at
// the first other character, so "12x" gives 12. Text without a number gives 0, and so does one too
// large for an int, while 2147483647, the largest int, still passes.
TEST_F(dialog_test, the_length_is_read_as_typed) {
    const std::pair<const char*, int> cases[] = {
        {"", 0},    {"abc", 0}, {"0", 0},  {" 7", 7},           {"+3", 3},
        {"-2", -2}, {"12x", 12}, {"12", 12}, {"99999999999", 0}, {"2147483647", 2147483647},
    };
    for (const auto& [text, minutes] : cases) {
        ASSERT_TRUE(window->type(idc_test_length, text));
        EXPECT_EQ(ui->read_test_length(), minutes) << '"' << text << '"';
    }
    // The up-down keeps to 0..10.
    ASSERT_TRUE(window->type(idc_test_length, "9"));
    // From 9 the first step gives 10 and the second has no effect. The range binds only the
    // arrows; typed text may lie outside it, as the cases above show.
    window->step_updown(idc_test_length_spin, 1);
    window->step_updown(idc_test_length_spin, 1);
    EXPECT_EQ(window->text(idc_test_length), "10");
}

// The end is checked on flip ticks, 2000 ms apart, so one minute is 60000 / 2000 = 30 ticks. The
// waits add up to 2000 + 2000 + 54000 = 58000 ms, then 59999, where the test must still run, then
// 60000, where it must be over.
TEST_F(dialog_test, a_one_minute_latency_test_flips_and_ends_on_the_tick_at_sixty_seconds) {
    connect();
    ASSERT_TRUE(window->type(idc_test_length, "1"));
    ASSERT_TRUE(window->click(idc_latency_test));
    EXPECT_EQ(lines().back(), "Test started");
    EXPECT_EQ(states(), "00100100101");
    // Points at the live control, so colour and paints are current at each later read.
    const auto* swatch = window->control(idc_swatch);
    window->wait(2000);
    EXPECT_EQ(swatch->colour, 0x0000FFu);  // the first flip is red
    window->wait(2000);
    EXPECT_EQ(swatch->colour, 0x00FF00u);
    window->wait(54000);  // 58 s: 29 ticks
    EXPECT_NE(ui->active_test(), nullptr);
    window->wait(1999);
    EXPECT_NE(ui->active_test(), nullptr);
    window->wait(1);  // the 30th tick: its flip, then the end
    EXPECT_EQ(ui->active_test(), nullptr);
    const std::vector<std::string> got = lines();
    // Guards the indexing from the end below.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[got.size() - 2], "Test stopped");
    ASSERT_EQ(ui->kept_results().size(), 1u);
    // "[ID: " is five characters long and the id seventeen, hence substr(5, 17). Putting the id
    // back into the expected text checks what stands around it without knowing its value.
    EXPECT_EQ(got.back(), "[ID: " + std::string(got.back().substr(5, 17)) + "] Save results");
    EXPECT_EQ(got.back().substr(5, 17).size(), ui->kept_results()[0]->id_text().size());
    // A result's line carries its index in kept_results() as item data. Other lines carry -1,
    // which is how Save can tell them apart.
    EXPECT_EQ(window->list_data(idc_results, static_cast<int>(got.size()) - 1), 0);
    EXPECT_EQ(window->list_data(idc_results, static_cast<int>(got.size()) - 2), -1);
    EXPECT_EQ(swatch->colour, 0xFF0000u);
    EXPECT_EQ(swatch->paints, 1u + 30u + 1u);  // initial, 30 flips, the stop
    EXPECT_EQ(window->timer_period(idt_flip), std::nullopt);
    // The connection outlives the test, so both test buttons come back. Save stays off until the
    // result's line is selected.
    EXPECT_EQ(states(), "00111011101");
}

// A negative length is already used up at the first tick, whereas with 0 the tests elsewhere go on
// past it. The keyframe test has its own period, 1500 ms against 2000.
TEST_F(dialog_test, a_negative_length_ends_on_the_first_tick_and_the_keyframe_test_ticks_at_1500) {
    connect();
    ASSERT_TRUE(window->type(idc_test_length, "-1"));
    ASSERT_TRUE(window->click(idc_keyframe_test));
    EXPECT_EQ(window->timer_period(idt_flip), 1500u);
    window->wait(1500);
    EXPECT_EQ(ui->active_test(), nullptr);
    EXPECT_EQ(ui->kept_results().size(), 1u);
}

TEST_F(dialog_test, save_writes_the_selected_results_and_clear_starts_the_indexes_again) {
    testing::scratch_folder folder;
    connect();
    // Two keyframe tests, each with one answered request.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(window->click(idc_keyframe_test));
        window->wait(1500);  // the first flip asks for the high-bandwidth stream, request 0
        video_frame_info frame = zav_fakes::make_video_info(zav_fakes::fourcc_of("H264"), 1920, 1080, 16);
        // Quality 1 and timestamp 0 make the frame the answer to request 0. The fake clock has not
        // moved since the flip, so the time detected is 0 ms.
        frame.quality = 1;
        frame.quality_timestamp = 0;
        EXPECT_TRUE(zav_fakes::last_receiver()->deliver_video(frame, std::vector<uint8_t>(16)).completed);
        ASSERT_TRUE(window->wait_line("High bandwidth detected in 0 ms", 5000));
        ASSERT_TRUE(window->click(idc_stop_test));
    }
    ASSERT_EQ(ui->kept_results().size(), 2u);
    const int count = window->list_count(idc_results);
    const int second = count - 1;
    // The second result has index 1 although its line stands much further down: the item data
    // counts results, not lines.
    EXPECT_EQ(window->list_data(idc_results, second), 1);

    ASSERT_TRUE(window->select(idc_results, 0));  // "Connected to source"
    EXPECT_FALSE(window->is_enabled(idc_save));
    ASSERT_TRUE(window->select(idc_results, second));
    EXPECT_TRUE(window->is_enabled(idc_save));

    // No folder stands for a canceled folder dialog, which gets its own line and writes nothing.
    window->preset_folder_answer(std::nullopt);
    ASSERT_TRUE(window->click(idc_save));
    EXPECT_EQ(lines().back(), "Save canceled");
    EXPECT_TRUE(folder.names().empty());

    // Saving twice into one folder has to succeed both times and leave one file, as the name
    // depends only on the result's id.
    for (int again = 0; again < 2; ++again) {
        window->preset_folder_answer(folder.path().string());  // no trailing separator: one is added
        ASSERT_TRUE(window->click(idc_save));
        EXPECT_EQ(lines().back(), "Results saved");
    }
    const std::string id = window->list_text(idc_results, second).substr(5, 17);
    EXPECT_EQ(ui->kept_results()[1]->id_text().size(), id.size());
    // Two results are kept, but only the selected one is written.
    EXPECT_EQ(folder.names(), (std::set<std::string>{id + " Keyframe Timings.csv"}));
    EXPECT_NE(folder.read(id + " Keyframe Timings.csv").find("1,0,0"), std::string::npos);

    // A folder that cannot be written: the failure and the results' own messages.
    window->preset_folder_answer((folder.path() / "missing" / "deeper").string());
    ASSERT_TRUE(window->click(idc_save));
    std::vector<std::string> after = lines();
    // The results add their messages after the failure line, so its position is searched for. One
    // copy of the lines serves both iterators, since each call of lines() returns a new vector.
    auto failed = std::find(after.begin(), after.end(), "Failed to save results");
    ASSERT_NE(failed, after.end());
    EXPECT_NE(failed + 1, after.end()) << "no message from the results";
    EXPECT_EQ(window->list_data(idc_results, static_cast<int>(after.size()) - 1), -1);

    ASSERT_TRUE(window->click(idc_clear));
    EXPECT_EQ(window->list_count(idc_results), 0);
    EXPECT_FALSE(window->is_enabled(idc_save));
    // List and kept results are emptied together. If only one were, the indexes in the item data
    // would point at the wrong results.
    EXPECT_TRUE(ui->kept_results().empty());
    ASSERT_TRUE(window->click(idc_latency_test));
    window->wait(2000);
    ASSERT_TRUE(window->click(idc_stop_test));
    EXPECT_EQ(window->list_data(idc_results, window->list_count(idc_results) - 1), 0);
}

TEST_F(dialog_test, lines_are_cut_to_511_units_without_splitting_a_character) {
    // append_line returns the index of the new line, which is used here to read back what was
    // stored. Of 600 characters 511 remain.
    EXPECT_EQ(window->list_text(idc_results, ui->append_line(std::string(600, 'x'))), std::string(511, 'x'));
    // U+1F600 takes two units: 255 of them fill 510, the next does not fit.
    std::string faces;
    for (int i = 0; i < 300; ++i) faces += "\xF0\x9F\x98\x80";
    // The limit counts UTF-16 units, but size() counts UTF-8 bytes, four for this character: 255 *
    // 4 = 1020. A 256th would need 512 units, one too many.
    EXPECT_EQ(window->list_text(idc_results, ui->append_line(faces)).size(), 255u * 4);
    EXPECT_EQ(window->list_data(idc_results, 0), -1);
}

TEST_F(dialog_test, a_full_list_refuses_lines_and_refused_results_are_still_kept) {
    // Short lines fill it by count, long ones by bytes first.
    for (const size_t length : {size_t{4}, max_line_units}) {
        // Starts each round from an empty list, so that added is the full capacity.
        ASSERT_TRUE(window->click(idc_clear));
        const std::string line(length, 'x');
        int added = 0;
        while (ui->append_line(line) >= 0) ++added;
        // Short lines reach the limit on the number of lines. Lines of max_line_units use up the
        // bytes first, and the division drops the part that no further full line fits into.
        EXPECT_EQ(added, length == 4 ? zav_dialog::max_list_lines
                                     : static_cast<int>(zav_dialog::max_list_bytes / max_line_units));
    }
    // The long lines may have left a few bytes free. One-character lines use them up, so that
    // every later line is refused.
    while (ui->append_line("x") >= 0) {
    }
    // "Connected to source" is refused too; the buttons still follow it.
    connect(false);
    zav_fakes::last_receiver()->report_connection(true);
    // wait_line cannot be used, as the line it would look for is refused. wait(0) handles what has
    // arrived without moving the fake clock, and the real sleep gives the receiver's thread time
    // to report.
    for (int i = 0; i < 5000 && !window->is_enabled(idc_latency_test); ++i) {
        window->wait(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(window->is_enabled(idc_latency_test));
    const int full = window->list_count(idc_results);
    ASSERT_TRUE(window->click(idc_latency_test));
    ASSERT_TRUE(window->click(idc_stop_test));
    EXPECT_EQ(window->list_count(idc_results), full);
    // The result has no line to select, but it is still kept, and Clear has to drop it as well.
    EXPECT_EQ(ui->kept_results().size(), 1u);
    ASSERT_TRUE(window->click(idc_clear));
    EXPECT_TRUE(ui->kept_results().empty());
}

// Closing is not a Stop: the unfinished test leaves no result. The receiver has to be gone and the
// library shut down once by the time close() returns, since TearDown comes later.
TEST_F(dialog_test, closing_during_a_test_discards_it_and_destroys_the_connection) {
    connect();
    ASSERT_TRUE(window->click(idc_latency_test));
    zav_fakes::fake_receiver* fake = zav_fakes::last_receiver();
    window->close();
    EXPECT_TRUE(fake->destroyed());
    EXPECT_EQ(zav_fakes::shutdown_count(), 1);
    EXPECT_TRUE(ui->kept_results().empty());
    EXPECT_EQ(ui->active_test(), nullptr);
}

}  // namespace
}  // namespace latency_app
