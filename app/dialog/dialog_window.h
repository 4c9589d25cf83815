#pragma once
// The window a dialog's logic talks to, keyed by control identifiers, and the
// handler through which a back end delivers the window's messages. All calls
// except send_notify belong to the dialog's own thread.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tester/notify.h"

namespace zav_dialog {

class dialog_window;

// What a dialog's logic answers. Every call comes on the dialog's thread.
class dialog_handler {
public:
    virtual ~dialog_handler() = default;
    virtual void on_init_dialog(dialog_window& window) = 0;
    // The window is going away; no message follows.
    virtual void on_destroy() = 0;
    virtual void on_command(int id, int code) = 0;
    virtual void on_timer(int id) = 0;
    virtual void on_notify(uint32_t message, uint64_t wparam, int64_t lparam) = 0;
};

// Texts are UTF-8. Calls naming a control that does not exist, or one of the
// wrong kind, do nothing and read as empty.
class dialog_window : public latency_app::notify_window {
public:
    virtual void enable(int id, bool on) = 0;
    virtual bool is_enabled(int id) const = 0;
    virtual void set_text(int id, const std::string& text) = 0;
    // An edit's text, a button's caption, a combo's selected item.
    virtual std::string text(int id) const = 0;
    virtual void set_cue_banner(int id, const std::string& text) = 0;

    // Combo boxes; an added item's index, or -1 when the combo is full.
    virtual int combo_add(int id, const std::string& text) = 0;
    virtual void combo_reset(int id) = 0;
    virtual int combo_count(int id) const = 0;
    virtual std::string combo_text(int id, int index) const = 0;
    virtual int combo_selection(int id) const = 0;  // -1 when none
    // Sends no selection-change notification; -1 clears the selection.
    virtual void combo_select(int id, int index) = 0;

    // List boxes; an added line's index (its item data 0), or -1 when refused.
    virtual int list_add(int id, const std::string& text) = 0;
    virtual void list_reset(int id) = 0;
    virtual int list_count(int id) const = 0;
    virtual std::string list_text(int id, int index) const = 0;
    virtual void list_set_data(int id, int index, intptr_t data) = 0;
    virtual intptr_t list_data(int id, int index) const = 0;  // -1 for no such line
    virtual int list_selection(int id) const = 0;
    virtual void list_select(int id, int index) = 0;  // no notification

    // An up-down control bound to an integer edit.
    virtual void updown_setup(int id, int buddy, int lower, int upper, int position) = 0;

    // Fills the swatch with a COLORREF (byte 0 red, 1 green, 2 blue) and
    // returns only once the new colour has been drawn and handed to the
    // display, so that a time taken afterwards follows the change on screen.
    virtual void set_swatch_colour(int id, uint32_t colorref) = 0;

    // Timer id fires every period until killed; setting it again restarts it.
    virtual void set_timer(int id, unsigned period_ms) = 0;
    virtual void kill_timer(int id) = 0;

    // Ends the modal loop; on_destroy follows once the handler has returned.
    virtual void end_dialog(int result) = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void show_maximized() = 0;

    // A folder the user picks, or nothing when the picker is cancelled or
    // fails. A preset answer, when one is set, is returned (once) instead of
    // showing the picker: scripts and automation pick folders that way.
    virtual std::optional<std::string> pick_folder() = 0;
    void preset_folder_answer(std::optional<std::string> answer) {
        preset_folder_ = std::move(answer);
        has_preset_folder_ = true;
    }

    // Every line any list box is given is also written here, when set.
    void echo_list_lines(FILE* out) { echo_ = out; }
    // While held, the echo keeps the lines back; released, it writes them,
    // all but those drop (when given) returns true for, and echoes again.
    void hold_echo() { holding_ = true; }
    void release_echo(bool (*drop)(const std::string&) = nullptr) {
        holding_ = false;
        std::vector<std::string> held;
        held.swap(held_);
        for (const std::string& text : held)
            if (!drop || !drop(text)) echo_line(text);
    }

protected:
    // The preset answer, consumed, when there is one.
    bool take_preset_folder(std::optional<std::string>& answer) {
        if (!has_preset_folder_) return false;
        has_preset_folder_ = false;
        answer = std::move(preset_folder_);
        preset_folder_.reset();
        return true;
    }
    void echo_line(const std::string& text) {
        if (holding_) {
            if (echo_) held_.push_back(text);
        } else if (echo_) {
            std::fprintf(echo_, "%s\n", text.c_str());
            std::fflush(echo_);
        }
    }

private:
    std::optional<std::string> preset_folder_;
    bool has_preset_folder_ = false;
    FILE* echo_ = nullptr;
    bool holding_ = false;
    std::vector<std::string> held_;
};

}  // namespace zav_dialog
