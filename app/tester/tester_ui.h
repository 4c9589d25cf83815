#pragma once
// The tester's main dialog: the source list fed by the finder, connecting
// and disconnecting, starting and stopping tests, the colour swatch the
// tests watch for, and the results list with saving. It works on any dialog
// back end through the controls' identifiers and runs on the dialog's thread;
// other threads reach it only through WM_TESTER_NOTIFY.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog/control_table.h"
#include "app/dialog/dialog_window.h"
#include "app/tester/decode_session.h"
#include "app/tester/receiver.h"
#include "app/tester/results.h"
#include "app/tester/tester.h"
#include "include/zav_find.h"

namespace latency_app {

inline constexpr int idc_source = 1001;
inline constexpr int idc_connect = 1002;
inline constexpr int idc_disconnect = 1003;
inline constexpr int idt_sources = 1004;  // timer: source list, every 5000 ms
inline constexpr int idc_latency_test = 1005;
inline constexpr int idc_stop_test = 1006;
inline constexpr int idc_swatch = 1007;
inline constexpr int idt_flip = 1008;  // timer: swatch flips, the test's period
inline constexpr int idc_results = 1009;
inline constexpr int idc_clear = 1010;
inline constexpr int idc_save = 1011;
inline constexpr int idc_keyframe_test = 1012;
inline constexpr int idc_test_length = 1013;
inline constexpr int idc_test_length_spin = 1014;

inline constexpr unsigned source_refresh_ms = 5000;
// Swatch colours by swatch state: idle blue, green, red (COLORREF).
inline constexpr uint32_t swatch_colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
// A results-list line holds at most this many UTF-16 code units.
inline constexpr size_t max_line_units = 511;

// The dialog's controls, their places and how they follow the window's growth.
const zav_dialog::dialog_def& tester_dialog();

class tester_ui : public zav_dialog::dialog_handler {
public:
    // Creates the finder with its default settings, unless find_sources is
    // false (a run told its source's address searches no network for
    // sources). Latency tests decode through factory (the codec front end's
    // unless a test gives its own).
    explicit tester_ui(video_decoder_factory factory = default_video_decoder_factory(), bool find_sources = true);
    ~tester_ui() override;
    tester_ui(const tester_ui&) = delete;
    tester_ui& operator=(const tester_ui&) = delete;

    void on_init_dialog(zav_dialog::dialog_window& window) override;
    void on_destroy() override;
    void on_command(int id, int code) override;
    void on_timer(int id) override;
    void on_notify(uint32_t message, uint64_t wparam, int64_t lparam) override;

    void refresh_sources();
    int read_test_length() const;
    // An ordinary line (item data -1), cut to max_line_units; its index or -1.
    int append_line(const std::string& text);
    void stop_test();
    void save_results();
    // What Connect does for the selected source, for a source given by its
    // address instead (one that no finder need list): the receive library
    // gets the address without a name, so that it connects there at once,
    // whatever the port, and looks nothing up. The source list shows it as
    // its last entry, "LABEL at ADDRESS" (the address alone without a
    // label), selected, and Connect connects there again after a Disconnect.
    void connect_to_address(const std::string& label, const std::string& address);
    // The source of the last Connect: its name (the label of one given by
    // address; "" for none) and its address. A receive instance exists while
    // connecting or connected.
    const std::string& source_name() const { return source_name_; }
    const std::string& source_address() const { return source_address_; }
    bool has_receive_instance() const { return receiver_ && receiver_->instance; }

    tester* active_test() const { return tester_.get(); }
    const std::vector<std::unique_ptr<results>>& kept_results() const { return kept_; }
    int swatch_state() const { return swatch_state_; }

private:
    void connect();
    void connect_to(const char* name, const char* address);
    // Lists the finder's sources (selecting remembered when it is one of
    // them) and then the source given by address (selected when asked).
    void fill_source_list(const std::string* remembered, bool select_address_source);
    void disconnect();
    void start_test(bool latency);
    void flip_tick();
    void update_save_button();
    void clear_results();
    void paint_swatch();

    zav_dialog::dialog_window* window_ = nullptr;
    ZAV_find_instance finder_ = nullptr;
    const ZAV_source* sources_ = nullptr;
    uint32_t source_count_ = 0;
    std::unique_ptr<receiver> receiver_;
    std::unique_ptr<tester> tester_;
    bool dropped_down_ = false;
    int swatch_state_ = 0;  // 0 idle, 1 green, 2 red
    std::vector<std::unique_ptr<results>> kept_;
    const video_decoder_factory factory_;
    std::string source_name_, source_address_;
    // The source given by address, when there is one, and its index in the
    // source list (-1 while it is not listed).
    bool has_address_source_ = false;
    std::string address_source_label_, address_source_address_;
    int address_source_index_ = -1;
};

}  // namespace latency_app
