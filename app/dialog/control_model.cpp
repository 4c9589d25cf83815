/*
 * Keeps the state of a dialog's controls and enforces the limits on it. The constructor copies the
 * table once, and the other methods go through find, so an unknown id or a wrong kind changes
 * nothing. An up-down's position has no field of its own: it is the text of its buddy edit.
 */
#include "app/dialog/control_model.h"

#include <cstdlib>

namespace zav_dialog {

control_model::control_model(std::span<const control_def> controls) {
    controls_.reserve(controls.size());
    for (const control_def& def : controls) {
        control_state state;
        state.def = def;
        // A null text leaves the string empty; assigning null to a std::string is undefined.
        if (def.text) state.text = def.text;
        controls_.push_back(std::move(state));
    }
}

control_state* control_model::find(int id) {
    // Labels and group boxes share -1, so a lookup would return whichever of them came first.
    if (id == -1) return nullptr;
    for (control_state& c : controls_)
        if (c.def.id == id) return &c;
    return nullptr;
}

const control_state* control_model::find(int id) const { return const_cast<control_model*>(this)->find(id); }

control_state* control_model::find(int id, control_kind kind) {
    control_state* c = find(id);
    return c && c->def.kind == kind ? c : nullptr;
}

const control_state* control_model::find(int id, control_kind kind) const {
    return const_cast<control_model*>(this)->find(id, kind);
}

int control_model::combo_add(int id, const std::string& text) {
    control_state* c = find(id, control_kind::combo_box);
    // A text that lands exactly on the byte limit still fits: with 4194300 of the 4194304 bytes
    // used, 4 more are taken and 5 are refused.
    if (!c || c->items.size() >= static_cast<size_t>(max_combo_items) || c->bytes + text.size() > max_combo_bytes)
        return -1;
    c->items.push_back(text);
    c->bytes += text.size();
    return static_cast<int>(c->items.size() - 1);
}

int control_model::list_add(int id, const std::string& text) {
    control_state* c = find(id, control_kind::list_box);
    if (!c || c->lines.size() >= static_cast<size_t>(max_list_lines) || c->bytes + text.size() > max_list_bytes)
        return -1;
    c->lines.emplace_back(text, 0);
    c->bytes += text.size();
    return static_cast<int>(c->lines.size() - 1);
}

void control_model::reset(int id) {
    control_state* c = find(id);
    if (!c) return;
    // Items and lines share one byte count, so both are emptied along with it.
    c->items.clear();
    c->lines.clear();
    c->bytes = 0;
    c->selection = -1;
}

void control_model::select(int id, int index) {
    control_state* c = find(id);
    if (!c) return;
    const size_t count = c->def.kind == control_kind::combo_box ? c->items.size() : c->lines.size();
    c->selection = index >= 0 && static_cast<size_t>(index) < count ? index : -1;
}

void control_model::updown_setup(int id, int buddy, int lower, int upper, int position) {
    control_state* c = find(id, control_kind::up_down);
    if (!c) return;
    c->buddy = buddy;
    c->lower = lower;
    c->upper = upper;
    if (control_state* edit = find(buddy, control_kind::edit)) edit->text = std::to_string(position);
}

bool control_model::updown_step(int id, int delta) {
    control_state* c = find(id, control_kind::up_down);
    if (!c || !c->enabled) return false;
    control_state* edit = find(c->buddy, control_kind::edit);
    if (!edit) return false;
    // Text that is no number reads as 0: "abc" stepped by 1 in the range 0 to 9 becomes "1".
    const long value = std::strtol(edit->text.c_str(), nullptr, 10);
    long next = value + delta;
    if (next < c->lower) next = c->lower;
    if (next > c->upper) next = c->upper;
    // With an upper bound of 9, "9" stepped by 1 is clamped back and reports no change, while "09"
    // is rewritten as "9" and reports one.
    if (next == value && edit->text == std::to_string(value)) return false;
    edit->text = std::to_string(next);
    return true;
}

}  // namespace zav_dialog
