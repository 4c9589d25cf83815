/*
 * Shows a dialog in GTK and keeps its widgets and the control model in step. User input travels
 * from a widget signal through callbacks into the model and, for commands, on to the handler;
 * program changes travel the other way through the shown_ methods, which raise suppress_ where a
 * widget's own signal would otherwise be taken for the user's. Widgets carry their control id as
 * "zav-id" data, which is how a callback finds its control. Notifications are queued and drained
 * by an idle source on the main loop. Once end_dialog has set ended_, commands, timer ticks and
 * notifications no longer reach the handler.
 */
#include "app/dialog/gtk_window.h"

#include <gtk/gtk.h>

#include <atomic>

namespace zav_dialog {
namespace {

// Dialog units to pixels for the dialog's 8-point font at 96 dots per inch.
int px_x(int dlu) { return dlu * 7 / 4; }
// Heights double exactly, while px_x drops the fraction: 10 units make 20 pixels down but 70 / 4 =
// 17 across.
int px_y(int dlu) { return dlu * 2; }

// The pixel height a control shows: a combo's template height includes its
// open list.
int shown_height(const control_def& def) {
    // A closed combo is 28 pixels high whatever its template says.
    return def.kind == control_kind::combo_box ? px_y(14) : px_y(def.height);
}

// A combo's rows: the text and whether it can be chosen. Row 0 is the cue
// (a drop-down list has no entry to hold a placeholder): shown, greyed, while
// nothing is chosen, and never choosable; the items follow it. The closed
// combo draws its row without the row's sensitivity, hence the colour too.
enum combo_column { combo_text_column, combo_sensitive_column, combo_colour_column };

GtkListStore* combo_store(GtkWidget* combo) { return GTK_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(combo))); }

// Does not touch the active row, so callers that need the cue shown must activate row 0
// themselves. A null colour leaves the text in the theme's colour.
void add_combo_row(GtkWidget* combo, const char* text, bool sensitive) {
    GtkTreeIter iter;
    gtk_list_store_append(combo_store(combo), &iter);
    gtk_list_store_set(combo_store(combo), &iter, combo_text_column, text, combo_sensitive_column, sensitive,
                       combo_colour_column, sensitive ? nullptr : "grey50", -1);
}

// Points at the window's own members instead of copying them, so a tick sees the handler cleared
// or the dialog ended at the moment it fires. The window must therefore remove its timer sources
// before it goes.
struct timer_data {
    dialog_handler** handler;
    const bool* ended;
    int id;
};

}  // namespace

// Static functions with the signatures GTK and GLib expect; the data pointer is the window, except
// for the timer functions, which get a timer_data. Being nested, they may use the window's private
// members.
struct gtk_window::callbacks {
    static void clicked(GtkButton* button, gpointer data) {
        auto* self = static_cast<gtk_window*>(data);
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "zav-id"));
        if (self->handler_ && !self->ended_) self->handler_->on_command(id, bn_clicked);
    }
    // The model does the arithmetic and clamping on the buddy's text; the entry is redrawn only
    // when that text changed. The handler gets no command for a step.
    static void updown(GtkButton* button, gpointer data) {
        auto* self = static_cast<gtk_window*>(data);
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "zav-id"));
        const int delta = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "zav-delta"));
        control_state* c = self->model_.find(id, control_kind::up_down);
        if (!c || !self->model_.updown_step(id, delta)) return;
        if (const control_state* edit = self->model_.find(c->buddy)) self->shown_text(*edit);
    }
    static void combo_changed(GtkComboBox* combo, gpointer data) {
        auto* self = static_cast<gtk_window*>(data);
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "zav-id"));
        // The program is changing the combo itself, and the model already holds the selection it
        // is showing.
        if (self->suppress_) return;
        const int row = gtk_combo_box_get_active(combo);
        // Row 0 is the cue and -1 means no row, so both become no selection; row 3 is item 2. The
        // model is updated before the handler runs, so on_command finds the new selection there.
        self->model_.select(id, row <= 0 ? -1 : row - 1);
        if (self->handler_ && !self->ended_) self->handler_->on_command(id, cbn_selchange);
    }
    static void combo_popup(GObject* combo, GParamSpec*, gpointer data) {
        auto* self = static_cast<gtk_window*>(data);
        const int id = GPOINTER_TO_INT(g_object_get_data(combo, "zav-id"));
        gboolean shown = FALSE;
        // The signal only says that the property changed, so its new value tells opening from
        // closing.
        g_object_get(combo, "popup-shown", &shown, nullptr);
        if (self->handler_ && !self->ended_) self->handler_->on_command(id, shown ? cbn_dropdown : cbn_closeup);
    }
    static void list_changed(GtkTreeSelection* selection, gpointer data) {
        auto* self = static_cast<gtk_window*>(data);
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(selection), "zav-id"));
        if (self->suppress_) return;
        GtkTreeModel* model = nullptr;
        GtkTreeIter iter;
        // Stays -1 when the selection was cleared, which the model stores as no selection.
        int index = -1;
        if (gtk_tree_selection_get_selected(selection, &model, &iter)) {
            GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
            // The list is flat, so the first index of the path is the line number.
            index = gtk_tree_path_get_indices(path)[0];
            gtk_tree_path_free(path);
        }
        self->model_.select(id, index);
        if (self->handler_ && !self->ended_) self->handler_->on_command(id, lbn_selchange);
    }
    static void entry_changed(GtkEditable* entry, gpointer data) {
        auto* self = static_cast<gtk_window*>(data);
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(entry), "zav-id"));
        // suppress_ is not consulted here: no handler is called, and a change made by shown_text
        // merely writes the same text back.
        if (control_state* c = self->model_.find(id)) c->text = gtk_entry_get_text(GTK_ENTRY(entry));
    }
    static gboolean draw_swatch(GtkWidget* area, cairo_t* cr, gpointer data) {
        auto* self = static_cast<gtk_window*>(data);
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), "zav-id"));
        const control_state* c = self->model_.find(id);
        const uint32_t colour = c ? c->colour : 0;
        // Red is the lowest byte: 0x0080FF gives red 1.0, green about 0.5 and blue 0.
        cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                             ((colour >> 16) & 0xFF) / 255.0);
        cairo_paint(cr);
        return TRUE;
    }
    static void layout_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
        static_cast<gtk_window*>(data)->apply_layout(allocation->width, allocation->height);
    }
    // Only asks the handler to cancel; the handler decides whether to call end_dialog. Returning
    // FALSE would let GTK destroy the window while window_ and the widget maps still point into
    // it.
    static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<gtk_window*>(data);
        if (self->handler_ && !self->ended_) self->handler_->on_command(id_cancel, bn_clicked);
        return TRUE;  // the dialog ends itself through end_dialog
    }
    static gboolean key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
        // Other keys must be passed on, or the entries and buttons would never see them.
        if (event->keyval != GDK_KEY_Escape) return FALSE;
        return delete_event(nullptr, nullptr, data);
    }
    static gboolean timer(gpointer data) {
        auto* t = static_cast<timer_data*>(data);
        // The handler may kill or restart this very timer from on_timer: the id is passed by value
        // and t is not used afterwards.
        if (*t->handler && !*t->ended) (*t->handler)->on_timer(t->id);
        return G_SOURCE_CONTINUE;
    }
    static void free_timer(gpointer data) { delete static_cast<timer_data*>(data); }
    static gboolean deliver(gpointer data) {
        static_cast<gtk_window*>(data)->deliver_notifications();
        // Runs once per scheduling; send_notify adds a new idle source when the queue next goes
        // from empty to filled.
        return G_SOURCE_REMOVE;
    }
};

// gtk_init would end the process without a display, where this one returns false.
bool gtk_backend_init(int* argc, char*** argv) { return gtk_init_check(argc, argv); }

// Copies the description but not the control array or the texts it points to.
gtk_window::gtk_window(const dialog_def& def) : model_window(def), def_(def) {}

// Sources are removed first because they hold pointers to this object. After a completed run the
// timers are already gone and window_ is null, so nothing is destroyed twice.
gtk_window::~gtk_window() {
    for (auto& [id, source] : timers_) g_source_remove(source);
    timers_.clear();
    g_idle_remove_by_data(this);
    if (window_) gtk_widget_destroy(window_);
    if (loop_) g_main_loop_unref(loop_);
}

GtkWidget* gtk_window::widget(int id) const {
    auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
}

// Creates one widget per control in table order and wires its signals. In each case w is the
// widget that holds the content and placed is what goes into the layout; they differ only for a
// list box, whose tree view sits inside a scroller.
void gtk_window::build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The layout's dialog units are those of a small dialog font; the theme's
    // larger default would not fit the texts into their places.
    gtk_widget_set_name(window_, "zav-dialog");
    GtkCssProvider* font = gtk_css_provider_new();
    // Push buttons keep to their places: the theme's padding would make a
    // caption like "Keyframe Test" wider than its place and touch the next.
    gtk_css_provider_load_from_data(font,
                                    "#zav-dialog * { font-size: 9pt; }"
                                    "#zav-dialog button.zav-push { padding-left: 2px; padding-right: 2px; }",
                                    -1, nullptr);
    // The provider applies to the whole screen, so its rules are tied to the window's name to
    // leave other windows alone.
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(font),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(font);
    gtk_window_set_title(GTK_WINDOW(window_), def_.caption);
    gtk_window_set_default_size(GTK_WINDOW(window_), px_x(def_.width), px_y(def_.height));
    g_signal_connect(window_, "delete-event", G_CALLBACK(callbacks::delete_event), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(callbacks::key_press), this);
    layout_ = gtk_layout_new(nullptr, nullptr);
    // The request also makes the template size the smallest the window can be shrunk to.
    gtk_widget_set_size_request(layout_, px_x(def_.width), px_y(def_.height));
    gtk_container_add(GTK_CONTAINER(window_), layout_);
    g_signal_connect_after(layout_, "size-allocate", G_CALLBACK(callbacks::layout_allocated), this);

    for (control_state& c : model_.controls()) {
        const control_def& d = c.def;
        GtkWidget* w = nullptr;
        GtkWidget* placed = nullptr;
        switch (d.kind) {
        case control_kind::group_box: w = gtk_frame_new(d.text); break;
        case control_kind::combo_box: {
            // The column order must match combo_column.
            GtkListStore* store = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_STRING);
            w = gtk_combo_box_new_with_model(GTK_TREE_MODEL(store));
            // The combo holds its own reference, so the store lives exactly as long as it is
            // needed; the same goes for the list's store.
            g_object_unref(store);
            GtkCellRenderer* text = gtk_cell_renderer_text_new();
            gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(w), text, TRUE);
            gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(w), text, "text", combo_text_column, "sensitive",
                                           combo_sensitive_column, "foreground", combo_colour_column, nullptr);
            // The cue row is added and made active before "changed" is connected, so building
            // raises no selection change.
            add_combo_row(w, c.cue_banner.c_str(), false);
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), 0);
            g_signal_connect(w, "changed", G_CALLBACK(callbacks::combo_changed), this);
            g_signal_connect(w, "notify::popup-shown", G_CALLBACK(callbacks::combo_popup), this);
            break;
        }
        case control_kind::push_button:
            w = gtk_button_new_with_label(d.text);
            gtk_style_context_add_class(gtk_widget_get_style_context(w), "zav-push");
            g_signal_connect(w, "clicked", G_CALLBACK(callbacks::clicked), this);
            break;
        case control_kind::swatch:
            w = gtk_drawing_area_new();
            g_signal_connect(w, "draw", G_CALLBACK(callbacks::draw_swatch), this);
            break;
        case control_kind::list_box: {
            GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
            w = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
            g_object_unref(store);
            gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(w), FALSE);
            gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(w), -1, "", gtk_cell_renderer_text_new(),
                                                        "text", 0, nullptr);
            GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w));
            // "changed" comes from the selection object and not from the tree view, so the
            // selection needs the id as well.
            g_object_set_data(G_OBJECT(selection), "zav-id", GINT_TO_POINTER(d.id));
            g_signal_connect(selection, "changed", G_CALLBACK(callbacks::list_changed), this);
            placed = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(placed), GTK_SHADOW_IN);
            gtk_container_add(GTK_CONTAINER(placed), w);
            break;
        }
        case control_kind::static_text:
            w = gtk_label_new(d.text);
            gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
            break;
        case control_kind::edit:
            w = gtk_entry_new();
            // An entry's default width could exceed its place; a small one lets the size request
            // further down decide.
            gtk_entry_set_width_chars(GTK_ENTRY(w), 4);
            g_signal_connect(w, "changed", G_CALLBACK(callbacks::entry_changed), this);
            break;
        case control_kind::up_down: {
            // Two arrows in the control's small place: the buttons lose their
            // theme's minimum size and padding.
            static GtkCssProvider* compact = [] {
                // Runs once per process; the provider is then kept and shared by the arrows of
                // later up-downs and windows.
                GtkCssProvider* css = gtk_css_provider_new();
                gtk_css_provider_load_from_data(
                    css, "button { min-height: 0; min-width: 0; padding: 0; font-size: 7px; }", -1, nullptr);
                return css;
            }();
            w = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            // The box fills from the top, so +1 comes first to put the up arrow above the down
            // arrow.
            for (int delta : {1, -1}) {
                GtkWidget* b = gtk_button_new_with_label(delta > 0 ? "\u25B4" : "\u25BE");
                g_object_set_data(G_OBJECT(b), "zav-id", GINT_TO_POINTER(d.id));
                g_object_set_data(G_OBJECT(b), "zav-delta", GINT_TO_POINTER(delta));
                g_signal_connect(b, "clicked", G_CALLBACK(callbacks::updown), this);
                gtk_style_context_add_provider(gtk_widget_get_style_context(b), GTK_STYLE_PROVIDER(compact),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
                gtk_box_pack_start(GTK_BOX(w), b, TRUE, TRUE, 0);
            }
            break;
        }
        }
        // Kinds without a wrapper go into the layout themselves.
        if (!placed) placed = w;
        g_object_set_data(G_OBJECT(w), "zav-id", GINT_TO_POINTER(d.id));
        gtk_layout_put(GTK_LAYOUT(layout_), placed, px_x(d.x), px_y(d.y));
        gtk_widget_set_size_request(placed, px_x(d.width), shown_height(d));
        // Several controls can share -1, which could not serve as a key; they are shown but cannot
        // be looked up.
        if (d.id != -1) {
            widgets_[d.id] = w;
            placed_[d.id] = placed;
        }
    }
}

void gtk_window::apply_layout(int width, int height) {
    // Moving and resizing the controls can cause another allocation of the same size; without this
    // check the layout would keep triggering itself.
    if (width == laid_out_width_ && height == laid_out_height_) return;
    laid_out_width_ = width;
    laid_out_height_ = height;
    // Growth is measured from the template and is never negative. A dialog 200 units wide starts
    // at 350 pixels; at 450 the growth is 100, and a control with move_x 50 and size_x 25 shifts
    // by 50 and widens by 25.
    const int dx = std::max(0, width - px_x(def_.width));
    const int dy = std::max(0, height - px_y(def_.height));
    for (const control_state& c : model_.controls()) {
        auto it = placed_.find(c.def.id);
        if (it == placed_.end()) continue;
        const control_def& d = c.def;
        // Each position is worked out from the template, not from the last one, so rounding does
        // not build up over repeated resizes.
        gtk_layout_move(GTK_LAYOUT(layout_), it->second, px_x(d.x) + dx * d.move_x / 100,
                        px_y(d.y) + dy * d.move_y / 100);
        gtk_widget_set_size_request(it->second, px_x(d.width) + dx * d.size_x / 100,
                                    shown_height(d) + dy * d.size_y / 100);
    }
}

// Serves one run per object, as ended_ is not reset. Widgets exist before on_init_dialog so that
// the handler can fill them, and they still exist during on_destroy.
int gtk_window::run(dialog_handler& handler) {
    build();
    handler_ = &handler;
    loop_ = g_main_loop_new(nullptr, FALSE);
    handler.on_init_dialog(*this);
    gtk_widget_show_all(window_);
    // on_init_dialog may already have ended the dialog. Quitting a loop that has not started has
    // no lasting effect, so running it now would never return.
    if (!ended_) g_main_loop_run(loop_);
    handler.on_destroy();
    handler_ = nullptr;
    // Comes after on_destroy, so timers set there are removed as well.
    for (auto& [id, source] : timers_) g_source_remove(source);
    timers_.clear();
    g_idle_remove_by_data(this);
    gtk_widget_destroy(window_);
    // Marks the widget as gone for set_title, show_maximized and the destructor. The events still
    // pending are then handled here, since the loop that would have done so has ended.
    window_ = nullptr;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return result_;
}

void gtk_window::send_notify(uint32_t message, uint64_t wparam, int64_t lparam) {
    bool was_empty = false;
    // Only a message that finds the queue empty schedules a delivery: three sent before the loop
    // gets to it share one idle source. g_idle_add may be called from other threads.
    if (queue_.push({message, wparam, lparam}, &was_empty) && was_empty) g_idle_add(callbacks::deliver, this);
}

void gtk_window::deliver_notifications() {
    notification n;
    // Empties the queue even when nobody may be told, so that a later message finds it empty and
    // schedules again. The check is made per message because on_notify can end the dialog midway.
    while (queue_.pop(n))
        if (handler_ && !ended_) handler_->on_notify(n.message, n.wparam, n.lparam);
}

void gtk_window::shown_enabled(const control_state& c) {
    auto it = placed_.find(c.def.id);
    // Acts on the placed widget, so a list is greyed together with its scroller.
    if (it != placed_.end()) gtk_widget_set_sensitive(it->second, c.enabled);
}

void gtk_window::shown_text(const control_state& c) {
    GtkWidget* w = widget(c.def.id);
    if (!w) return;
    // A counter and not a flag, so that nested changes stay suppressed until the outermost one is
    // finished.
    ++suppress_;
    if (c.def.kind == control_kind::edit) gtk_entry_set_text(GTK_ENTRY(w), c.text.c_str());
    else if (c.def.kind == control_kind::push_button) gtk_button_set_label(GTK_BUTTON(w), c.text.c_str());
    else if (c.def.kind == control_kind::static_text) gtk_label_set_text(GTK_LABEL(w), c.text.c_str());
    --suppress_;
}

void gtk_window::shown_cue_banner(const control_state& c) {
    GtkWidget* w = widget(c.def.id);
    GtkTreeIter cue;
    if (!w || c.def.kind != control_kind::combo_box ||
        !gtk_tree_model_get_iter_first(GTK_TREE_MODEL(combo_store(w)), &cue))
        return;
    // Rewrites row 0 in place, which leaves the items and the active row as they are.
    gtk_list_store_set(combo_store(w), &cue, combo_text_column, c.cue_banner.c_str(), -1);
}

// Called for combos and list boxes only: whatever is not a combo is treated as a tree view.
// Appending a row does not alter the selection, so suppress_ is not needed.
void gtk_window::shown_added(const control_state& c, const std::string& text) {
    GtkWidget* w = widget(c.def.id);
    if (!w) return;
    if (c.def.kind == control_kind::combo_box) {
        add_combo_row(w, text.c_str(), true);
        return;
    }
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(w)));
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, 0, text.c_str(), -1);
}

void gtk_window::shown_reset(const control_state& c) {
    GtkWidget* w = widget(c.def.id);
    if (!w) return;
    ++suppress_;
    if (c.def.kind == control_kind::combo_box) {
        // Clearing drops the active row and so emits "changed", which suppress_ hides. The cue
        // must go back in before any item, or the offset of one between rows and items would be
        // lost.
        gtk_list_store_clear(combo_store(w));
        add_combo_row(w, c.cue_banner.c_str(), false);
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), 0);
    } else
        gtk_list_store_clear(GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(w))));
    --suppress_;
}

void gtk_window::shown_selection(const control_state& c) {
    GtkWidget* w = widget(c.def.id);
    if (!w) return;
    ++suppress_;
    if (c.def.kind == control_kind::combo_box) {
        // Shifts past the cue row: item 2 is row 3, and no selection shows the cue itself.
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), c.selection < 0 ? 0 : c.selection + 1);
    } else {
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w));
        if (c.selection < 0) {
            gtk_tree_selection_unselect_all(selection);
        } else {
            GtkTreePath* path = gtk_tree_path_new_from_indices(c.selection, -1);
            gtk_tree_selection_select_path(selection, path);
            gtk_tree_path_free(path);
        }
    }
    --suppress_;
}

void gtk_window::shown_colour(const control_state& c) {
    GtkWidget* w = widget(c.def.id);
    GdkWindow* gdk = w ? gtk_widget_get_window(w) : nullptr;
    // A swatch that is not on screen needs nothing here, as draw_swatch reads the colour from the
    // model when it is first drawn.
    if (!gdk || !gtk_widget_get_mapped(w)) return;
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    // A widget with a window of its own paints in that window's coordinates;
    // one without paints into its parent's, where the allocation lies.
    const GdkRectangle area = gtk_widget_get_has_window(w) ? GdkRectangle{0, 0, a.width, a.height}
                                                           : GdkRectangle{a.x, a.y, a.width, a.height};
    // Paint now rather than on the next frame, then wait until the X server
    // has the new pixels: the flip time is taken after this returns.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_invalidate_rect(gdk, &area, TRUE);
    // Runs draw_swatch before returning, so the model must already hold the new colour.
    gdk_window_process_updates(gdk, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_sync(gdk_window_get_display(gdk));
}

void gtk_window::set_timer(int id, unsigned period_ms) {
    // Without this the old source would keep firing, and its id would be overwritten and lost.
    kill_timer(id);
    auto* data = new timer_data{&handler_, &ended_, id};
    // The source owns data and releases it through free_timer when it is removed.
    timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, period_ms, callbacks::timer, data, callbacks::free_timer);
}

void gtk_window::kill_timer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    g_source_remove(it->second);
    timers_.erase(it);
}

void gtk_window::end_dialog(int result) {
    // The first result stands: after end_dialog(1), a call with 2 changes nothing.
    if (ended_) return;
    ended_ = true;
    result_ = result;
    // Before run there is no loop yet; ended_ alone then keeps it from starting.
    if (loop_) g_main_loop_quit(loop_);
}

void gtk_window::set_title(const std::string& title) {
    // Has an effect only between build and the end of run; build itself takes the title from the
    // table, so a title set earlier is not kept.
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

void gtk_window::show_maximized() {
    if (window_) gtk_window_maximize(GTK_WINDOW(window_));
}

std::optional<std::string> gtk_window::pick_folder() {
    std::optional<std::string> answer;
    if (take_preset_folder(answer)) return answer;
    GtkWidget* chooser = gtk_file_chooser_dialog_new("Select a folder", GTK_WINDOW(window_),
                                                     GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                     GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (!chooser) return std::nullopt;
    // Runs a nested main loop, so timer ticks and notifications can still reach the handler while
    // the picker is open.
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // The name is null when the choice has no local path, and the answer then stays empty as
        // if cancelled. The string is copied because GLib's buffer must be released with g_free.
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            answer = std::string(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(chooser);
    return answer;
}

}  // namespace zav_dialog
