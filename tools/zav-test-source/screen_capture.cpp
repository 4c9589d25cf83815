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
    x_screen_grabber grabber;
    bool log = true;
    std::thread worker;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::uint64_t requested = 0;  // requests made
    std::uint64_t served = 0;     // requests whose grab has been tried
    bgrx_picture newest;
    std::atomic<bool> capturing{false};
    std::atomic<bool> shared_memory{false};

    state(std::string display, capture_target target) : grabber(std::move(display), std::move(target)) {}

    void run()
    {
        pthread_setname_np(pthread_self(), "zav-capture");
        bgrx_picture work;
        std::uint64_t serial = 0;
        e_grab last = e_grab::grabbed;
        std::string last_problem;
        for (;;) {
            std::uint64_t request = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || requested > served; });
                if (stopping) return;
                request = requested;
            }
            work.serial = serial;
            const e_grab r = grabber.grab(work);
            capturing = r == e_grab::grabbed;
            shared_memory = grabber.using_shared_memory();
            // One line per change of state, not one per frame.
            if (log && (r != last || (r != e_grab::grabbed && grabber.last_problem() != last_problem))) {
                if (r == e_grab::grabbed)
                    std::fprintf(stderr, "[capture] capturing %dx%d%s\n", work.width, work.height,
                                 shared_memory ? " through shared memory" : "");
                else
                    std::fprintf(stderr, "[capture] %s; trying again\n", grabber.last_problem().c_str());
            }
            last = r;
            last_problem = grabber.last_problem();
            std::lock_guard lock(mutex);
            if (r == e_grab::grabbed) {
                serial = work.serial;
                std::swap(work, newest);
            }
            served = request;
            changed.notify_all();
        }
    }
};

std::unique_ptr<screen_capture> screen_capture::start(const std::string& display, const capture_target& target,
                                                      bool log)
{
    auto s = std::make_unique<state>(display, target);
    s->log = log;
    state* raw = s.get();
    s->worker = std::thread([raw] { raw->run(); });
    return std::unique_ptr<screen_capture>(new screen_capture(std::move(s)));
}

screen_capture::screen_capture(std::unique_ptr<state> s) : state_(std::move(s)) {}

screen_capture::~screen_capture()
{
    {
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
    if (s.newest.serial > picture.serial) std::swap(s.newest, picture);
    return !picture.empty();
}

bool screen_capture::capturing() const { return state_->capturing.load(); }
bool screen_capture::using_shared_memory() const { return state_->shared_memory.load(); }

bool capture_once(const std::string& display, const capture_target& target, bgrx_picture& picture,
                  std::chrono::milliseconds wait, std::string* error)
{
    x_screen_grabber grabber(display, target);
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const e_grab r = grabber.grab(picture);
        if (r == e_grab::grabbed) return true;
        if (std::chrono::steady_clock::now() >= end) {
            if (error) *error = grabber.last_problem();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::uint8_t> rgb_pixels(const bgrx_picture& picture)
{
    std::vector<std::uint8_t> rgb(std::size_t(std::max(0, picture.width)) * std::size_t(std::max(0, picture.height)) * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < picture.height; ++y) {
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
    if (std::fclose(f) != 0 || !ok) return fail("cannot write");
    return true;
}

}  // namespace Zurudezave::ZAV::TestSource
