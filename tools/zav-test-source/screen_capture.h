#pragma once
// The test source's screen-capture picture source: a thread of its own
// grabs the target from the X server whenever the sending thread asks for a
// picture (and, while the target is away, once a second unasked), so a slow
// or vanished server never holds the sender up for more than the wait it
// chose. It holds three pictures at most (the one being
// grabbed, the newest, and the one the sender has), each no larger than
// 7680x4320, whatever the target does.
#include "tools/zav-test-source/bgrx_to_420.h"
#include "tools/zav-test-source/capture_target.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::TestSource {

class screen_capture {
public:
    // Opens `display` (empty: $DISPLAY) and grabs `target` once, then starts
    // the capture thread. A display that does not open now is refused: null,
    // with `error` saying why, rather than a capture that sends black
    // pictures of nothing. A window that is not there yet is waited for
    // (a launcher may start the source before the program it captures).
    // Once running, a display that goes away or a window that goes or is
    // not there is tried again once a second; with `log`, each change of
    // state is one line on standard error.
    static std::unique_ptr<screen_capture> start(const std::string& display, const capture_target& target,
                                                 bool log = true, std::string* error = nullptr);
    ~screen_capture();  // stops the thread
    screen_capture(const screen_capture&) = delete;
    screen_capture& operator=(const screen_capture&) = delete;

    // Asks for a fresh grab and waits up to `wait` for it. `picture` then
    // holds the newest picture there is (fresh, or an older one when the
    // grab was slow or failed, or what it held before); false while there
    // has never been one.
    bool next_picture(bgrx_picture& picture, std::chrono::milliseconds wait);

    // Whether the newest grab succeeded, and through shared memory.
    bool capturing() const;
    bool using_shared_memory() const;
    // The newest grab's outcome for the log: "capturing WxH ..." or what
    // went wrong ("no window titled ... yet").
    std::string state_text() const;

    struct state;

private:
    explicit screen_capture(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

// One grab of `target`, waiting up to `wait` for the window to appear:
// for screenshots. False with `error` filled when there is no picture.
bool capture_once(const std::string& display, const capture_target& target, bgrx_picture& picture,
                  std::chrono::milliseconds wait, std::string* error = nullptr);

// The picture as packed RGB, three bytes a pixel, rows without padding.
std::vector<std::uint8_t> rgb_pixels(const bgrx_picture& picture);

// Writes the picture as a binary PPM (P6) file.
bool write_ppm(const std::string& path, const bgrx_picture& picture, std::string* error = nullptr);

}  // namespace Zurudezave::ZAV::TestSource
