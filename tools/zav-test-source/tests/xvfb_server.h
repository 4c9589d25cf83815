#pragma once
// A virtual X server for the capture tests, on a display number no other
// server holds, and small windows of a solid colour on it, made with Xlib
// as any X client makes them.
//
// The number is held by the test process itself for the object's life: it
// binds the name in the abstract socket namespace that an X server binds for
// that number, the first one it can from 0 up, as a server started with
// -displayfd does to pick its own. Another server then cannot take the
// number, not even between a stop() and a restart(); a number chosen by
// looking for one without a socket could be taken by a server starting at
// the same time. The held name never listens, so clients go on to the
// number's socket file, on which the server alone listens.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace zav_source_test {

class xvfb_server {
public:
    // Starts Xvfb with one 1280x720 screen, not resetting when
    // its last client goes, and waits until it says it takes connections;
    // running() is false when that failed. `depth`: bits per pixel of the screen (24 or 16);
    // `shared_memory`: false leaves the MIT-SHM extension out, as a display
    // over the network would have it.
    explicit xvfb_server(int depth = 24, bool shared_memory = true);
    ~xvfb_server();  // stop()
    xvfb_server(const xvfb_server&) = delete;
    xvfb_server& operator=(const xvfb_server&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& display() const { return name_; }  // ":N"
    // Ends the server and waits for it.
    void stop();
    // Starts it again on the same display number, which stayed held.
    bool restart();

private:
    bool spawn();
    std::vector<std::string> options_;
    int number_ = -1;
    int held_ = -1;  // the bound socket that holds the number
    std::string name_;
    pid_t pid_ = -1;
};

// Which of the two title properties a window carries.
enum class e_title { wm_name, net_wm_name };

class solid_window {
public:
    // `pixel`: the screen's pixel value, 0xRRGGBB on a 24-bit screen.
    solid_window(const std::string& display, const std::string& title, e_title property, int x, int y, int width,
                 int height, std::uint32_t pixel);
    ~solid_window();
    solid_window(const solid_window&) = delete;
    solid_window& operator=(const solid_window&) = delete;

    bool ok() const { return window_ != 0; }
    // Repaints the whole window in another colour, and waits until the
    // server has done it.
    void paint(std::uint32_t pixel);
    void resize(int width, int height);
    void destroy();

private:
    _XDisplay* display_ = nullptr;  // Xlib stays out of the header: its macros clash with the tests'
    unsigned long window_ = 0;
};

}  // namespace zav_source_test
