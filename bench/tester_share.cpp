// The latency tester's own share of the delay it measures: from a 1080p
// frame's arrival at the receiver object's video request to the detection
// notification for it, through the real decode path (the codec factory with
// our intra decoder for KVQ2, FFmpeg for H.264) and the real tracker.
//
// Frames come from the test source's encoder, each a solid swatch colour,
// green and red in turn; before each frame the swatch flips to its colour,
// so every frame is the first to show its flip and gives one detection.
// The benchmark thread plays the receive library's client thread: it times
// the request, copies the payload into the tester's buffer as the library
// would, completes the frame, and waits for the notification, which the
// dialog window stand-in stamps on arrival. Counters: median and 99th
// percentile of that share in microseconds, and frames never detected.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/tester/latency_results.h"
#include "app/tester/latency_tester.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/receiver.h"
#include "app/tester/tests/fakes/fake_receive.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"
#include "tools/zav-test-source/video_encoder.h"

namespace {

using namespace latency_app;
namespace source = Zurudezave::ZAV::TestSource;

constexpr int width = 1920, height = 1080;
constexpr int gop = 60;

// Stamps each detection as it arrives.
class stamping_window : public notify_window {
public:
    void send_notify(uint32_t, uint64_t wparam, int64_t) override {
        if (notify_code(wparam) != notify_code_detection) return;
        const int64_t now = monotonic_now_ns();
        std::lock_guard<std::mutex> lock(mutex_);
        stamp_ = now;
        ++count_;
        arrived_.notify_all();
    }
    // The stamp of detection number n (counting from 1), or -1 after a second.
    int64_t wait(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(1), [&] { return count_ >= n; })) return -1;
        return stamp_;
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int64_t stamp_ = 0;
    int count_ = 0;
};

// One GOP of alternating green and red frames, the first a keyframe.
std::vector<source::encoded_frame> encode_frames(source::e_codec codec, std::string* error) {
    auto encoder = source::open_video_encoder(codec, "", width, height, 60, 1, error);
    std::vector<source::encoded_frame> frames;
    if (!encoder) return frames;
    for (int i = 0; i < gop; ++i) {
        const uint32_t rgb = i % 2 == 0 ? 0x00FF00 : 0xFF0000;
        source::encoded_frame f =
            encoder->encode([rgb](const source::planes_420& p) { source::fill_solid(p, rgb); }, i == 0,
                            static_cast<uint16_t>(i));
        if (f.payload.empty()) return {};
        frames.push_back(std::move(f));
    }
    return frames;
}

void write_le(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void tester_share(benchmark::State& state, source::e_codec codec) {
    const bool h264 = codec == source::e_codec::h264;
    (void)vantrel::init_intra_decoding();
    std::string error;
    std::vector<source::encoded_frame> frames = encode_frames(codec, &error);
    if (frames.empty()) {
        state.SkipWithError(("no encoder: " + error).c_str());
        return;
    }

    zav_fakes::reset_receive_fakes();
    stamping_window window;
    receiver rx(&window);
    ZAV_recv_create_settings settings{"HOST (bench)", "zav://127.0.0.1:5960", &rx, 0, "bench"};
    ZAV_recv_create(&rx.instance, &settings);
    zav_fakes::receiver_of(rx.instance)->report_connection(true);
    std::vector<int64_t> shares;
    int missed = 0;
    std::unique_ptr<results> taken;
    {
        latency_tester test(&window, &rx, 0x00FF00, 0x0000FF);
        test.start(0);
        int64_t delivered = 0;
        int detections = 0;
        // One frame: flip to its colour, deliver it, wait for its detection.
        auto one_frame = [&](bool keep) {
            const size_t index = static_cast<size_t>(delivered % gop);
            std::vector<uint8_t>& payload = frames[index].payload;
            // Each delivery its own times and the next number, so that the
            // looped GOP reads as one stream (intra frames have no header).
            if (h264) {
                write_le(payload.data() + 8, static_cast<uint64_t>(delivered), 8);
                write_le(payload.data() + 16, static_cast<uint64_t>(delivered), 8);
                write_le(payload.data() + 24, static_cast<uint64_t>(delivered & 0xFFFF), 2);
            }
            video_frame_info info =
                zav_fakes::make_video_info(zav_fakes::fourcc_of(h264 ? "H264" : "KVQ2"), width, height,
                                           static_cast<uint32_t>(payload.size()), delivered);
            info.aspect_ratio = 16.0f / 9.0f;
            ++delivered;
            test.flip(index % 2 == 1);

            int fourcc = 0, stride = 0;
            void* buffer = nullptr;
            const int64_t start = monotonic_now_ns();
            const uintptr_t token = rx.video_request(&info, &fourcc, &stride, &buffer);
            if (!token) return false;
            std::memcpy(buffer, payload.data(), payload.size());
            rx.video_done(token, false, &info);
            const int64_t stamp = window.wait(detections + 1);
            if (stamp < 0) {
                ++missed;
                detections = window.count();
                return false;
            }
            ++detections;
            if (keep) shares.push_back(stamp - start);
            return true;
        };
        // The decoder is made at the first frame; a few frames warm it and
        // the tracker up.
        // The very first frame finds the swatch already at its colour, so
        // gives no detection.
        for (int i = 0; i < 10; ++i) one_frame(false);
        missed = 0;
        for (auto _ : state) {
            if (!one_frame(true)) continue;
            state.SetIterationTime(static_cast<double>(shares.back()) * 1e-9);
        }
        taken = test.stop();
    }
    rx.disconnect();
    zav_fakes::reset_receive_fakes();

    if (!shares.empty()) {
        std::vector<int64_t> sorted = shares;
        std::sort(sorted.begin(), sorted.end());
        state.counters["median_us"] = static_cast<double>(sorted[sorted.size() / 2]) / 1000.0;
        state.counters["p99_us"] =
            static_cast<double>(sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)]) / 1000.0;
    }
    state.counters["missed"] = missed;

    // Where the share goes, from the kept records: the decoder (submission
    // to the picture's fetch, the UYVY conversion included) and the tracker.
    auto median_us = [](std::vector<int64_t> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return static_cast<double>(v[v.size() / 2]) / 1000.0;
    };
    if (auto* kept = dynamic_cast<latency_results*>(taken.get())) {
        std::vector<int64_t> decode, analyse, rest;
        for (const auto& f : kept->frames()) {
            decode.push_back(f->decode_end - f->decode_start);
            analyse.push_back(f->analyze_end - f->analyze_start);
        }
        // The rest of each measured frame's share: the buffer, the copy, the
        // hand-overs between threads, the shrink check and the notification.
        // The measured frames are the last ones kept, in order.
        if (missed == 0 && kept->frames().size() >= shares.size()) {
            const size_t first = kept->frames().size() - shares.size();
            for (size_t i = 0; i < shares.size(); ++i)
                rest.push_back(shares[i] - decode[first + i] - analyse[first + i]);
            state.counters["rest_median_us"] = median_us(rest);
        }
        state.counters["decode_median_us"] = median_us(decode);
        state.counters["track_median_us"] = median_us(analyse);
    }
}

void BM_tester_share_1080p_kvq2(benchmark::State& state) { tester_share(state, source::e_codec::kvq2); }
void BM_tester_share_1080p_h264(benchmark::State& state) { tester_share(state, source::e_codec::h264); }

BENCHMARK(BM_tester_share_1080p_kvq2)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tester_share_1080p_h264)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace
