#pragma once
// The dialog in a real GTK 3 window, laid out from the same control table as
// the headless one: dialog units scaled to pixels, every control moved and
// grown by its share of the window's growth. The state lives in the control
// model and is mirrored into the widgets.
#include <map>
#include <optional>
#include <string>

#include "app/dialog/model_window.h"
#include "app/dialog/notify_queue.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GMainLoop GMainLoop;

namespace zav_dialog {

// Opens the display; false when there is none (or GTK cannot start).
bool gtk_backend_init(int* argc, char*** argv);

class gtk_window : public model_window {
public:
    explicit gtk_window(const dialog_def& def);
    ~gtk_window() override;
    gtk_window(const gtk_window&) = delete;
    gtk_window& operator=(const gtk_window&) = delete;

    // Builds the window, calls on_init_dialog, shows it and runs its loop
    // until end_dialog; then on_destroy, and the window goes. The result
    // given to end_dialog.
    int run(dialog_handler& handler);

    void send_notify(uint32_t message, uint64_t wparam, int64_t lparam) override;
    void set_timer(int id, unsigned period_ms) override;
    void kill_timer(int id) override;
    void end_dialog(int result) override;
    void set_title(const std::string& title) override;
    void show_maximized() override;
    std::optional<std::string> pick_folder() override;

    // Used by the widgets' signal handlers.
    struct callbacks;

protected:
    void shown_enabled(const control_state& c) override;
    void shown_text(const control_state& c) override;
    void shown_cue_banner(const control_state& c) override;
    void shown_added(const control_state& c, const std::string& text) override;
    void shown_reset(const control_state& c) override;
    void shown_selection(const control_state& c) override;
    void shown_colour(const control_state& c) override;

private:
    void build();
    void apply_layout(int width, int height);
    void deliver_notifications();
    GtkWidget* widget(int id) const;

    const dialog_def def_;
    notify_queue queue_;
    dialog_handler* handler_ = nullptr;
    GtkWidget* window_ = nullptr;
    GtkWidget* layout_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::map<int, GtkWidget*> widgets_;  // the control's own widget (the tree view for a list)
    std::map<int, GtkWidget*> placed_;   // what sits in the layout (the scroller for a list)
    std::map<int, unsigned> timers_;     // control id -> GLib source id
    int laid_out_width_ = -1, laid_out_height_ = -1;
    int suppress_ = 0;  // >0 while the program itself changes a widget
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace zav_dialog
