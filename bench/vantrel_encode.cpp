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
// slice-set frames; both go through the fast encoder's kernels. The form
// argument caps the instruction sets the kernels may use (0 SSE4.1, 1 AVX,
// 2 AVX2, each only where the processor has it); kvq_hash, a checksum of the
// first picture's coded bytes, must be the same for every form.
//
// The BGRA benchmark codes the same picture as 1080p BGRA pixels into KVQ2
// row frames on the calling thread, against libjpeg-turbo compressing the
// same BGRA pixels as 4:2:2 at about the same size; its kvq_hash must not
// change when the RGB loaders do.
//
// The NV12 benchmark codes the same picture as NV12 (its chroma averaged
// over line pairs) into row frames of KVQ0 or KVQ2 on the calling thread,
// beside the UYVY picture into KVQ2 row frames, one after the other each
// iteration: nv12_ms and nv12_bpp beside uyvy_ms and uyvy_bpp.
#include "codec/vantrel/frame/codec_context.h"
#include "codec/vantrel/frame/tests/named_switch.h"
#include "codec/vantrel/slices/slice_encoders.h"
#include "platform/cpu/cpu_features.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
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

    bool bgra = false;
    bool nv12 = false;

    kvq_encoder(bool workers, bool row_frames, int form, bool bgra_in = false, bool nv12_in = false, char mode = '2')
        : rows(row_frames), bgra(bgra_in), nv12(nv12_in)
    {
        vantrel::register_slice_encoders();
        vantrel::bitmap_info_header h;
        h.width = width;
        h.height = height;
        h.bit_count = bgra ? 32 : nv12 ? 12 : 16;
        h.compression = bgra   ? vantrel::make_fourcc('B', 'G', 'R', 'A')
                        : nv12 ? vantrel::make_fourcc('N', 'V', '1', '2')
                               : vantrel::make_fourcc('U', 'Y', 'V', 'Y');
        context.set_fourcc(vantrel::make_fourcc('K', 'V', 'Q', mode));
        // A 1080p picture is just below the size at which a context starts
        // its workers by itself; a switch of this program's own turns them
        // on for the set-up of this one context and is removed at once.
        std::optional<vantrel::testing::named_switch> on;
        if (workers) on.emplace(vantrel::testing::switch_kind::encode);
        const int result = context.setup_encoder(h, true);
        on.reset();
        if (result != 0) std::abort();
        if (!workers) context.parallel_encode = false;
        context.use_avx = context.use_avx && form >= 1;
        context.use_avx2 = context.use_avx2 && form >= 2;
        parallel = context.parallel_encode && context.workers[0].started();
        out.resize(std::size_t(width) * height * 4);
    }
    std::int64_t encode(const std::vector<std::uint8_t>& uyvy)
    {
        // NV12: the luma plane, then the chroma plane at the same pitch.
        const vantrel::encode_planes in{uyvy.data(), nv12 ? uyvy.data() + std::size_t(width) * height : nullptr, nullptr,
                                        width * (bgra ? 4 : nv12 ? 1 : 2), 0};
        return rows ? context.encode_row_frame(out, in, false) : context.encode_progressive_frame(out, in);
    }
};

// The picture as BGRA pixels (studio-range BT.601 back to full-range RGB).
std::vector<std::uint8_t> to_bgra(const std::vector<std::uint8_t>& uyvy)
{
    std::vector<std::uint8_t> p(std::size_t(width) * height * 4);
    for (std::size_t i = 0, n = std::size_t(width) * height / 2; i < n; ++i) {
        const int cb = uyvy[4 * i] - 128, cr = uyvy[4 * i + 2] - 128;
        for (int j = 0; j < 2; ++j) {
            const int y = 298 * (uyvy[4 * i + 1 + 2 * j] - 16);
            std::uint8_t* px = &p[(2 * i + std::size_t(j)) * 4];
            px[0] = std::uint8_t(std::clamp((y + 516 * cb + 128) >> 8, 0, 255));
            px[1] = std::uint8_t(std::clamp((y - 100 * cb - 208 * cr + 128) >> 8, 0, 255));
            px[2] = std::uint8_t(std::clamp((y + 409 * cr + 128) >> 8, 0, 255));
            px[3] = 255;
        }
    }
    return p;
}

// The picture as NV12: luma, then Cb,Cr pairs of each line pair averaged.
std::vector<std::uint8_t> to_nv12(const std::vector<std::uint8_t>& uyvy)
{
    std::vector<std::uint8_t> p(std::size_t(width) * height * 3 / 2);
    std::uint8_t* chroma = p.data() + std::size_t(width) * height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[std::size_t(y) * width + std::size_t(x)] = uyvy[(std::size_t(y) * width + std::size_t(x)) * 2 + 1];
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            for (int c = 0; c < 2; ++c) {
                const auto at = [&](int line) { return uyvy[(std::size_t(line) * width + std::size_t(x)) * 2 + std::size_t(2 * c)]; };
                chroma[std::size_t(y / 2) * width + std::size_t(x) + std::size_t(c)] = std::uint8_t((at(y) + at(y + 1) + 1) / 2);
            }
    return p;
}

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
    unsigned long encode_bgra(const std::vector<std::uint8_t>& bgra)
    {
        size = capacity;
        unsigned char* out = buffer;
        if (tjCompress2(handle, bgra.data(), width, width * 4, height, TJPF_BGRA, &out, &size, TJSAMP_422, quality,
                        TJFLAG_NOREALLOC) != 0)
            std::abort();
        return size;
    }
    // The quality whose JPEG is closest in size to `target` bytes.
    template <typename Picture>
    void match_size(const Picture& p, std::int64_t target)
    {
        int best = 1;
        long best_gap = -1;
        for (int q = 1; q <= 100; ++q) {
            quality = q;
            unsigned long bytes;
            if constexpr (std::is_same_v<Picture, planar_422>) bytes = encode(p);
            else bytes = encode_bgra(p);
            const long gap = std::labs(long(bytes) - long(target));
            if (best_gap < 0 || gap < best_gap) {
                best_gap = gap;
                best = q;
            }
        }
        quality = best;
    }
};

// Codes with both, one after the other, each iteration; reports each one's
// time per picture, its bits per pixel, and a checksum of the first picture
// the intra encoder coded (`kvq_size` bytes in kvq.out), which must be the
// same in every instruction-set form.
template <class Kvq, class Jpeg>
void run_paired(benchmark::State& state, const kvq_encoder& kvq, const jpeg_encoder& jpeg, std::int64_t kvq_size,
                Kvq&& kvq_encode, Jpeg&& jpeg_encode)
{
    std::uint32_t hash = 2166136261u;
    for (std::int64_t i = 0; i < kvq_size; ++i) hash = (hash ^ kvq.out[std::size_t(i)]) * 16777619u;
    using clock = std::chrono::steady_clock;
    double kvq_seconds = 0, jpeg_seconds = 0, kvq_bytes = 0, jpeg_bytes = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        const std::int64_t a = kvq_encode(std::size_t(n));
        const auto t1 = clock::now();
        const unsigned long b = jpeg_encode(std::size_t(n));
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
    char label[32];
    std::snprintf(label, sizeof label, "kvq_hash=%08x", hash);
    state.SetLabel(label);
}

void encode_against_jpeg(benchmark::State& state)
{
    const bool workers = state.range(0) != 0;
    const bool cold = state.range(1) != 0;
    const bool rows = state.range(2) != 0;
    const int form = int(state.range(3));
    const auto& cpu = platform::host_cpu_features();
    if ((form == 1 && !cpu.avx) || (form == 2 && !cpu.avx2)) {
        state.SkipWithError("the instruction set is not on this processor");
        return;
    }
    // 24 pictures of 4 MiB (and their planar forms) pass any last-level cache.
    const int pool = cold ? 24 : 1;
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<planar_422> planar;
    for (int i = 0; i < pool; ++i) {
        pictures.push_back(make_uyvy(std::uint32_t(i + 1)));
        planar.push_back(to_planar(pictures.back()));
    }
    kvq_encoder kvq(workers, rows, form);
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
    run_paired(
        state, kvq, jpeg, kvq_size, [&](std::size_t i) { return kvq.encode(pictures[i % pictures.size()]); },
        [&](std::size_t i) { return jpeg.encode(planar[i % planar.size()]); });
}

BENCHMARK(encode_against_jpeg)
    ->ArgNames({"workers", "cold", "rows", "form"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void encode_bgra_against_jpeg(benchmark::State& state)
{
    const std::vector<std::uint8_t> bgra = to_bgra(make_uyvy(1));
    kvq_encoder kvq(false, true, 2, true);
    jpeg_encoder jpeg;
    const std::int64_t kvq_size = kvq.encode(bgra);
    if (kvq_size <= 0) {
        state.SkipWithError("the intra encoder coded nothing");
        return;
    }
    jpeg.match_size(bgra, kvq_size);
    run_paired(
        state, kvq, jpeg, kvq_size, [&](std::size_t) { return kvq.encode(bgra); },
        [&](std::size_t) { return jpeg.encode_bgra(bgra); });
}

BENCHMARK(encode_bgra_against_jpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

void encode_nv12_beside_uyvy(benchmark::State& state)
{
    const char mode = state.range(0) == 0 ? '0' : '2';
    const int form = int(state.range(1));
    const auto& cpu = platform::host_cpu_features();
    if ((form == 1 && !cpu.avx) || (form == 2 && !cpu.avx2)) {
        state.SkipWithError("the instruction set is not on this processor");
        return;
    }
    const std::vector<std::uint8_t> uyvy = make_uyvy(1), nv12 = to_nv12(uyvy);
    kvq_encoder from_uyvy(false, true, form), from_nv12(false, true, form, false, true, mode);
    const std::int64_t nv12_size = from_nv12.encode(nv12);
    if (from_uyvy.encode(uyvy) <= 0 || nv12_size <= 0) {
        state.SkipWithError("the intra encoder coded nothing");
        return;
    }
    std::uint32_t hash = 2166136261u;
    for (std::int64_t i = 0; i < nv12_size; ++i) hash = (hash ^ from_nv12.out[std::size_t(i)]) * 16777619u;
    using clock = std::chrono::steady_clock;
    double uyvy_seconds = 0, nv12_seconds = 0, uyvy_bytes = 0, nv12_bytes = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        const std::int64_t a = from_uyvy.encode(uyvy);
        const auto t1 = clock::now();
        const std::int64_t b = from_nv12.encode(nv12);
        const auto t2 = clock::now();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        uyvy_seconds += std::chrono::duration<double>(t1 - t0).count();
        nv12_seconds += std::chrono::duration<double>(t2 - t1).count();
        uyvy_bytes += double(a);
        nv12_bytes += double(b);
        ++n;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    if (n == 0) return;
    state.counters["uyvy_ms"] = 1e3 * uyvy_seconds / double(n);
    state.counters["nv12_ms"] = 1e3 * nv12_seconds / double(n);
    state.counters["uyvy_bpp"] = 8 * uyvy_bytes / double(n) / pixels;
    state.counters["nv12_bpp"] = 8 * nv12_bytes / double(n) / pixels;
    char label[32];
    std::snprintf(label, sizeof label, "nv12_hash=%08x", hash);
    state.SetLabel(label);
}

BENCHMARK(encode_nv12_beside_uyvy)
    ->ArgNames({"kvq2", "form"})
    ->ArgsProduct({{0, 1}, {0, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
