#pragma once
// What every control of a dialog holds, kept in one place whatever shows it:
// the headless back end is this model alone, the GTK back end mirrors it into
// its widgets. The list and combo bounds are enforced here, once.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/dialog/control_table.h"

namespace zav_dialog {

struct control_state {
    control_def def{};
    bool enabled = true;
    std::string text;  // caption, edit text
    std::string cue_banner;
    std::vector<std::string> items;                      // combo box
    std::vector<std::pair<std::string, intptr_t>> lines;  // list box, with item data
    size_t bytes = 0;                                    // of items or lines
    int selection = -1;
    int lower = 0, upper = 0, buddy = 0;  // up-down
    uint32_t colour = 0;                  // swatch COLORREF
    uint64_t paints = 0;                  // swatch repaints so far
};

class control_model {
public:
    explicit control_model(std::span<const control_def> controls);

    control_state* find(int id);
    const control_state* find(int id) const;
    // The control if it exists and is of that kind, else null.
    control_state* find(int id, control_kind kind);
    const control_state* find(int id, control_kind kind) const;

    // -1 when there is no such combo or it is full.
    int combo_add(int id, const std::string& text);
    int list_add(int id, const std::string& text);
    void reset(int id);
    // Out-of-range indexes clear the selection.
    void select(int id, int index);
    // The edit's text follows the up-down position.
    void updown_setup(int id, int buddy, int lower, int upper, int position);
    // Steps an up-down's buddy by delta within its range; false when nothing changed.
    bool updown_step(int id, int delta);

    std::vector<control_state>& controls() { return controls_; }

private:
    std::vector<control_state> controls_;
};

}  // namespace zav_dialog
