/*
 * Grabs screen pictures on a worker thread, on request, and hands the newest one to the caller.
 * next_picture() raises a request number and waits; the worker grabs without holding the mutex,
 * swaps the result into the shared state and marks the request served. The first grab runs before
 * the thread starts, so that start() can report a missing display. capture_once() does without the
 * thread and polls a grabber of its own, and the remaining functions turn a picture into RGB bytes
 * or a PPM file.
 */
#include "tools/zav-test-source/screen_capture.h"

#include "tools/zav-test-source/x_screen_grabber.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Zurudezave::ZAV::TestSource {

struct screen_capture::state {
    // Used by grab_first() before the thread exists and by run() alone afterwards, so it needs no
    // lock.
    x_screen_grabber grabber;
    bool log = true;
    std::thread worker;

    std::mutex mutex;
    // Serves both directions: it wakes the worker for requests and stopping, and callers when a
    // request is served. That is why every notification is a notify_all().
    std::condition_variable changed;
    bool stopping = false;
    std::uint64_t requested = 0;  // requests made
    std::uint64_t served = 0;     // requests whose grab has been tried
    bgrx_picture newest;
    // Atomic because the worker sets these flags outside the mutex while other threads read them.
    std::atomic<bool> capturing{false};
    std::atomic<bool> shared_memory{false};
    // The first grab's outcome, made before the thread starts, and the
    // newest one's text for state_text().
    e_grab first = e_grab::no_display;
    std::string text;

    state(std::string display, capture_target target) : grabber(std::move(display), std::move(target)) {}

    static std::string text_of(e_grab r, const bgrx_picture& p, bool shm, const std::string& problem)
    {
        if (r != e_grab::grabbed) return problem;
        return "capturing " + std::to_string(p.width) + "x" + std::to_string(p.height) +
               (shm ? " through shared memory" : "");
    }

    void grab_first()
    {
        first = grabber.grab(newest);
        capturing = first == e_grab::grabbed;
        shared_memory = grabber.using_shared_memory();
        text = text_of(first, newest, shared_memory, grabber.last_problem());
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "zav-capture");
        bgrx_picture work;
        std::uint64_t serial = newest.serial;
        e_grab last = first;
        std::string last_problem = grabber.last_problem();
        for (;;) {
            std::uint64_t request = 0;
            {
                std::unique_lock lock(mutex);
                const auto asked = [&] { return stopping || requested > served; };
                // While the target is away it is looked for unasked as well,
                // so that the log says when it comes before any receiver
                // wants a picture.
                if (last == e_grab::grabbed)
                    changed.wait(lock, asked);
                else
                    changed.wait_for(lock, std::chrono::seconds(1), asked);
                if (stopping) return;
                // One grab answers all requests made up to here. If 5 is taken and 6 arrives
                // during the grab, served becomes 5 and the next pass grabs again for 6, so no
                // caller gets a picture begun before it asked counted as its answer.
                request = requested;  // none new: a grab of our own
            }
            // After a swap, work is a used buffer with an old serial. The serial of the last
            // successful grab is put back, since next_picture() tells new pictures from old by it.
            work.serial = serial;
            const e_grab r = grabber.grab(work);
            capturing = r == e_grab::grabbed;
            shared_memory = grabber.using_shared_memory();
            const std::string now = text_of(r, work, shared_memory, grabber.last_problem());
            // One line per change of state, not one per frame.
            if (log && (r != last || (r != e_grab::grabbed && grabber.last_problem() != last_problem))) {
                if (r == e_grab::grabbed)
                    std::fprintf(stderr, "[capture] %s\n", now.c_str());
                else
                    std::fprintf(stderr, "[capture] %s; trying again once a second\n", now.c_str());
            }
            last = r;
            last_problem = grabber.last_problem();
            std::lock_guard lock(mutex);
            text = now;
            if (r == e_grab::grabbed) {
                serial = work.serial;
                // Swapping keeps the lock short, as no pixels are copied, and gives the worker a
                // buffer to reuse.
                std::swap(work, newest);
            }
            // A failed grab counts as served too, so callers return at once and do not sit out
            // their whole wait.
            served = request;
            changed.notify_all();
        }
    }
};

std::unique_ptr<screen_capture> screen_capture::start(const std::string& display, const capture_target& target,
                                                      bool log, std::string* error)
{
    auto s = std::make_unique<state>(display, target);
    s->log = log;
    s->grab_first();
    // Only a missing display makes the start fail. After any other failure the worker runs and
    // keeps looking for the target.
    if (s->first == e_grab::no_display) {
        if (error) *error = s->text;
        return nullptr;
    }
    // The raw pointer stays valid because the state is on the heap and the destructor joins the
    // thread before the state is freed.
    state* raw = s.get();
    s->worker = std::thread([raw] { raw->run(); });
    return std::unique_ptr<screen_capture>(new screen_capture(std::move(s)));
}

screen_capture::screen_capture(std::unique_ptr<state> s) : state_(std::move(s)) {}

screen_capture::~screen_capture()
{
    {
        // Set under the mutex so that the change cannot fall between the worker's check of its
        // condition and its going to sleep, where the wake-up would be lost.
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->worker.join();
}

bool screen_capture::next_picture(bgrx_picture& picture, std::chrono::milliseconds wait)
{
    state& s = *state_;
    std::unique_lock lock(s.mutex);
    const std::uint64_t request = ++s.requested;
    s.changed.notify_all();
    s.changed.wait_for(lock, wait, [&] { return s.served >= request; });
    // The caller passes its previous picture back in: its serial decides whether newest is newer,
    // and its buffer goes to the worker in exchange. A picture already handed out is therefore not
    // taken twice.
    if (s.newest.serial > picture.serial) std::swap(s.newest, picture);
    // True also when the wait ran out or the grab failed, as long as the caller still holds an
    // earlier picture; the serial shows whether it changed.
    return !picture.empty();
}

bool screen_capture::capturing() const { return state_->capturing.load(); }
bool screen_capture::using_shared_memory() const { return state_->shared_memory.load(); }

std::string screen_capture::state_text() const
{
    std::lock_guard lock(state_->mutex);
    return state_->text;
}

bool capture_once(const std::string& display, const capture_target& target, bgrx_picture& picture,
                  std::chrono::milliseconds wait, std::string* error)
{
    x_screen_grabber grabber(display, target);
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const e_grab r = grabber.grab(picture);
        if (r == e_grab::grabbed) return true;
        // Checked after the grab, so even a wait of zero makes one attempt.
        if (std::chrono::steady_clock::now() >= end) {
            if (error) *error = grabber.last_problem();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::uint8_t> rgb_pixels(const bgrx_picture& picture)
{
    // Negative sizes count as zero and give an empty result; a 2x2 picture gives 12 bytes.
    std::vector<std::uint8_t> rgb(std::size_t(std::max(0, picture.width)) * std::size_t(std::max(0, picture.height)) * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < picture.height; ++y) {
        // Each row starts at its stride, which may be longer than the pixels in it. The loop below
        // reverses blue, green and red and skips the fourth byte.
        const std::uint8_t* p = picture.pixels.data() + std::ptrdiff_t(y) * picture.stride;
        for (int x = 0; x < picture.width; ++x, p += 4) {
            *out++ = p[2];
            *out++ = p[1];
            *out++ = p[0];
        }
    }
    return rgb;
}

bool write_ppm(const std::string& path, const bgrx_picture& picture, std::string* error)
{
    const auto fail = [&](const char* why) {
        if (error) *error = why + (": " + path);
        return false;
    };
    if (picture.empty()) return fail("no picture to write");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail("cannot create");
    const std::vector<std::uint8_t> rgb = rgb_pixels(picture);
    const bool ok = std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height) > 0 &&
                    std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // fclose() comes first in the condition so that the file is closed even after a failed write.
    // Its result counts because buffered data may reach the disk only then.
    if (std::fclose(f) != 0 || !ok) return fail("cannot write");
    return true;
}

}  // namespace Zurudezave::ZAV::TestSource
