// The intra decoder on a 4:2:2 picture (KVQ2 in, UYVY out, and BGRA out
// against libjpeg-turbo's decoding to BGRA), on the calling
// thread alone and with its four slice workers, against libjpeg-turbo
// decoding the same picture coded as a 4:2:2 JPEG of about the same size in
// bytes into its planar 4:2:2 form (no colour conversion, as ours has none).
// Each iteration decodes the frame with all three, one after the other, so
// all see the same machine state; the counters give each one's time per
// frame, our times over libjpeg-turbo's, the workers' speed-up and how it
// is spent.
//
// The picture is smooth gradients under bands, edges and fine texture, so
// that neither decoder sees only flat blocks or only noise. The decoded
// picture's PSNR against the source is a counter too: a decoder that is fast
// because it decodes wrongly shows there.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/tests/named_switch.h"
#include "codec/vantrel/slice_decoders/kernel_slice_decoders.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t fourcc_uyvy = 'U' | ('Y' << 8) | ('V' << 16) | (std::uint32_t('Y') << 24);
constexpr std::uint32_t fourcc_kvq2 = 'K' | ('V' << 8) | ('Q' << 16) | (std::uint32_t('2') << 24);

std::vector<std::uint8_t> make_uyvy(int width, int height)
{
    std::vector<std::uint8_t> p(std::size_t(width) * std::size_t(height) * 2);
    std::mt19937 rng(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            std::uint8_t* px = &p[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 2];
            const int band = (x * 12 / width + y * 9 / height) % 4;
            const int base = 40 + (x * 150) / width + (y * 40) / height + band * 12;
            auto luma = [&](int dx) {
                const int ripple = ((x + dx) * 7 + y * 3) % 23 - 11;
                return std::uint8_t(std::clamp(base + ripple + int(rng() % 9) - 4, 16, 235));
            };
            px[0] = std::uint8_t(std::clamp(128 + (x - width / 2) * 80 / width + band * 6, 16, 240));
            px[1] = luma(0);
            px[2] = std::uint8_t(std::clamp(128 + (y - height / 2) * 90 / height - band * 5, 16, 240));
            px[3] = luma(1);
        }
    return p;
}

vantrel::bitmap_info_header uyvy_header(int width, int height)
{
    vantrel::bitmap_info_header h;
    h.width = width;
    h.height = height;
    h.bit_count = 16;
    h.compression = fourcc_uyvy;
    return h;
}

// Turns on one of this program's parallel-coding switches for the set-up `f`
// makes of one context, and off again at once. The program's contexts look
// for switches of its own, so the machine's neither change the figures nor
// are touched.
template <class F>
int with_switch(bool on, vantrel::testing::switch_kind kind, F&& f)
{
    std::optional<vantrel::testing::named_switch> s;
    if (on) s.emplace(kind);
    return f();
}

// One KVQ2 frame of the picture, coded at the codec's default quality.
std::vector<std::uint8_t> encode_kvq2(const std::vector<std::uint8_t>& uyvy, int width, int height)
{
    vantrel::codec_context c;
    c.set_fourcc(fourcc_kvq2);
    if (c.setup_encoder(uyvy_header(width, height), true) != 0) return {};
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height) * 4);
    const vantrel::encode_planes in{uyvy.data(), nullptr, nullptr, width * 2, 0};
    const std::int64_t n = c.encode_progressive_frame(out, in);
    out.resize(n > 0 ? std::size_t(n) : 0);
    return out;
}

// The same picture asked for as BGRA.
vantrel::bitmap_info_header bgra_header(int width, int height)
{
    vantrel::bitmap_info_header h = uyvy_header(width, height);
    h.compression = 'B' | ('G' << 8) | ('R' << 16) | (std::uint32_t('A') << 24);
    h.bit_count = 32;
    return h;
}

struct kvq_decoder {
    std::unique_ptr<vantrel::codec_context> context = std::make_unique<vantrel::codec_context>();
    bool parallel = false;
    int pixel_bytes = 2;

    kvq_decoder(int width, int height, bool workers, bool bgra = false) : pixel_bytes(bgra ? 4 : 2)
    {
        context->set_fourcc(fourcc_kvq2);
        const auto h = uyvy_header(width, height);
        const auto out = bgra ? bgra_header(width, height) : h;
        // Pictures from 1080p up start the workers by themselves or not
        // depending on their size; the switch makes sure, and a context
        // meant for one thread is told so after its set-up.
        if (with_switch(workers, vantrel::testing::switch_kind::decode, [&] { return context->setup_decoder(h, out); }) != 0)
            std::abort();
        if (!workers) context->parallel_decode = false;
        parallel = context->parallel_decode && context->workers[0].started();
    }
    bool decode(std::vector<std::uint8_t>& uyvy, int width, const std::vector<std::uint8_t>& frame)
    {
        const vantrel::decode_planes out{uyvy.data(), nullptr, nullptr, width * pixel_bytes, 0};
        return context->decode_single_picture(out, frame);
    }
};

struct jpeg_codec {
    tjhandle compressor = tjInitCompress();
    tjhandle decompressor = tjInitDecompress();
    int width, height;
    std::vector<std::uint8_t> y, u, v;  // the planar source, then the decoded planes
    std::vector<std::uint8_t> jpeg;
    int quality = 90;

    jpeg_codec(const std::vector<std::uint8_t>& uyvy, int w, int h) : width(w), height(h)
    {
        y.resize(std::size_t(w) * std::size_t(h));
        u.resize(y.size() / 2);
        v.resize(y.size() / 2);
        for (std::size_t i = 0, n = y.size() / 2; i < n; ++i) {
            u[i] = uyvy[4 * i];
            y[2 * i] = uyvy[4 * i + 1];
            v[i] = uyvy[4 * i + 2];
            y[2 * i + 1] = uyvy[4 * i + 3];
        }
    }
    ~jpeg_codec()
    {
        tjDestroy(compressor);
        tjDestroy(decompressor);
    }
    std::size_t encode(int q)
    {
        const unsigned char* planes[3] = {y.data(), u.data(), v.data()};
        const int strides[3] = {width, width / 2, width / 2};
        unsigned long size = tjBufSize(width, height, TJSAMP_422);
        jpeg.resize(size);
        unsigned char* buffer = jpeg.data();
        if (tjCompressFromYUVPlanes(compressor, planes, width, strides, height, TJSAMP_422, &buffer, &size, q,
                                    TJFLAG_NOREALLOC) != 0)
            std::abort();
        jpeg.resize(size);
        return size;
    }
    // The quality whose JPEG is closest in size to `target` bytes; sizes
    // grow with the quality, so a bisection finds it.
    void match_size(std::size_t target)
    {
        int low = 1, high = 100;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (encode(mid) < target) low = mid + 1;
            else high = mid;
        }
        quality = low;
        const std::size_t above = encode(low);
        if (low > 1 && above - target > target - encode(low - 1)) quality = low - 1;
        encode(quality);
    }
    bool decode()
    {
        unsigned char* planes[3] = {y.data(), u.data(), v.data()};
        int strides[3] = {width, width / 2, width / 2};
        return tjDecompressToYUVPlanes(decompressor, jpeg.data(), jpeg.size(), planes, width, strides, height, 0) ==
               0;
    }
    bool decode_bgra(std::vector<std::uint8_t>& bgra)
    {
        return tjDecompress2(decompressor, jpeg.data(), jpeg.size(), bgra.data(), width, 4 * width, height, TJPF_BGRA,
                             0) == 0;
    }
};

// CPU time of every thread of the process, in seconds.
double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU time of the calling thread, in seconds: on a machine shared with other
// work it leaves out the time the thread waited for a core.
double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Another process that keeps one core busy for as long as it lives, as
// other work on the machine would; its time is not this process's.
class busy_core {
public:
    explicit busy_core(bool on)
    {
        if (!on) return;
        pid_ = fork();
        if (pid_ == 0) {
            volatile std::uint64_t n = 0;
            for (;;) n = n + 1;
        }
    }
    ~busy_core()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

void decode_against_jpeg(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const bool busy = state.range(2) != 0;
    vantrel::init_intra_decoding();
    const std::vector<std::uint8_t> source = make_uyvy(width, height);
    const std::vector<std::uint8_t> frame = encode_kvq2(source, width, height);
    if (frame.empty()) {
        state.SkipWithError("the intra encoder coded nothing");
        return;
    }
    kvq_decoder alone(width, height, false);
    kvq_decoder workers(width, height, true);
    if (alone.parallel || !workers.parallel) {
        state.SkipWithError("the slice workers could not be had as asked");
        return;
    }
    std::vector<std::uint8_t> picture(source.size());
    if (!alone.decode(picture, width, frame)) {
        state.SkipWithError("the intra decoder refused its own encoder's frame");
        return;
    }
    const double kvq_psnr = psnr(source, picture);
    std::vector<std::uint8_t> parallel_picture(source.size());
    if (!workers.decode(parallel_picture, width, frame) || parallel_picture != picture) {
        state.SkipWithError("the slice workers decoded another picture than the calling thread");
        return;
    }
    jpeg_codec jpeg(source, width, height);
    jpeg.match_size(frame.size());

    const busy_core spinner(busy);
    if (busy && !spinner.running()) {
        state.SkipWithError("no process to keep a core busy");
        return;
    }
    using clock = std::chrono::steady_clock;
    double one_seconds = 0, four_seconds = 0, jpeg_seconds = 0, four_cpu_seconds = 0;
    double one_cpu_seconds = 0, jpeg_cpu_seconds = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const double one_cpu0 = thread_cpu_seconds();
        const auto t0 = clock::now();
        const bool a = alone.decode(picture, width, frame);
        one_cpu_seconds += thread_cpu_seconds() - one_cpu0;
        const double cpu0 = process_cpu_seconds();
        const auto t1 = clock::now();
        const bool b = workers.decode(picture, width, frame);
        const auto t2 = clock::now();
        four_cpu_seconds += process_cpu_seconds() - cpu0;
        const double jpeg_cpu0 = thread_cpu_seconds();
        const bool c = jpeg.decode();
        const auto t3 = clock::now();
        jpeg_cpu_seconds += thread_cpu_seconds() - jpeg_cpu0;
        if (!a || !b || !c) {
            state.SkipWithError("a decoder failed");
            return;
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::DoNotOptimize(jpeg.y.data());
        one_seconds += std::chrono::duration<double>(t1 - t0).count();
        four_seconds += std::chrono::duration<double>(t2 - t1).count();
        jpeg_seconds += std::chrono::duration<double>(t3 - t2).count();
        ++n;
        state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
    }
    if (n == 0) return;
    state.counters["kvq_1_ms"] = 1e3 * one_seconds / double(n);
    state.counters["kvq_4_ms"] = 1e3 * four_seconds / double(n);
    state.counters["jpeg_ms"] = 1e3 * jpeg_seconds / double(n);
    state.counters["kvq_1_over_jpeg"] = one_seconds / jpeg_seconds;
    state.counters["kvq_4_over_jpeg"] = four_seconds / jpeg_seconds;
    // The same ratio in the calling thread's CPU time, steadier than the
    // wall time when other work shares the machine.
    state.counters["kvq_1_over_jpeg_cpu"] = one_cpu_seconds / jpeg_cpu_seconds;
    state.counters["worker_speedup"] = one_seconds / four_seconds;
    // What the workers take beyond a quarter of the calling thread's time:
    // on the small picture, the cost of handing a frame over and back.
    state.counters["kvq_4_over_quarter_ms"] = 1e3 * (four_seconds - one_seconds / 4) / double(n);
    // Where the workers' time goes: their CPU time over the calling
    // thread's alone shows the cost of sharing caches and memory; the CPU
    // time over the wall time shows how many of them ran at once (below 4:
    // waiting for a core, or for the slowest slice).
    state.counters["kvq_4_cpu_over_1"] = four_cpu_seconds / one_seconds;
    state.counters["kvq_4_running"] = four_cpu_seconds / four_seconds;
    state.counters["kvq_bytes"] = double(frame.size());
    state.counters["jpeg_bytes"] = double(jpeg.jpeg.size());
    state.counters["jpeg_quality"] = jpeg.quality;
    state.counters["kvq_psnr_db"] = kvq_psnr;
}

// The same frame straight to BGRA against libjpeg-turbo's 4:2:2 JPEG of the
// same size decoded to BGRA with its colour conversion, interleaved per
// iteration: ours on one thread, on the workers, then libjpeg-turbo.
void decode_bgra_against_jpeg(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    vantrel::init_intra_decoding();
    const std::vector<std::uint8_t> source = make_uyvy(width, height);
    const std::vector<std::uint8_t> frame = encode_kvq2(source, width, height);
    kvq_decoder alone(width, height, false, true);
    kvq_decoder workers(width, height, true, true);
    if (frame.empty() || alone.parallel || !workers.parallel) {
        state.SkipWithError("no frame, or the slice workers could not be had as asked");
        return;
    }
    std::vector<std::uint8_t> picture(std::size_t(width) * height * 4), parallel_picture(picture.size());
    if (!alone.decode(picture, width, frame) || !workers.decode(parallel_picture, width, frame) ||
        picture != parallel_picture) {
        state.SkipWithError("the BGRA pictures of one thread and the workers differ");
        return;
    }
    jpeg_codec jpeg(source, width, height);
    jpeg.match_size(frame.size());
    std::vector<std::uint8_t> jpeg_picture(picture.size());
    using clock = std::chrono::steady_clock;
    double one_seconds = 0, four_seconds = 0, jpeg_seconds = 0, one_cpu = 0, jpeg_cpu = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const double cpu0 = thread_cpu_seconds();
        const auto t0 = clock::now();
        const bool a = alone.decode(picture, width, frame);
        const auto t1 = clock::now();
        const double cpu1 = thread_cpu_seconds();
        const bool b = workers.decode(picture, width, frame);
        const auto t2 = clock::now();
        const double cpu2 = thread_cpu_seconds();
        const bool c = jpeg.decode_bgra(jpeg_picture);
        const auto t3 = clock::now();
        jpeg_cpu += thread_cpu_seconds() - cpu2;
        one_cpu += cpu1 - cpu0;
        if (!a || !b || !c) {
            state.SkipWithError("a decoder failed");
            return;
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::DoNotOptimize(jpeg_picture.data());
        one_seconds += std::chrono::duration<double>(t1 - t0).count();
        four_seconds += std::chrono::duration<double>(t2 - t1).count();
        jpeg_seconds += std::chrono::duration<double>(t3 - t2).count();
        ++n;
        state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
    }
    if (n == 0) return;
    state.counters["kvq_1_ms"] = 1e3 * one_seconds / double(n);
    state.counters["kvq_4_ms"] = 1e3 * four_seconds / double(n);
    state.counters["jpeg_ms"] = 1e3 * jpeg_seconds / double(n);
    state.counters["kvq_1_over_jpeg"] = one_seconds / jpeg_seconds;
    state.counters["kvq_1_over_jpeg_cpu"] = one_cpu / jpeg_cpu;
    state.counters["kvq_bytes"] = double(frame.size());
    state.counters["jpeg_bytes"] = double(jpeg.jpeg.size());
}

// Where the workers' time goes, frame by frame, with the same interleaving
// as decode_against_jpeg (one thread, the workers, then libjpeg-turbo) and,
// with "ceiling" 1, before the workers, four one-thread decoders decoding the
// frame at once on four threads: how much slower a decode runs while four
// threads are busy is the machine's share (memory, caches, cores shared with
// other work), the ceiling of the workers' speed-up. (It makes the gaps
// between the workers' frames less even, which the workers' wait for the
// next frame notices.) The team's timeline of each of the
// workers' frames gives the rest, in microseconds from the frame's start on
// the calling thread: when the calling thread took its first step (after
// waking the workers), when the last thread took its first, when the first
// and the last slice finished and when the calling thread saw the frame end;
// the steps' time over one thread's and the share of the four threads' time
// spent in steps; and the steps that moved a slice to another thread.
// VANTREL_TIMELINE=file appends every event of the last frames there
// (thread, event, slice, microseconds).
class concurrent_decoders {
public:
    concurrent_decoders(int width, int height, int count) : width_(width)
    {
        for (int i = 0; i < count; ++i) {
            decoders_.push_back(std::make_unique<kvq_decoder>(width, height, false));
            pictures_.emplace_back(std::size_t(width) * std::size_t(height) * 2);
        }
        seconds_.resize(std::size_t(count));
        for (int i = 1; i < count; ++i) threads_.emplace_back([this, i] { serve(i); });
    }
    ~concurrent_decoders()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        go_.notify_all();
        for (auto& t : threads_) t.join();
    }
    // Every decoder decodes `frame` once, all at once; the mean seconds a decode took.
    double decode_all(const std::vector<std::uint8_t>& frame)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frame_ = &frame;
            done_ = 0;
            ++round_;
        }
        go_.notify_all();
        decode_one(0);
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_ == threads_.size(); });
        double sum = 0;
        for (double s : seconds_) sum += s;
        return sum / double(seconds_.size());
    }

private:
    void decode_one(int i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        decoders_[std::size_t(i)]->decode(pictures_[std::size_t(i)], width_, *frame_);
        seconds_[std::size_t(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    void serve(int i)
    {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                go_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) return;
                seen = round_;
            }
            decode_one(i);
            std::lock_guard<std::mutex> lock(mutex_);
            if (++done_ == threads_.size()) finished_.notify_one();
        }
    }

    int width_;
    std::vector<std::unique_ptr<kvq_decoder>> decoders_;
    std::vector<std::vector<std::uint8_t>> pictures_;
    std::vector<double> seconds_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable go_, finished_;
    const std::vector<std::uint8_t>* frame_ = nullptr;
    std::uint64_t round_ = 0;
    std::size_t done_ = 0;
    bool stop_ = false;
};

void decode_timeline(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool ceiling = state.range(2) != 0;
    vantrel::init_intra_decoding();
    const std::vector<std::uint8_t> source = make_uyvy(width, height);
    const std::vector<std::uint8_t> frame = encode_kvq2(source, width, height);
    kvq_decoder alone(width, height, false);
    kvq_decoder workers(width, height, true);
    if (frame.empty() || alone.parallel || !workers.parallel) {
        state.SkipWithError("no frame, or the slice workers could not be had as asked");
        return;
    }
    std::vector<std::uint8_t> picture(source.size());
    jpeg_codec jpeg(source, width, height);
    jpeg.match_size(frame.size());
    concurrent_decoders four_alone(width, height, vantrel::slices_per_picture);
    using ev = vantrel::slice_timeline;
    auto timeline = std::make_unique<ev>();
    double caller_start = 0, last_start = 0, first_done = 0, last_done = 0, end = 0, moves = 0;
    double one_seconds = 0, four_seconds = 0, concurrent_seconds = 0, busy_ns = 0;
    std::int64_t n = 0;
    const char* timeline_path = std::getenv("VANTREL_TIMELINE");
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool a = alone.decode(picture, width, frame);
        const auto t1 = std::chrono::steady_clock::now();
        if (ceiling) concurrent_seconds += four_alone.decode_all(frame);
        timeline->count.store(0);
        workers.context->team.set_timeline(timeline.get());
        const auto t2 = std::chrono::steady_clock::now();
        const bool b = workers.decode(picture, width, frame);
        const auto t3 = std::chrono::steady_clock::now();
        const bool c = jpeg.decode();
        // The workers' last events (their leaving the frame) are in by now:
        // libjpeg-turbo took milliseconds.
        workers.context->team.set_timeline(nullptr);
        if (!a || !b || !c) {
            state.SkipWithError("a decoder failed");
            return;
        }
        one_seconds += std::chrono::duration<double>(t1 - t0).count();
        four_seconds += std::chrono::duration<double>(t3 - t2).count();
        const std::size_t count = std::min(timeline->count.load(), ev::capacity);
        std::int64_t start = 0, frame_end = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& e = timeline->events[i];
            if (e.what == ev::frame_start) start = e.ns;
            if (e.what == ev::frame_end) frame_end = e.ns;
        }
        std::array<std::int64_t, vantrel::slices_per_picture> first_step{}, slice_end{}, open{};
        std::array<int, vantrel::slices_per_picture> holder{-1, -1, -1, -1};
        first_step.fill(-1);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& e = timeline->events[i];
            const auto t = std::size_t(e.thread);
            if (e.what == ev::step_start) {
                open[t] = e.ns;
                if (first_step[t] < 0) first_step[t] = e.ns - start;
                const auto s = std::size_t(e.slice);
                if (holder[s] >= 0 && holder[s] != e.thread) moves += 1;
                holder[s] = e.thread;
            } else if (e.what == ev::step_end && e.ns <= frame_end) {
                busy_ns += double(e.ns - open[t]);
                auto& last = slice_end[std::size_t(e.slice)];
                last = std::max(last, e.ns - start);
            }
        }
        caller_start += double(first_step[0]);
        last_start += double(*std::max_element(first_step.begin(), first_step.end()));
        first_done += double(*std::min_element(slice_end.begin(), slice_end.end()));
        last_done += double(*std::max_element(slice_end.begin(), slice_end.end()));
        end += double(frame_end - start);
        ++n;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (timeline_path && state.iterations() - n < 8) {
            if (FILE* f = std::fopen(timeline_path, "a")) {
                static const char* const names[] = {"frame_start", "woke", "step_start", "step_end", "left_frame",
                                                    "frame_end"};
                std::fprintf(f, "# frame %lld\n", static_cast<long long>(n));
                for (std::size_t i = 0; i < count; ++i) {
                    const auto& e = timeline->events[i];
                    std::fprintf(f, "%d %s %d %.1f\n", e.thread, names[e.what], e.slice, double(e.ns - start) / 1e3);
                }
                std::fclose(f);
            }
        }
    }
    if (n == 0) return;
    const double us = 1e-3 / double(n);
    state.counters["worker_speedup"] = one_seconds / four_seconds;
    // A decode's time while four run at once over one decode's alone, and
    // the speed-up that leaves the workers.
    if (ceiling) {
        state.counters["four_alone_slowdown"] = concurrent_seconds / one_seconds;
        state.counters["machine_ceiling"] = double(vantrel::slices_per_picture) * one_seconds / concurrent_seconds;
    }
    // The workers' steps over one thread's decode, and the share of the
    // four threads' time from the frame's start to its end spent in steps.
    state.counters["steps_over_one"] = busy_ns * 1e-9 / one_seconds;
    state.counters["in_steps"] = busy_ns / (double(vantrel::slices_per_picture) * end);
    state.counters["caller_start_us"] = caller_start * us;
    state.counters["last_start_us"] = last_start * us;
    state.counters["first_slice_done_us"] = first_done * us;
    state.counters["last_slice_done_us"] = last_done * us;
    state.counters["frame_end_us"] = end * us;
    state.counters["slice_moves"] = moves / double(n);
}

BENCHMARK(decode_timeline)
    ->ArgNames({"width", "height", "ceiling"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(decode_bgra_against_jpeg)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The small picture shows what handing a frame to the workers and waiting
// for them costs by itself, beside the two sizes of the goals; "busy" runs
// them again while another process keeps one core busy.
BENCHMARK(decode_against_jpeg)
    ->ArgNames({"width", "height", "busy"})
    ->Args({640, 368, 0})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

