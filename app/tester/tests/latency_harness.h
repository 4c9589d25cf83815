#pragma once
// A latency test wired as the program wires it, on a fake clock: the
// receiver object over the fake receive library (whose source thread makes
// the callbacks) and a scripted decoder. Tests send frames at given times
// and read back what reached the test's results.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/tester/latency_results.h"
#include "app/tester/latency_tester.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/receiver.h"
#include "app/tester/tests/fake_decoder.h"
#include "app/tester/tests/fakes/fake_receive.h"
#include "app/tester/tests/recording_window.h"

namespace latency_app::testing {

inline constexpr uint32_t green = 0x00FF00;  // flip state false
inline constexpr uint32_t red = 0x0000FF;    // flip state true

inline std::atomic<int64_t> fake_now_ns{0};
inline int64_t fake_clock() { return fake_now_ns.load(); }
inline void set_now_ms(int64_t ms) { fake_now_ns = ms * 1'000'000; }

// What a kept record says, copied out under the test mutex.
struct kept_frame {
    int64_t timestamp;
    bool i_frame, long_gop, measured, color_flag;
    int64_t latency;
    bool across_loss;
    int32_t xres, yres;
};

class observed_latency_tester : public latency_tester {
public:
    using latency_tester::latency_tester;

    std::vector<kept_frame> kept() const {
        std::lock_guard<std::mutex> lock(test_mutex_);
        std::vector<kept_frame> out;
        if (auto* r = dynamic_cast<latency_results*>(results_.get()))
            for (const auto& f : r->frames())
                out.push_back({f->compressed.timestamp, f->i_frame, f->long_gop, f->latency_measured, f->color_flag,
                               f->latency, f->across_connection_loss, f->decoded.xres, f->decoded.yres});
        return out;
    }
    std::vector<std::pair<bool, int64_t>> ticks() const {
        std::lock_guard<std::mutex> lock(test_mutex_);
        std::vector<std::pair<bool, int64_t>> out;
        if (auto* r = dynamic_cast<latency_results*>(results_.get())) out.assign(r->ticks().begin(), r->ticks().end());
        return out;
    }
};

struct frame_shape {
    uint32_t fourcc = zav_fakes::fourcc_of("KVQ2");
    int which = 0;  // the colour shown: 0 green, 1 red, 2 none
    int32_t width = 64, height = 64;
    bool keyframe = false;  // long-GOP header fields
    uint16_t sequence = 0;
};

inline bool is_long_gop(uint32_t f) {
    using zav_fakes::fourcc_of;
    return f == fourcc_of("H264") || f == fourcc_of("HEVC") || f == fourcc_of("A264") || f == fourcc_of("AEVC") ||
           f == fourcc_of("VP90") || f == fourcc_of("M2V1");
}

// The payload the source would send: a long-GOP header where the format has
// one, then bytes ending in the colour the fake decoder paints.
inline std::vector<uint8_t> make_payload(const frame_shape& shape) {
    std::vector<uint8_t> payload(is_long_gop(shape.fourcc) ? 48 : 8, 0);
    if (is_long_gop(shape.fourcc)) {
        payload[0] = 40;
        std::memcpy(&payload[4], &shape.fourcc, 4);
        payload[24] = static_cast<uint8_t>(shape.sequence);
        payload[25] = static_cast<uint8_t>(shape.sequence >> 8);
        payload[32] = shape.keyframe ? 1 : 0;
    }
    payload.back() = static_cast<uint8_t>(shape.which);
    return payload;
}

class latency_harness {
public:
    latency_harness() {
        zav_fakes::reset_receive_fakes();
        set_now_ms(0);
        set_monotonic_clock(&fake_clock);
        ZAV_recv_create_settings settings{"HOST (src)", "zav://127.0.0.1:5960", &rx, 0, "tester"};
        ZAV_recv_create(&rx.instance, &settings);
        source = zav_fakes::receiver_of(rx.instance);
        source->report_connection(true);
        test = std::make_unique<observed_latency_tester>(&window, &rx, green, red, fake_factory(script));
        started = test->start(0);
    }
    ~latency_harness() {
        test.reset();
        rx.disconnect();
        set_monotonic_clock(nullptr);
        zav_fakes::reset_receive_fakes();
    }

    // One frame from the source thread at the clock's current time; its
    // timestamp is the next of a running count, which it returns.
    int64_t send(const frame_shape& shape) {
        const int64_t timestamp = ++last_timestamp;
        const std::vector<uint8_t> payload = make_payload(shape);
        source->deliver_video(zav_fakes::make_video_info(shape.fourcc, shape.width, shape.height,
                                                         static_cast<uint32_t>(payload.size()), timestamp),
                              payload);
        return timestamp;
    }

    // Waits until the results hold a frame of that timestamp.
    bool wait_kept(int64_t timestamp) {
        return wait_until([&] {
            for (const auto& f : test->kept())
                if (f.timestamp == timestamp) return true;
            return false;
        });
    }

    template <typename Pred>
    static bool wait_until(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    std::vector<int64_t> kept_timestamps() const {
        std::vector<int64_t> out;
        for (const auto& f : test->kept()) out.push_back(f.timestamp);
        return out;
    }

    recording_window window;
    receiver rx{&window};
    zav_fakes::fake_receiver* source = nullptr;
    std::shared_ptr<decoder_script> script = std::make_shared<decoder_script>();
    std::unique_ptr<observed_latency_tester> test;
    bool started = false;
    int64_t last_timestamp = 0;
};

}  // namespace latency_app::testing
