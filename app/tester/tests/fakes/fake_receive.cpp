/*
 * Plays the receive library with one worker thread and one task queue per instance. Connection
 * reports and video frames are queued as tasks, so an instance's callbacks run one at a time and
 * in the order queued. Creating an instance puts it and its handle in a shared registry and starts
 * the thread; destroying it drains the queue and joins the thread but keeps the objects, so a test
 * can still read the logs. Only a reset frees them, which ends the life of the pointers and
 * handles given out before.
 */
#include "app/tester/tests/fakes/fake_receive.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <thread>

// The registry owns this along with the fake it points to, so a handle can still be followed after
// destroy, up to the next reset.
struct ZAV_recv_instance_type {
    zav_fakes::fake_receiver* fake;
};

namespace zav_fakes {

// The first mutex guards the queue, the two flags and the thread id, and log_mutex guards only the
// two logs. Neither is held while a task runs, so a callback may post, send XML or enable streams
// without deadlock.
struct fake_receiver::state {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    bool destroyed = false;
    std::thread worker;
    std::thread::id worker_id;
    bool last_connected = false;  // source thread only

    mutable std::mutex log_mutex;
    std::vector<std::string> xml;
    std::vector<enable_streams_call> enables;

    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !tasks.empty(); });
                // Stopping alone does not end the loop: tasks still queued run first, among them
                // the final disconnect report that stop_instance posts.
                if (tasks.empty()) return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }
};

namespace {

struct registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<fake_receiver>> fakes;
    std::vector<std::unique_ptr<ZAV_recv_instance_type>> handles;
};

registry& the_registry() {
    static registry r;
    return r;
}

std::atomic<int> startups{0};
std::atomic<int> shutdowns{0};
std::atomic<bool> auto_connect{false};
std::atomic<bool> create_fails{false};

// Must not run on the source thread, which it joins. The disconnect report has to be queued before
// stopping is set, since the worker may leave as soon as it sees the flag with an empty queue. A
// repeated call returns at the first check.
void stop_instance(fake_receiver& fake) {
    auto& s = *fake.impl;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.destroyed || s.stopping) return;
    }
    // The last report of a live connection comes from the source thread
    // while destroy waits for it, as the real library's client thread does.
    fake.post([&fake] {
        if (fake.impl->last_connected && fake.callbacks) fake.callbacks->connection_state(false);
        fake.impl->last_connected = false;
    });
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    if (s.worker.joinable()) s.worker.join();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Set only after the join, so once destroyed() gives true no further callback can come from
    // this instance.
    s.destroyed = true;
}

}  // namespace

// A call made from the source thread runs fn directly, because waiting there for a queued task
// would block the very thread that has to run it.
bool fake_receiver::run(std::function<void()> fn) {
    bool on_worker;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        on_worker = std::this_thread::get_id() == impl->worker_id;
    }
    if (on_worker) {
        fn();
        return true;
    }
    // std::function needs a copyable callable and a promise can only be moved, hence the shared
    // pointer. It also keeps the promise alive until set_value has returned, even if the waiter
    // has already gone on.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        // Once stopping is set the worker may already have left, and a task queued then might
        // never fulfil the promise, so the call is refused instead of waiting.
        if (impl->stopping || impl->destroyed) return false;
        impl->tasks.push_back([fn = std::move(fn), done] {
            fn();
            done->set_value();
        });
    }
    impl->wake.notify_all();
    finished.wait();
    return true;
}

// Unlike run, this still accepts work while the instance is stopping, and drops it silently once
// destroyed.
void fake_receiver::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (impl->destroyed) return;
        impl->tasks.push_back(std::move(fn));
    }
    impl->wake.notify_all();
}

void fake_receiver::report_connection(bool connected) {
    run([this, connected] {
        impl->last_connected = connected;
        if (callbacks) callbacks->connection_state(connected);
    });
}

namespace {

// Must run on the source thread. A token of 0 or a null buffer counts as a refused frame: nothing
// is copied, video_done is not called and completed stays false.
delivery_result deliver_now(ZAV_recv_callbacks* callbacks, const video_frame_info& frame,
                            const std::vector<uint8_t>& payload, bool failed) {
    delivery_result result;
    if (!callbacks) return result;
    int fourcc = static_cast<int>(frame.fourcc);
    int stride = 0;
    void* buffer = nullptr;
    result.token = callbacks->video_request(&frame, &fourcc, &stride, &buffer);
    result.had_buffer = buffer != nullptr;
    if (result.token != 0 && buffer) {
        // The smaller size wins: a payload of 100 bytes with a data_size of 48 copies 48, and one
        // of 20 bytes copies 20 and leaves the rest of the buffer as it was.
        std::memcpy(buffer, payload.data(), std::min<size_t>(payload.size(), frame.data_size));
        callbacks->video_done(result.token, failed, &frame);
        result.completed = true;
    }
    return result;
}

}  // namespace

delivery_result fake_receiver::deliver_video(const video_frame_info& frame, const std::vector<uint8_t>& payload,
                                             bool failed) {
    delivery_result result;
    // Capturing by reference works because run returns only after the task is done. If run
    // refuses, the result keeps its defaults, the same as for a frame that was turned down.
    run([&] { result = deliver_now(callbacks, frame, payload, failed); });
    return result;
}

void fake_receiver::post_video(const video_frame_info& frame, std::vector<uint8_t> payload, bool failed,
                               std::function<void(const delivery_result&)> on_result) {
    // Frame and payload are captured by value since the caller may be gone when the task runs. The
    // fake itself outlives the task, because a reset joins the worker before freeing it.
    post([this, frame, payload = std::move(payload), failed, on_result = std::move(on_result)] {
        const delivery_result result = deliver_now(callbacks, frame, payload, failed);
        if (on_result) on_result(result);
    });
}

std::vector<std::string> fake_receiver::xml_sent() const {
    std::lock_guard<std::mutex> lock(impl->log_mutex);
    return impl->xml;
}

std::vector<enable_streams_call> fake_receiver::enable_calls() const {
    std::lock_guard<std::mutex> lock(impl->log_mutex);
    return impl->enables;
}

bool fake_receiver::destroyed() const {
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->destroyed;
}

fake_receiver* last_receiver() {
    auto& r = the_registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.fakes.empty() ? nullptr : r.fakes.back().get();
}

std::vector<fake_receiver*> receivers() {
    auto& r = the_registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<fake_receiver*> out;
    for (auto& f : r.fakes) out.push_back(f.get());
    return out;
}

fake_receiver* receiver_of(ZAV_recv_instance_t handle) { return handle ? handle->fake : nullptr; }

int startup_count() { return startups.load(); }
int shutdown_count() { return shutdowns.load(); }
void set_auto_connect(bool on) { auto_connect = on; }
void set_create_fails(bool on) { create_fails = on; }

// The lists are swapped out under the lock and the instances stopped without it, so a last
// callback may still use the registry. The flags and counts are cleared after the joins, when no
// source thread is left to change them.
void reset_receive_fakes() {
    auto& r = the_registry();
    std::vector<std::unique_ptr<fake_receiver>> fakes;
    std::vector<std::unique_ptr<ZAV_recv_instance_type>> handles;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        fakes.swap(r.fakes);
        handles.swap(r.handles);
    }
    for (auto& f : fakes) stop_instance(*f);
    startups = 0;
    shutdowns = 0;
    auto_connect = false;
    create_fails = false;
}

video_frame_info make_video_info(uint32_t fourcc, int32_t xres, int32_t yres, uint32_t data_size,
                                 int64_t timestamp) {
    video_frame_info info{};
    info.size = sizeof(video_frame_info);
    info.data_size = data_size;
    info.fourcc = fourcc;
    info.xres = xres;
    info.yres = yres;
    info.frame_rate_n = 30000;
    info.frame_rate_d = 1001;
    // 1920 by 1080 gives about 1.78; a height of 0 gives 0 instead of a division by zero.
    info.aspect_ratio = yres ? static_cast<float>(xres) / static_cast<float>(yres) : 0.0f;
    info.timestamp = timestamp;
    info.quality = 1;
    return info;
}

}  // namespace zav_fakes

using zav_fakes::fake_receiver;

extern "C" {

bool ZAV_recv_is_supported_CPU(void) { return true; }

bool ZAV_recv_startup(void) {
    ++zav_fakes::startups;
    return true;
}

void ZAV_recv_shutdown(void) { ++zav_fakes::shutdowns; }

bool ZAV_recv_create(ZAV_recv_instance_t* instance, const ZAV_recv_create_settings* settings) {
    if (!instance) return false;
    *instance = nullptr;
    if (!settings || zav_fakes::create_fails) return false;
    auto fake = std::make_unique<fake_receiver>();
    fake->impl = std::make_shared<fake_receiver::state>();
    // A null text in the settings is stored as an empty string, so tests can compare these fields
    // without a null check.
    fake->source_name = settings->source_name ? settings->source_name : "";
    fake->source_address = settings->source_address ? settings->source_address : "";
    fake->receiver_name = settings->receiver_name ? settings->receiver_name : "";
    fake->callbacks = settings->callbacks;
    auto handle = std::make_unique<ZAV_recv_instance_type>(ZAV_recv_instance_type{fake.get()});
    fake->handle = handle.get();
    // The handle is stored before the instance can call back.
    *instance = handle.get();
    // The owning pointer moves into the registry below; the object stays at the same address, so
    // this pointer and the handle remain good.
    fake_receiver* raw = fake.get();
    {
        auto& r = zav_fakes::the_registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.fakes.push_back(std::move(fake));
        r.handles.push_back(std::move(handle));
    }
    {
        // The thread id is written before the thread runs anything that reads it.
        std::lock_guard<std::mutex> lock(raw->impl->mutex);
        // The thread gets a bare pointer and does not keep the state alive, so the instance must
        // be stopped before its state is freed.
        raw->impl->worker = std::thread([state = raw->impl.get()] { state->loop(); });
        raw->impl->worker_id = raw->impl->worker.get_id();
    }
    if (zav_fakes::auto_connect) {
        // Posted, not called, so the report comes from the source thread and may arrive before or
        // after create returns. Noting it in last_connected makes a later destroy report false.
        raw->post([raw] {
            raw->impl->last_connected = true;
            if (raw->callbacks) raw->callbacks->connection_state(true);
        });
    }
    return true;
}

void ZAV_recv_destroy(ZAV_recv_instance_t instance) {
    if (!instance || !instance->fake) return;
    zav_fakes::stop_instance(*instance->fake);
}

// The timeout is ignored and the text only logged, so this succeeds whether or not a connection
// was reported.
bool ZAV_recv_send_xml(ZAV_recv_instance_t instance, const char* xml, int64_t) {
    if (!instance || !instance->fake || !xml) return false;
    auto& s = *instance->fake->impl;
    std::lock_guard<std::mutex> lock(s.log_mutex);
    s.xml.emplace_back(xml);
    return true;
}

// Only recorded: turning video off here does not stop a test from delivering frames.
bool ZAV_recv_enable_streams(ZAV_recv_instance_t instance, bool video, bool audio, bool metadata) {
    if (!instance || !instance->fake) return false;
    auto& s = *instance->fake->impl;
    std::lock_guard<std::mutex> lock(s.log_mutex);
    s.enables.push_back({video, audio, metadata});
    return true;
}

}  // extern "C"
