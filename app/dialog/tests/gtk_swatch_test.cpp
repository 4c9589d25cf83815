// The GTK window on a private X server: a swatch colour set by the program is
// on the server, readable by anyone, by the time the call returns, and the
// window's loop delivers timers and notifications from other threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/dialog/gtk_window.h"
#include "platform/testing/read_line.h"

extern char** environ;

namespace zav_dialog {
namespace {

constexpr control_def controls[] = {
    {7, control_kind::swatch, "", 10, 10, 100, 60, 0, 0, 100, 100},
    {8, control_kind::list_box, "", 120, 10, 60, 60, 100, 0, 0, 100},
};

// An Xvfb of its own for the test, or nothing when there is none. The server
// picks a free display number itself (-displayfd) and writes it to a pipe
// once it takes connections: a number chosen here by looking for one without
// a socket could be taken by another server starting at the same time.
class private_display {
public:
    private_display() {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);  // the server's descriptor 3, open across exec
        const bool spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (!spawned) {
            pid_ = -1;
            close(ready[0]);
            return;
        }
        const std::string said = platform::testing::read_line_within(ready[0], std::chrono::seconds(5));
        close(ready[0]);
        if (said.size() > 1 && said.back() == '\n') name_ = ":" + said.substr(0, said.size() - 1);
    }
    ~private_display() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool spawned() const { return pid_ > 0; }
    const std::string& name() const { return name_; }  // empty: the server did not start

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The colour the X server holds at the middle of the swatch, as COLORREF.
uint32_t server_colour_at_swatch() {
    GList* toplevels = gtk_window_list_toplevels();
    GdkWindow* window = toplevels ? gtk_widget_get_window(GTK_WIDGET(toplevels->data)) : nullptr;
    g_list_free(toplevels);
    if (!window) return 0xFFFFFFFF;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    x += (10 + 50) * 7 / 4;
    y += (10 + 30) * 2;
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!pixel) return 0xFFFFFFFF;
    const guchar* p = gdk_pixbuf_get_pixels(pixel);
    const uint32_t colour = p[0] | p[1] << 8 | p[2] << 16;
    g_object_unref(pixel);
    return colour;
}

class swatch_handler : public dialog_handler {
public:
    void on_init_dialog(dialog_window& w) override {
        window = &w;
        w.set_swatch_colour(7, 0xFF0000);
        w.set_timer(1, 300);  // the window is mapped by then
    }
    void on_destroy() override { destroyed = true; }
    void on_command(int id, int) override {
        if (id == id_cancel) window->end_dialog(0);
    }
    void on_timer(int id) override {
        if (id != 1) return;
        window->kill_timer(1);
        for (uint32_t colour : {0x0000FFu, 0x00FF00u, 0xFF0000u}) {
            window->set_swatch_colour(7, colour);
            seen.push_back(server_colour_at_swatch());
        }
        sender = std::thread([this] { window->send_notify(1061, 0x4270001, 42); });
    }
    void on_notify(uint32_t message, uint64_t wparam, int64_t lparam) override {
        notified = message == 1061 && wparam == 0x4270001 && lparam == 42;
        window->list_add(8, "notified");
        window->end_dialog(5);
    }

    dialog_window* window = nullptr;
    std::vector<uint32_t> seen;
    std::thread sender;
    bool notified = false, destroyed = false;
};

TEST(gtk_window, a_swatch_colour_is_on_the_server_when_the_call_returns) {
    private_display display;
    if (!display.spawned()) GTEST_SKIP() << "no Xvfb";
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    ASSERT_TRUE(gtk_backend_init(nullptr, nullptr)) << "cannot open " << display.name();
    swatch_handler handler;
    int result = 0;
    {
        gtk_window window({"swatch", 200, 80, controls});
        result = window.run(handler);
        EXPECT_EQ(window.list_count(8), 1);
    }
    handler.sender.join();
    EXPECT_EQ(result, 5);
    EXPECT_EQ(handler.seen, (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0xFF0000}));
    EXPECT_TRUE(handler.notified);
    EXPECT_TRUE(handler.destroyed);
}

}  // namespace
}  // namespace zav_dialog
