#pragma once
// The part of a dialog window that is the same on every back end: every
// control operation reads and writes the control model, then tells the back
// end what changed so that it can show it. A back end adds timers, the
// notification queue, the modal loop and the folder picker.
#include <string>

#include "app/dialog/control_model.h"
#include "app/dialog/dialog_window.h"

namespace zav_dialog {

class model_window : public dialog_window {
public:
    explicit model_window(const dialog_def& def) : model_(def.controls) {}

    void enable(int id, bool on) override;
    bool is_enabled(int id) const override;
    void set_text(int id, const std::string& text) override;
    std::string text(int id) const override;
    void set_cue_banner(int id, const std::string& text) override;
    int combo_add(int id, const std::string& text) override;
    void combo_reset(int id) override;
    int combo_count(int id) const override;
    std::string combo_text(int id, int index) const override;
    int combo_selection(int id) const override;
    void combo_select(int id, int index) override;
    int list_add(int id, const std::string& text) override;
    void list_reset(int id) override;
    int list_count(int id) const override;
    std::string list_text(int id, int index) const override;
    void list_set_data(int id, int index, intptr_t data) override;
    intptr_t list_data(int id, int index) const override;
    int list_selection(int id) const override;
    void list_select(int id, int index) override;
    void updown_setup(int id, int buddy, int lower, int upper, int position) override;
    void set_swatch_colour(int id, uint32_t colorref) override;

    control_model& model() { return model_; }
    const control_state* control(int id) const { return model_.find(id); }

protected:
    // What a back end shows of a change; the model already holds it.
    virtual void shown_enabled(const control_state&) {}
    virtual void shown_text(const control_state&) {}
    virtual void shown_cue_banner(const control_state&) {}
    virtual void shown_added(const control_state&, const std::string& /*text*/) {}  // combo item or list line
    virtual void shown_reset(const control_state&) {}
    virtual void shown_selection(const control_state&) {}
    // Must return only once the colour is drawn and on its way to the screen.
    virtual void shown_colour(const control_state&) {}

    control_model model_;
};

}  // namespace zav_dialog
