/*
 * Runs the main window of a latency and bandwidth tester as handlers called by the dialog:
 * commands and timers come in from the controls, and the receiver and the running test report back
 * as posted notifications. A connection report unlocks the test buttons, a started test is driven
 * by the flip timer, and stopping it moves its results into a list that result lines refer to by
 * index. The finder's source array and the combo box share their indexes, so both are rebuilt
 * together. Handlers use the window stored by on_init_dialog, so that must run first.
 */
#include "app/tester/tester_ui.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "app/tester/keyframe_tester.h"
#include "app/tester/latency_tester.h"
#include "app/tester/monotonic_clock.h"
#include "runtime/util/text_conversion.h"

namespace latency_app {
namespace {

using namespace zav_dialog;
using Zurudezave::ZAV::Zivurav::utf8_to_wstring;
using Zurudezave::ZAV::Zivurav::wstring_to_utf8;

// Entries with -1 are a frame and a label that the code never addresses. The spin control sits
// flush against the edit box: 312 + 90 = 402.
constexpr control_def controls[] = {
    {-1, control_kind::group_box, "Source", 6, 6, 414, 54},
    {idc_source, control_kind::combo_box, "", 12, 18, 198, 144},
    {idc_connect, control_kind::push_button, "Connect", 102, 36, 50, 14},
    {idc_disconnect, control_kind::push_button, "Disconnect", 156, 36, 50, 14},
    {idc_latency_test, control_kind::push_button, "Latency Test", 222, 18, 60, 14},
    {idc_stop_test, control_kind::push_button, "Stop Test", 354, 18, 60, 14},
    {idc_swatch, control_kind::swatch, "", 6, 66, 414, 144, 0, 0, 100, 100},
    {idc_results, control_kind::list_box, "", 426, 6, 150, 180, 100, 0, 0, 100},
    {idc_save, control_kind::push_button, "Save", 426, 192, 72, 14, 100, 100, 0, 0},
    {idc_clear, control_kind::push_button, "Clear", 504, 192, 74, 14, 100, 100, 0, 0},
    {idc_keyframe_test, control_kind::push_button, "Keyframe Test", 288, 18, 60, 14},
    {-1, control_kind::static_text, "Test Length (in minutes):", 222, 42, 84, 8},
    {idc_test_length, control_kind::edit, "", 312, 42, 90, 12},
    {idc_test_length_spin, control_kind::up_down, "", 402, 42, 11, 12},
};

constexpr dialog_def dialog{"Latency Testing", 585, 212, controls};

// Cut to max_line_units UTF-16 code units, never inside a character.
std::string cut_line(const std::string& text) {
    // Counting is done on whole characters, so a cut can only fall between two of them.
    const std::wstring wide = utf8_to_wstring(text);
    size_t units = 0, keep = 0;
    for (; keep < wide.size(); ++keep) {
        // A character above 0xFFFF needs a surrogate pair in UTF-16. With 510 units used, such a
        // character would make 512, so the cut falls before it and the line ends at 510.
        const size_t width = static_cast<uint32_t>(wide[keep]) > 0xFFFF ? 2 : 1;
        if (units + width > max_line_units) break;
        units += width;
    }
    if (keep == wide.size() && text.size() <= max_line_units) return text;
    return wstring_to_utf8(wide.substr(0, keep).c_str());
}

}  // namespace

const dialog_def& tester_dialog() { return dialog; }

// Without a finder, refresh_sources returns at once and the list can only hold the source given by
// address.
tester_ui::tester_ui(video_decoder_factory factory, bool find_sources)
    : finder_(find_sources ? ZAV_find_create(nullptr) : nullptr), factory_(std::move(factory)) {}

tester_ui::~tester_ui() {
    if (finder_) {
        // The array was handed out by the finder, so it goes back before the finder is destroyed.
        if (sources_) ZAV_find_free_sources(finder_, sources_);
        sources_ = nullptr;
        source_count_ = 0;
        ZAV_find_destroy(finder_);
        finder_ = nullptr;
    }
    kept_.clear();
}

void tester_ui::on_init_dialog(dialog_window& window) {
    window_ = &window;
    window.set_title("ZAV Latency Tester - 2.2.3.0");
    // on_destroy drops the receiver, so a dialog opened again gets a new one, while a repeated
    // initialisation keeps the one it has.
    if (!receiver_) {
        receiver_ = std::make_unique<receiver>(&window);
        ZAV_recv_startup();
    }
    window.enable(idc_source, true);
    window.set_cue_banner(idc_source, "Select a source");
    // Connect waits for a selection, and the test buttons wait for the receiver to report a
    // connection.
    for (int id : {idc_connect, idc_disconnect, idc_latency_test, idc_keyframe_test, idc_stop_test})
        window.enable(id, false);
    window.enable(idc_test_length, true);
    window.enable(idc_test_length_spin, true);
    window.updown_setup(idc_test_length_spin, idc_test_length, 0, 10, 0);
    window.enable(idc_results, true);
    window.enable(idc_save, false);
    window.enable(idc_clear, true);
    paint_swatch();
    window.set_timer(idt_sources, source_refresh_ms);
    window.show_maximized();
}

void tester_ui::on_destroy() {
    // The connection ends first, then the test, then the receiver: the test was given a plain
    // pointer to the receiver and must not outlive it.
    if (receiver_) receiver_->disconnect();
    if (tester_) {
        tester_->stop();  // a test running at close keeps nothing
        tester_.reset();
    }
    receiver_.reset();
    if (window_) {
        // Both timers are stopped so that no tick arrives for a dialog that is being torn down.
        window_->kill_timer(idt_flip);
        window_->kill_timer(idt_sources);
    }
}

void tester_ui::on_command(int id, int code) {
    if (!window_) return;
    if (id == id_cancel) {
        window_->end_dialog(0);
    } else if (id == idc_source) {
        if (code == cbn_dropdown) {
            // The refresh must come before the flag is set, since refresh_sources does nothing
            // while the list is dropped down. Until it closes, timer ticks leave the entries under
            // the user's pointer alone.
            refresh_sources();
            dropped_down_ = true;
        } else if (code == cbn_closeup) {
            dropped_down_ = false;
        } else if (code == cbn_selchange) {
            // A selection of -1 means that no entry is chosen, so there is nothing to connect to.
            window_->enable(idc_connect, window_->combo_selection(idc_source) != -1);
        }
    } else if (id == idc_results) {
        if (code == lbn_selchange) update_save_button();
    } else if (code == bn_clicked) {
        switch (id) {
        case idc_connect: connect(); break;
        case idc_disconnect: disconnect(); break;
        case idc_latency_test: start_test(true); break;
        case idc_keyframe_test: start_test(false); break;
        case idc_stop_test: stop_test(); break;
        case idc_save: save_results(); break;
        case idc_clear: clear_results(); break;
        default: break;
        }
    }
}

void tester_ui::on_timer(int id) {
    // The two timers are independent: the source timer runs for the dialog's whole life, the flip
    // timer only from start_test to stop_test.
    if (id == idt_sources) refresh_sources();
    else if (id == idt_flip) flip_tick();
}

void tester_ui::refresh_sources() {
    // The list also stays as it is while a receive instance exists. These checks come before the
    // read below, so an update announced meanwhile stays pending for a later call.
    if (!finder_ || !window_ || dropped_down_ || (receiver_ && receiver_->instance)) return;
    const ZAV_find_update_event* event = ZAV_find_get_update_HANDLE(finder_);
    if (!event) return;
    uint64_t count = 0;
    // Reading the counter consumes the announcement. If the read does not give all 8 bytes, the
    // list is left alone; the count itself is not used, because the whole array is fetched again.
    if (read(event->fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return;

    std::string remembered;
    bool have_remembered = false;
    const int selected = window_->combo_selection(idc_source);
    if (sources_) {
        // The selection is carried over by name because indexes may change between arrays. The
        // name is copied since the array holding it is freed below. The entry given by address
        // lies past the array and fails the range check.
        if (selected >= 0 && static_cast<uint32_t>(selected) < source_count_ && sources_[selected].name) {
            remembered = sources_[selected].name;
            have_remembered = true;
        }
        ZAV_find_free_sources(finder_, sources_);
        sources_ = nullptr;
        source_count_ = 0;
    }
    sources_ = ZAV_find_get_sources(finder_, &source_count_);
    // Keeps the count at zero whenever there is no array, which the loops and range checks rely
    // on.
    if (!sources_) source_count_ = 0;
    // Whether the address entry was selected is worked out here, before fill_source_list resets
    // its index. The test for >= 0 matters: with nothing selected and no such entry, both values
    // are -1 and would match.
    fill_source_list(have_remembered ? &remembered : nullptr, selected >= 0 && selected == address_source_index_);
}

void tester_ui::fill_source_list(const std::string* remembered, bool select_address_source) {
    window_->combo_reset(idc_source);
    // Emptying the combo loses the selection, so Connect stays off until an entry is selected
    // again below.
    window_->enable(idc_connect, false);
    address_source_index_ = -1;
    uint32_t listed = 0;
    for (; listed < source_count_; ++listed) {
        const char* name = sources_[listed].name;
        // A name that does not convert is listed under this text and never
        // selected again; invalid bytes within a name show as U+FFFD.
        if (!name) {
            // The placeholder takes up a place so that later entries keep the same index as in the
            // array.
            if (window_->combo_add(idc_source, "UTF-8 CONVERSION ERROR") < 0) break;
            continue;
        }
        const int index = window_->combo_add(idc_source, wstring_to_utf8(utf8_to_wstring(name).c_str()));
        // A full combo takes nothing more, so that its indexes stay the array's.
        if (index < 0) break;
        // Compared with the raw name, not the converted text shown in the list. If two sources
        // share the name, the later one is selected last.
        if (remembered && *remembered == name) {
            window_->combo_select(idc_source, index);
            window_->enable(idc_connect, true);
        }
    }
    // After the finder's sources, so that every index below it is still one
    // into the finder's array; a full list has no room for it.
    if (!has_address_source_ || listed < source_count_) return;
    // With three sources listed, this entry gets index 3, which connect recognises before it looks
    // into the array.
    address_source_index_ = window_->combo_add(idc_source, address_source_label_.empty()
                                                               ? address_source_address_
                                                               : address_source_label_ + " at " + address_source_address_);
    if (select_address_source && address_source_index_ >= 0) {
        window_->combo_select(idc_source, address_source_index_);
        window_->enable(idc_connect, true);
    }
}

void tester_ui::connect() {
    const int selected = window_->combo_selection(idc_source);
    // Both values can be -1, so the index is checked for >= 0 before the match counts.
    if (has_address_source_ && selected >= 0 && selected == address_source_index_) {
        connect_to(nullptr, address_source_address_.c_str());
        // Set after the call, because connect_to stores an empty name when it is given none.
        source_name_ = address_source_label_;
        return;
    }
    // A selection that has no place in the current array is ignored.
    if (selected < 0 || static_cast<uint32_t>(selected) >= source_count_ || !sources_) return;
    connect_to(sources_[selected].name, sources_[selected].address);
}

void tester_ui::connect_to_address(const std::string& label, const std::string& address) {
    if (!window_) return;
    has_address_source_ = true;
    address_source_label_ = label;
    address_source_address_ = address;
    // Rebuilding the list puts the new address in place of an earlier one and selects it, so that
    // connect below finds it as the selection.
    fill_source_list(nullptr, true);
    if (address_source_index_ >= 0) {
        connect();
    } else {
        // No room in the list: connected all the same, only not shown there.
        connect_to(nullptr, address.c_str());
        source_name_ = label;
    }
}

void tester_ui::connect_to(const char* name, const char* address) {
    window_->enable(idc_source, false);
    window_->enable(idc_connect, false);
    window_->enable(idc_disconnect, true);
    // The tests stay locked until on_notify hears that the connection is up.
    for (int id : {idc_latency_test, idc_keyframe_test, idc_stop_test}) window_->enable(id, false);
    // Copies are kept for source_name and source_address; a null pointer becomes an empty string.
    source_name_ = name ? name : "";
    source_address_ = address ? address : "";
    if (receiver_) {
        ZAV_recv_create_settings settings{};
        settings.source_name = name;
        settings.source_address = address;
        // The receiver object itself takes the library's callbacks, so it has to outlive the
        // instance created here.
        settings.callbacks = receiver_.get();
        settings.option = 1;
        settings.receiver_name = nullptr;
        ZAV_recv_create(&receiver_->instance, &settings);
    }
}

void tester_ui::disconnect() {
    // stop_test turns the test buttons on, so it has to run before the loop below that turns them
    // off.
    stop_test();
    if (receiver_) receiver_->disconnect();
    window_->enable(idc_source, true);
    window_->enable(idc_connect, true);
    for (int id : {idc_disconnect, idc_latency_test, idc_keyframe_test, idc_stop_test}) window_->enable(id, false);
    // Comes after the receiver's disconnect, as a refresh is skipped while a receive instance
    // exists. It picks up changes announced during the connection.
    refresh_sources();
}

// Gives the length in minutes, where 0 means no limit. Empty text, text without a leading number
// and values outside 32 bits all give 0; "5 min" gives 5, and "-3" gives -3.
int tester_ui::read_test_length() const {
    if (!window_) return 0;
    const std::string text = window_->text(idc_test_length);
    if (text.empty()) return 0;
    // strtol reports overflow only through errno and never clears it, so an old value must not be
    // left there.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int>(value);
}

int tester_ui::append_line(const std::string& text) {
    if (!window_) return -1;
    const int index = window_->list_add(idc_results, cut_line(text));
    if (index < 0) return -1;
    // Data of -1 marks a line without results behind it; stop_test replaces it on the one line
    // that has some.
    window_->list_set_data(idc_results, index, -1);
    return index;
}

void tester_ui::paint_swatch() {
    if (window_) window_->set_swatch_colour(idc_swatch, swatch_colours[swatch_state_]);
}

void tester_ui::start_test(bool latency) {
    // When a test already exists, only the controls and the timer are set again.
    if (!tester_) {
        const int minutes = read_test_length();
        try {
            if (latency)
                tester_ = std::make_unique<latency_tester>(window_, receiver_.get(), swatch_colours[1], swatch_colours[2],
                                                           factory_);
            else
                tester_ = std::make_unique<keyframe_tester>(window_, receiver_.get());
        } catch (const std::exception& e) {
            // Without its threads there is no test; the buttons stay as they are.
            std::fprintf(stderr, "The test could not be made: %s\n", e.what());
            // Returning here also keeps the code below from using a test that was never made.
            return;
        }
        if (tester_->start(minutes)) append_line("Test started");
    }
    for (int id : {idc_latency_test, idc_keyframe_test}) window_->enable(id, false);
    window_->enable(idc_stop_test, true);
    window_->enable(idc_test_length, false);
    window_->enable(idc_test_length_spin, false);
    // The test chooses its own flip period, so the timer is set only once the test exists.
    window_->set_timer(idt_flip, static_cast<unsigned>(tester_->flip_period_ms()));
}

void tester_ui::flip_tick() {
    if (!tester_ || !tester_->is_running()) return;
    // From idle (0) the first tick goes to red (2), then green (1) and red alternate.
    const bool red = swatch_state_ != 2;
    swatch_state_ = red ? 2 : 1;
    paint_swatch();  // drawn and flushed before the test takes its flip time
    tester_->flip(red);
    const int minutes = tester_->test_length();
    // A length of 0 runs until it is stopped by hand.
    if (minutes != 0) {
        // In 128 bits: any length in minutes fits, and a negative one ends
        // the test on its first tick.
        const __int128 elapsed = static_cast<__int128>(monotonic_now_ns()) - tester_->start_time();
        // The clock counts nanoseconds and a minute has 60,000,000,000 of them, so a length of 2
        // ends at the first tick at or after 120,000,000,000. stop_test destroys the test, so
        // nothing may use it after this call.
        if (elapsed >= static_cast<__int128>(minutes) * 60000000000) stop_test();
    }
}

// Also called without a test, by disconnect for instance; it then only resets the swatch and the
// controls.
void tester_ui::stop_test() {
    if (!window_) return;
    // No more flips may be driven once the test is being taken down.
    window_->kill_timer(idt_flip);
    if (tester_) {
        // Ownership of the results passes to this object. A null pointer means there is nothing to
        // keep, and no lines are added.
        std::unique_ptr<results> kept = tester_->stop();
        if (kept) {
            append_line("Test stopped");
            const int index = append_line("[ID: " + wstring_to_utf8(kept->id_text().c_str()) + "] Save results");
            // The size before the push is the index the results are about to get: 0 for the first
            // test, 1 for the second. If the line could not be added, the results are kept without
            // a line that leads to them.
            if (index >= 0) window_->list_set_data(idc_results, index, static_cast<intptr_t>(kept_.size()));
            kept_.push_back(std::move(kept));
        }
        tester_.reset();
    }
    // Back to idle, so that the next test starts with red again.
    swatch_state_ = 0;
    paint_swatch();
    for (int id : {idc_latency_test, idc_keyframe_test}) window_->enable(id, true);
    window_->enable(idc_stop_test, false);
    window_->enable(idc_test_length, true);
    window_->enable(idc_test_length_spin, true);
}

void tester_ui::on_notify(uint32_t message, uint64_t wparam, int64_t lparam) {
    if (message != WM_TESTER_NOTIFY || !window_) return;
    const uint32_t code = notify_code(wparam);
    const bool flag = notify_flag(wparam) != 0;
    if (code == notify_code_connection) {
        if (flag) {
            append_line("Connected to source");
            // A test outlives a lost connection: it is resumed when the source returns, and its
            // buttons are left alone in both branches so that Stop Test stays usable.
            if (tester_) {
                tester_->resume();
            } else {
                for (int id : {idc_latency_test, idc_keyframe_test}) window_->enable(id, true);
                window_->enable(idc_stop_test, false);
            }
        } else {
            append_line("Disconnection detected from source");
            if (!tester_)
                for (int id : {idc_latency_test, idc_keyframe_test, idc_stop_test}) window_->enable(id, false);
        }
    } else if ((code == notify_code_detection || code == notify_code_detection_across_loss) && tester_) {
        const int ms = static_cast<int32_t>(lparam);
        char line[128];
        // The kind of test decides the wording. A detection across a lost connection is reported
        // for a latency test only; any other test returns without a line.
        if (code == notify_code_detection_across_loss && dynamic_cast<latency_tester*>(tester_.get()))
            std::snprintf(line, sizeof line, "%s detected in %d ms across a disconnection: not counted as a latency",
                          flag ? "Red" : "Green", ms);
        else if (code == notify_code_detection_across_loss)
            return;
        else if (dynamic_cast<latency_tester*>(tester_.get()))
            std::snprintf(line, sizeof line, "%s detected in %d ms", flag ? "Red" : "Green", ms);
        else if (dynamic_cast<keyframe_tester*>(tester_.get()))
            std::snprintf(line, sizeof line, "%s bandwidth detected in %d ms", flag ? "High" : "Low", ms);
        else
            return;
        append_line(line);
    }
}

// Save is on only for a line that carries an index into the kept results.
void tester_ui::update_save_button() {
    window_->enable(idc_save, false);
    const int selected = window_->list_selection(idc_results);
    if (selected >= 0 && window_->list_data(idc_results, selected) != -1) window_->enable(idc_save, true);
}

void tester_ui::save_results() {
    const int selected = window_->list_selection(idc_results);
    if (selected < 0) return;
    const intptr_t index = window_->list_data(idc_results, selected);
    // Rejects ordinary lines (-1) and any index beyond the kept results before it is used below.
    if (index < 0 || static_cast<size_t>(index) >= kept_.size()) return;

    std::optional<std::string> picked = window_->pick_folder();
    if (!picked) {
        append_line("Save canceled");
        return;
    }
    // Keeps the part before the first NUL character; without one, find gives npos and substr takes
    // the whole text.
    std::string folder = picked->substr(0, picked->find('\0'));
    // The slash makes "/tmp/run" into "/tmp/run/". An empty folder stays empty, since a lone slash
    // would mean the root directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';

    std::vector<std::wstring> messages;
    const bool saved = kept_[static_cast<size_t>(index)]->save(utf8_to_wstring(folder), &messages);
    append_line(saved ? "Results saved" : "Failed to save results");
    // The messages from saving are listed after the outcome, whether it succeeded or failed.
    for (const std::wstring& message : messages) append_line(wstring_to_utf8(message.c_str()));
}

void tester_ui::clear_results() {
    window_->enable(idc_save, false);
    window_->list_reset(idc_results);
    // Lines and results are cleared together because the lines hold indexes into this vector; the
    // next results kept start at 0 again.
    kept_.clear();
}

}  // namespace latency_app
