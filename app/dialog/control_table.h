#pragma once
// A dialog described as data: its controls, where they sit in dialog units,
// and how each one follows the window when it grows. Both back ends build
// their window from the same table.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zav_dialog {

enum class control_kind : uint8_t { group_box, combo_box, push_button, swatch, list_box, static_text, edit, up_down };

struct control_def {
    int id;  // -1 for controls nobody addresses (labels, group boxes)
    control_kind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    // Percentages of the window's growth the control moves by and grows by.
    uint8_t move_x = 0, move_y = 0, size_x = 0, size_y = 0;
};

struct dialog_def {
    const char* caption;
    int width, height;  // dialog units
    std::span<const control_def> controls;
};

// The notification codes a handler sees with a command.
inline constexpr int id_cancel = 2;  // the close box, Esc, Alt+F4
inline constexpr int bn_clicked = 0;
inline constexpr int cbn_selchange = 1;
inline constexpr int cbn_dropdown = 7;
inline constexpr int cbn_closeup = 8;
inline constexpr int lbn_selchange = 1;

// What a list box and a combo box hold at most. A refused line or item is
// reported as -1, as a full list box does; the bounds are in lines and in
// bytes so that no stream of long texts can grow them without end.
inline constexpr int max_list_lines = 32767;
inline constexpr size_t max_list_bytes = size_t{8} << 20;
inline constexpr int max_combo_items = 4096;
inline constexpr size_t max_combo_bytes = size_t{4} << 20;

// Notifications queued for the dialog's thread and not yet handled. Past
// this the sender's message is dropped, as a full message queue refuses a
// posted message; the senders never wait.
inline constexpr size_t max_queued_notifications = 10000;

}  // namespace zav_dialog
