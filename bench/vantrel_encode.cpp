// The intra encoder on a 1080p 4:2:2 picture (UYVY in, KVQ2 out, the
// codec's default quality), on the calling thread alone and with its four
// slice workers, against libjpeg-turbo compressing the same picture's planar
// 4:2:2 form as a JPEG of about the same size. Each iteration codes the
// picture with both, one after the other, so both see the same machine
// state; the counters give each one's time per picture and bits per pixel.
//
// The cold variants take each iteration's picture from a pool larger than
// the last-level cache, as a frame that has just arrived from the network.
// The rows variants code row frames (the skip syntax); the others code
// slice-set frames; both go through the fast encoder's kernels, whose
// instruction-set form the form argument picks (-1: what the processor
// allows).
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/parallel_switch.h"
#include "codec/vantrel/slices/slice_encoders.h"

#include <fcntl.h>
#include <semaphore.h>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr double pixels = double(width) * height;

// A picture with smooth regions, edges and fine texture, so that neither
// coder sees only flat blocks or only noise.
std::vector<std::uint8_t> make_uyvy(std::uint32_t seed)
{
    std::vector<std::uint8_t> p(std::size_t(width) * height * 2);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            std::uint8_t* px = &p[(std::size_t(y) * width + x) * 2];
            const int band = ((x + int(seed) * 37) / 160 + y / 120) % 4;
            const int base = 40 + (x * 150) / width + (y * 40) / height + band * 12;
            auto luma = [&](int dx) {
                const int ripple = ((x + dx) * 7 + y * 3) % 23 - 11;
                return std::uint8_t(std::clamp(base + ripple + int(rng() % 9) - 4, 16, 235));
            };
            px[0] = std::uint8_t(std::clamp(128 + (x - width / 2) / 24 + band * 6, 16, 240));
            px[1] = luma(0);
            px[2] = std::uint8_t(std::clamp(128 + (y - height / 2) / 12 - band * 5, 16, 240));
            px[3] = luma(1);
        }
    return p;
}

struct planar_422 {
    std::vector<std::uint8_t> y, u, v;
};

planar_422 to_planar(const std::vector<std::uint8_t>& uyvy)
{
    planar_422 p;
    p.y.resize(std::size_t(width) * height);
    p.u.resize(std::size_t(width / 2) * height);
    p.v.resize(p.u.size());
    for (std::size_t i = 0, n = std::size_t(width) * height / 2; i < n; ++i) {
        p.u[i] = uyvy[4 * i];
        p.y[2 * i] = uyvy[4 * i + 1];
        p.v[i] = uyvy[4 * i + 2];
        p.y[2 * i + 1] = uyvy[4 * i + 3];
    }
    return p;
}

struct kvq_encoder {
    vantrel::codec_context context;
    std::vector<std::uint8_t> out;
    bool parallel = false;
    bool rows = false;
    bool available = true;  // the asked instruction set runs here

    // form: -1 the instruction set the processor allows; 0 SSE4.1, 1 AVX,
    // 2 AVX2, each only where the processor has it.
    kvq_encoder(bool workers, bool row_frames, int form = -1) : rows(row_frames)
    {
        vantrel::register_slice_encoders();
        vantrel::bitmap_info_header h;
        h.width = width;
        h.height = height;
        h.bit_count = 16;
        h.compression = vantrel::make_fourcc('U', 'Y', 'V', 'Y');
        context.set_fourcc(vantrel::make_fourcc('K', 'V', 'Q', '2'));
        // A 1080p picture is just below the size at which a context starts
        // its workers by itself; the process-wide switch turns them on for
        // the set-up of this one context and is removed at once.
        const std::string name = std::string("/") + vantrel::parallel_encode_switch;
        sem_t* on = workers ? sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0) : SEM_FAILED;
        const int result = context.setup_encoder(h, true);
        if (on != SEM_FAILED) {
            sem_close(on);
            sem_unlink(name.c_str());
        }
        if (result != 0) std::abort();
        if (!workers) context.parallel_encode = false;
        if (form >= 0) {
            context.use_avx2 = context.use_avx2 && form >= 2;
            context.use_avx = context.use_avx && form >= 1;
        }
        available = form < 0 || (form == 0 || (form == 1 ? context.use_avx : context.use_avx2));
        parallel = context.parallel_encode && context.workers[0].started();
        out.resize(std::size_t(width) * height * 4);
    }
    std::int64_t encode(const std::vector<std::uint8_t>& uyvy)
    {
        const vantrel::encode_planes in{uyvy.data(), nullptr, nullptr, width * 2, 0};
        return rows ? context.encode_row_frame(out, in, false) : context.encode_progressive_frame(out, in);
    }
};

struct jpeg_encoder {
    tjhandle handle = tjInitCompress();
    // The worst case for the picture, allocated once, as the intra encoder's output is.
    const unsigned long capacity = tjBufSize(width, height, TJSAMP_422);
    unsigned char* buffer = tjAlloc(int(capacity));
    unsigned long size = 0;
    int quality = 90;

    ~jpeg_encoder()
    {
        tjFree(buffer);
        tjDestroy(handle);
    }
    unsigned long encode(const planar_422& p)
    {
        const unsigned char* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
        const int strides[3] = {width, width / 2, width / 2};
        size = capacity;
        if (tjCompressFromYUVPlanes(handle, planes, width, strides, height, TJSAMP_422, &buffer, &size, quality,
                                    TJFLAG_NOREALLOC) != 0)
            std::abort();
        return size;
    }
    // The quality whose JPEG is closest in size to `target` bytes.
    void match_size(const planar_422& p, std::int64_t target)
    {
        int best = 1;
        long best_gap = -1;
        for (int q = 1; q <= 100; ++q) {
            quality = q;
            const long gap = std::labs(long(encode(p)) - long(target));
            if (best_gap < 0 || gap < best_gap) {
                best_gap = gap;
                best = q;
            }
        }
        quality = best;
    }
};

void encode_against_jpeg(benchmark::State& state)
{
    const bool workers = state.range(0) != 0;
    const bool cold = state.range(1) != 0;
    const bool rows = state.range(2) != 0;
    const int form = int(state.range(3));
    // 24 pictures of 4 MiB (and their planar forms) pass any last-level cache.
    const int pool = cold ? 24 : 1;
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<planar_422> planar;
    for (int i = 0; i < pool; ++i) {
        pictures.push_back(make_uyvy(std::uint32_t(i + 1)));
        planar.push_back(to_planar(pictures.back()));
    }
    kvq_encoder kvq(workers, rows, form);
    if (!kvq.available) {
        state.SkipWithError("the processor lacks the instruction set asked for");
        return;
    }
    if (kvq.parallel != workers) {
        state.SkipWithError("the slice workers could not be had as asked");
        return;
    }
    jpeg_encoder jpeg;
    const std::int64_t kvq_size = kvq.encode(pictures[0]);
    if (kvq_size <= 0) {
        state.SkipWithError("the intra encoder coded nothing");
        return;
    }
    jpeg.match_size(planar[0], kvq_size);

    using clock = std::chrono::steady_clock;
    double kvq_seconds = 0, jpeg_seconds = 0, kvq_bytes = 0, jpeg_bytes = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const std::size_t i = std::size_t(n % pool);
        const auto t0 = clock::now();
        const std::int64_t a = kvq.encode(pictures[i]);
        const auto t1 = clock::now();
        const unsigned long b = jpeg.encode(planar[i]);
        const auto t2 = clock::now();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        kvq_seconds += std::chrono::duration<double>(t1 - t0).count();
        jpeg_seconds += std::chrono::duration<double>(t2 - t1).count();
        kvq_bytes += double(a);
        jpeg_bytes += double(b);
        ++n;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    if (n == 0) return;
    state.counters["kvq_ms"] = 1e3 * kvq_seconds / double(n);
    state.counters["jpeg_ms"] = 1e3 * jpeg_seconds / double(n);
    state.counters["kvq_over_jpeg"] = kvq_seconds / jpeg_seconds;
    state.counters["kvq_bpp"] = 8 * kvq_bytes / double(n) / pixels;
    state.counters["jpeg_bpp"] = 8 * jpeg_bytes / double(n) / pixels;
    state.counters["jpeg_quality"] = jpeg.quality;
}

BENCHMARK(encode_against_jpeg)
    ->ArgNames({"workers", "cold", "rows", "form"})
    ->Args({0, 0, 0, -1})
    ->Args({1, 0, 0, -1})
    ->Args({0, 1, 0, -1})
    ->Args({1, 1, 0, -1})
    ->Args({0, 0, 1, -1})
    ->Args({1, 0, 1, -1})
    ->Args({0, 1, 1, -1})
    ->Args({1, 1, 1, -1})
    // Slice-set frames on one thread in each instruction-set form.
    ->Args({0, 0, 0, 0})
    ->Args({0, 0, 0, 1})
    ->Args({0, 0, 0, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
