/*
 * Answers the dialog's calls from the control model and then tells a shown_ hook, through which a
 * derived window can follow the change. The model is changed first, so the hook is handed the new
 * state. An id that is missing or of the wrong kind is no error: setters do nothing, and getters
 * return false, 0, -1 or an empty string. list_set_data is the one setter without a hook.
 */
#include "app/dialog/model_window.h"

namespace zav_dialog {
namespace {

template <typename item>
bool in_range(const std::vector<item>& items, int index) {
    // A selection of -1 counts as out of range, so callers can pass it on untested. The sign is
    // checked before the cast to an unsigned type.
    return index >= 0 && static_cast<size_t>(index) < items.size();
}

}  // namespace

void model_window::enable(int id, bool on) {
    if (control_state* c = model_.find(id)) {
        c->enabled = on;
        shown_enabled(*c);
    }
}

bool model_window::is_enabled(int id) const {
    const control_state* c = model_.find(id);
    return c && c->enabled;
}

void model_window::set_text(int id, const std::string& text) {
    if (control_state* c = model_.find(id)) {
        c->text = text;
        shown_text(*c);
    }
}

std::string model_window::text(int id) const {
    const control_state* c = model_.find(id);
    if (!c) return {};
    // A combo box has no text of its own here: it is that of the selected item, empty when there
    // is none.
    if (c->def.kind == control_kind::combo_box) return combo_text(id, c->selection);
    return c->text;
}

void model_window::set_cue_banner(int id, const std::string& text) {
    if (control_state* c = model_.find(id, control_kind::combo_box)) {
        c->cue_banner = text;
        shown_cue_banner(*c);
    }
}

int model_window::combo_add(int id, const std::string& text) {
    const int index = model_.combo_add(id, text);
    // A negative index means nothing was added. Otherwise the control exists, and the result of
    // find can be used without a test.
    if (index >= 0) shown_added(*model_.find(id), text);
    return index;
}

void model_window::combo_reset(int id) {
    if (control_state* c = model_.find(id, control_kind::combo_box)) {
        model_.reset(id);
        shown_reset(*c);
    }
}

int model_window::combo_count(int id) const {
    const control_state* c = model_.find(id, control_kind::combo_box);
    return c ? static_cast<int>(c->items.size()) : 0;
}

std::string model_window::combo_text(int id, int index) const {
    const control_state* c = model_.find(id, control_kind::combo_box);
    return c && in_range(c->items, index) ? c->items[index] : std::string();
}

int model_window::combo_selection(int id) const {
    const control_state* c = model_.find(id, control_kind::combo_box);
    return c ? c->selection : -1;
}

void model_window::combo_select(int id, int index) {
    if (control_state* c = model_.find(id, control_kind::combo_box)) {
        // The index goes to the model unchecked, and the hook runs even when the selection stays
        // the same.
        model_.select(id, index);
        shown_selection(*c);
    }
}

int model_window::list_add(int id, const std::string& text) {
    const int index = model_.list_add(id, text);
    if (index < 0) return -1;
    // Reached only for a line the model took, and before the hook, so the echo comes ahead of what
    // a derived window does with the line.
    echo_line(text);
    shown_added(*model_.find(id), text);
    return index;
}

void model_window::list_reset(int id) {
    if (control_state* c = model_.find(id, control_kind::list_box)) {
        model_.reset(id);
        shown_reset(*c);
    }
}

int model_window::list_count(int id) const {
    const control_state* c = model_.find(id, control_kind::list_box);
    return c ? static_cast<int>(c->lines.size()) : 0;
}

std::string model_window::list_text(int id, int index) const {
    const control_state* c = model_.find(id, control_kind::list_box);
    return c && in_range(c->lines, index) ? c->lines[index].first : std::string();
}

void model_window::list_set_data(int id, int index, intptr_t data) {
    control_state* c = model_.find(id, control_kind::list_box);
    // An index out of range is ignored, so data can be set only after list_add has made the line.
    if (c && in_range(c->lines, index)) c->lines[index].second = data;
}

intptr_t model_window::list_data(int id, int index) const {
    const control_state* c = model_.find(id, control_kind::list_box);
    // A missing line gives -1 as well, so a caller that stores -1 as data cannot tell the two
    // apart.
    return c && in_range(c->lines, index) ? c->lines[index].second : -1;
}

int model_window::list_selection(int id) const {
    const control_state* c = model_.find(id, control_kind::list_box);
    return c ? c->selection : -1;
}

void model_window::list_select(int id, int index) {
    if (control_state* c = model_.find(id, control_kind::list_box)) {
        model_.select(id, index);
        shown_selection(*c);
    }
}

void model_window::updown_setup(int id, int buddy, int lower, int upper, int position) {
    model_.updown_setup(id, buddy, lower, upper, position);
    // The hook goes to the buddy and not to the up-down control, and only when the buddy is an
    // edit.
    if (const control_state* edit = model_.find(buddy, control_kind::edit)) shown_text(*edit);
}

void model_window::set_swatch_colour(int id, uint32_t colorref) {
    if (control_state* c = model_.find(id, control_kind::swatch)) {
        c->colour = colorref;
        // Counts each call, also when the colour is the same as before.
        ++c->paints;
        shown_colour(*c);
    }
}

}  // namespace zav_dialog
