#pragma once
// Grabs a capture target's pixels from an X server, through a shared-memory
// image (MIT-SHM) where the server offers it, else through plain XGetImage
// (a display over the network). Used by one thread at a time. An X error
// (the window gone, a bad rectangle) fails that grab; a lost connection
// (the server ended) closes the display; neither ends the process. Opening
// the display and looking for the window again are tried at most once a
// second, so a grab while either is missing returns at once.
#include "tools/zav-test-source/bgrx_to_420.h"
#include "tools/zav-test-source/capture_target.h"

#include <memory>
#include <string>

namespace Zurudezave::ZAV::TestSource {

enum class e_grab { grabbed, no_display, no_window, failed };

class x_screen_grabber {
public:
    // `display`: the X display name; empty: $DISPLAY. Connects on the first grab.
    x_screen_grabber(std::string display, capture_target target);
    ~x_screen_grabber();
    x_screen_grabber(const x_screen_grabber&) = delete;
    x_screen_grabber& operator=(const x_screen_grabber&) = delete;

    // Grabs the target into `out` (resized to the target's size, at most
    // 7680x4320: the top-left part of anything larger). Parts of the target
    // off the screen are black.
    e_grab grab(bgrx_picture& out);

    // Whether the last grab went through shared memory.
    bool using_shared_memory() const;
    // What went wrong last, for the log; empty after a grab.
    const std::string& last_problem() const;

    struct connection;

private:
    std::string display_;
    capture_target target_;
    std::unique_ptr<connection> x_;
};

}  // namespace Zurudezave::ZAV::TestSource
