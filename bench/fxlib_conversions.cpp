// Picture conversions of the kernel library at 1920x1080 on one thread, on
// each instruction set the machine has, next to a general-purpose conversion
// library's nearest equivalents (held to the same instruction sets) and a
// plain memcpy of each output picture. After the run a table gives, per
// conversion and instruction set, the time ratios ours / library and
// ours / memcpy.
//
// Cold cache: the 4:2:0 to RGB conversions also run as "<name>_cold", each
// iteration on the next picture of a set cycled in turn, so large that every
// picture has left the last-level cache before it comes round again (as a
// picture arriving from the network has never been in it). The library and
// memcpy cycle through the same set.
//
// Equivalents where the library has no direct conversion:
//   NV12 to UYVY: its I420 to UYVY on the same picture with planar chroma.
//   P016 to P216: its 16-bit plane copy three times: the luma plane, then the
//   Cb,Cr plane into the even and into the odd destination rows. (Its 16-bit
//   Cb,Cr scaler refuses a 4:2:0 to 4:2:2 doubling, and its 16-bit plane
//   scaler samples at another vertical phase, so neither writes P216.) The
//   program checks that this writes the same bytes as ours before timing.
#include "bench/libyuv_tiers.h"
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/nv12/nv12_to_packed.h"
#include "codec/fxlib/nv12/nv12_to_rgb.h"
#include "codec/fxlib/p016/p016_kernels.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgb.h"
#include "codec/fxlib/yuv_to_packed/yuv_to_packed.h"
#include "codec/fxlib/yuv_to_rgb/i420_to_rgb.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

struct buffer {
    std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
    size_t size = 0;

    explicit buffer(size_t n) : bytes(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64)), &std::free), size(n)
    {
        uint32_t x = 0x12345678u ^ uint32_t(n);
        for (size_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            bytes.get()[i] = uint8_t(x >> 24);
        }
    }
    uint8_t* data() const { return bytes.get(); }
    uint16_t* words() const { return reinterpret_cast<uint16_t*>(bytes.get()); }
};

// Every plane of every picture, tightly packed and 64-byte aligned.
struct pictures {
    // i420
    buffer y{size_t(width) * height}, cb{size_t(width / 2) * (height / 2)}, cr{size_t(width / 2) * (height / 2)};
    // nv12
    buffer cbcr{size_t(width) * (height / 2)};
    // p016
    buffer y16{size_t(width) * 2 * height}, cbcr16{size_t(width) * 2 * (height / 2)};
    // outputs, and a source of each output's size for memcpy
    buffer uyvy{size_t(width) * 2 * height}, bgra{size_t(width) * 4 * height};
    buffer p216_y{size_t(width) * 2 * height}, p216_c{size_t(width) * 2 * height};
    buffer copy_source{size_t(width) * 4 * height};
};

pictures& pics()
{
    static pictures p;
    return p;
}

// The planes a 4:2:0 to RGB conversion touches, one set per picture.
struct rgb_picture {
    buffer y{size_t(width) * height}, cb{size_t(width / 2) * (height / 2)}, cr{size_t(width / 2) * (height / 2)};
    buffer cbcr{size_t(width) * (height / 2)};
    buffer out{size_t(width) * 4 * height};
};

// Bytes one conversion reads and writes: luma, chroma and the output.
constexpr size_t rgb_bytes_touched = size_t(width) * height * 3 / 2 + size_t(width) * 4 * height;

// The kernel's view of the highest cache level (a text like "32768K"); the C
// library's answer comes from the processor's own report, which under a
// hypervisor can name the host's cache, many times the guest's share.
size_t last_level_cache_bytes()
{
    int best_level = 0;
    size_t best = 0;
    for (int i = 0; i < 16; ++i) {
        const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) + "/";
        std::FILE* level_file = std::fopen((dir + "level").c_str(), "r");
        if (!level_file) continue;
        int level = 0;
        const bool have_level = std::fscanf(level_file, "%d", &level) == 1;
        std::fclose(level_file);
        std::FILE* size_file = std::fopen((dir + "size").c_str(), "r");
        if (!size_file) continue;
        unsigned long long value = 0;
        char unit = 0;
        const int fields = std::fscanf(size_file, "%llu%c", &value, &unit);
        std::fclose(size_file);
        if (!have_level || fields < 1 || level < best_level) continue;
        const size_t scale = unit == 'K' ? size_t(1) << 10 : unit == 'M' ? size_t(1) << 20 : 1;
        best_level = level;
        best = size_t(value) * scale;
    }
    if (best > 0) return best;
    const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return l3 > 0 ? size_t(l3) : size_t(32) << 20;
}

// The cold set: between two visits of one picture the others touch at least
// twice the last-level cache.
struct cold_pictures {
    std::vector<std::unique_ptr<rgb_picture>> set;
    size_t next = 0;

    cold_pictures()
    {
        const size_t count = (2 * last_level_cache_bytes() + rgb_bytes_touched - 1) / rgb_bytes_touched + 1;
        for (size_t i = 0; i < count; ++i) set.push_back(std::make_unique<rgb_picture>());
    }
    rgb_picture& advance()
    {
        next = (next + 1) % set.size();
        return *set[next];
    }
    // The picture half the set away, as cold as the current one.
    rgb_picture& opposite() const { return *set[(next + set.size() / 2) % set.size()]; }
};

cold_pictures& cold()
{
    static cold_pictures c;
    return c;
}

using bench_tiers::hold_library_to;
using bench_tiers::name_of;
using bench_tiers::tier;
using bench_tiers::tiers;

struct conversion {
    std::string name;
    std::function<void()> ours;
    std::vector<std::pair<std::string, std::function<void()>>> library;
    std::function<void()> copy;  // memcpy of the output picture
    size_t output_bytes;
};

// A 4:2:0 to RGB conversion once: ours and the library's on the planes of
// one picture, warm or cold.
struct rgb_case {
    std::string name;
    void (*ours)(const rgb_picture&);
    std::string library_name;
    void (*library)(const rgb_picture&);
};

const std::vector<rgb_case>& rgb_cases()
{
    constexpr int w = width, h = height;
    static const std::vector<rgb_case> list{
        {"i420_to_bgra_bt709",
         [](const rgb_picture& p) {
             fxlib::i420_to_bgra_bt709(p.y.data(), w, p.cb.data(), w / 2, p.cr.data(), w / 2, p.out.data(), 4 * w, w,
                                       h);
         },
         "I420ToARGB",
         [](const rgb_picture& p) {
             libyuv::I420ToARGB(p.y.data(), w, p.cb.data(), w / 2, p.cr.data(), w / 2, p.out.data(), 4 * w, w, h);
         }},
        // The library's ABGR is R, G, B, A in memory: our RGBA.
        {"i420_to_rgba_bt709",
         [](const rgb_picture& p) {
             fxlib::i420_to_rgba_bt709(p.y.data(), w, p.cb.data(), w / 2, p.cr.data(), w / 2, p.out.data(), 4 * w, w,
                                       h);
         },
         "I420ToABGR",
         [](const rgb_picture& p) {
             libyuv::I420ToABGR(p.y.data(), w, p.cb.data(), w / 2, p.cr.data(), w / 2, p.out.data(), 4 * w, w, h);
         }},
        {"nv12_to_bgra_bt709",
         [](const rgb_picture& p) {
             fxlib::nv12_to_bgra_bt709(p.y.data(), w, p.cbcr.data(), w, p.out.data(), 4 * w, w, h);
         },
         "NV12ToARGB",
         [](const rgb_picture& p) { libyuv::NV12ToARGB(p.y.data(), w, p.cbcr.data(), w, p.out.data(), 4 * w, w, h); }},
        {"nv12_to_rgba_bt709",
         [](const rgb_picture& p) {
             fxlib::nv12_to_rgba_bt709(p.y.data(), w, p.cbcr.data(), w, p.out.data(), 4 * w, w, h);
         },
         "NV12ToABGR",
         [](const rgb_picture& p) { libyuv::NV12ToABGR(p.y.data(), w, p.cbcr.data(), w, p.out.data(), 4 * w, w, h); }},
    };
    return list;
}

rgb_picture& warm_rgb_picture()
{
    static rgb_picture p;
    return p;
}

std::vector<conversion> conversions()
{
    pictures& p = pics();
    const int w = width, h = height;
    auto copy_of = [&p](size_t bytes) { return [&p, bytes] { std::memcpy(p.bgra.data(), p.copy_source.data(), bytes); }; };
    std::vector<conversion> list;

    list.push_back({"i420_to_uyvy",
                    [&p, w, h] {
                        fxlib::i420_to_uyvy(p.y.data(), w, p.cb.data(), w / 2, p.cr.data(), w / 2, p.uyvy.data(), 2 * w, w, h);
                    },
                    {{"I420ToUYVY",
                      [&p, w, h] {
                          libyuv::I420ToUYVY(p.y.data(), w, p.cb.data(), w / 2, p.cr.data(), w / 2, p.uyvy.data(), 2 * w, w,
                                             h);
                      }}},
                    copy_of(size_t(2) * w * h), size_t(2) * w * h});

    list.push_back({"nv12_to_uyvy",
                    [&p, w, h] { fxlib::nv12_to_uyvy(p.y.data(), w, p.cbcr.data(), w, p.uyvy.data(), 2 * w, w, h); },
                    {{"I420ToUYVY",
                      [&p, w, h] {
                          libyuv::I420ToUYVY(p.y.data(), w, p.cb.data(), w / 2, p.cr.data(), w / 2, p.uyvy.data(), 2 * w, w,
                                             h);
                      }}},
                    copy_of(size_t(2) * w * h), size_t(2) * w * h});

    // The NVDEC decoder's BGRX output; the source is the UYVY picture buffer.
    list.push_back({"uyvy_to_bgrx_bt709",
                    [&p, w, h] { fxlib::uyvy_to_bgrx_bt709(p.uyvy.data(), 2 * w, p.bgra.data(), 4 * w, w, h); },
                    {{"UYVYToARGB",
                      [&p, w, h] { libyuv::UYVYToARGB(p.uyvy.data(), 2 * w, p.bgra.data(), 4 * w, w, h); }}},
                    copy_of(size_t(4) * w * h), size_t(4) * w * h});

    list.push_back(
        {"p016_to_p216",
         [&p, w, h] {
             fxlib::p016_to_p216(p.y16.data(), 2 * w, p.cbcr16.data(), 2 * w, p.p216_y.data(), 2 * w, p.p216_c.data(),
                                 2 * w, w, h);
         },
         {{"CopyPlane_16x3",
           [&p, w, h] {
               libyuv::CopyPlane_16(p.y16.words(), w, p.p216_y.words(), w, w, h);
               // Each chroma row to the even and to the odd destination rows.
               libyuv::CopyPlane_16(p.cbcr16.words(), w, p.p216_c.words(), 2 * w, w, h / 2);
               libyuv::CopyPlane_16(p.cbcr16.words(), w, p.p216_c.words() + w, 2 * w, w, h / 2);
           }}},
         // Both output planes, one memcpy each.
         [&p, w, h] {
             std::memcpy(p.p216_y.data(), p.copy_source.data(), size_t(2) * w * h);
             std::memcpy(p.p216_c.data(), p.copy_source.data() + size_t(2) * w * h, size_t(2) * w * h);
         },
         size_t(4) * w * h});

    const size_t rgb_out = size_t(4) * w * h;
    for (const rgb_case& c : rgb_cases()) {
        list.push_back({c.name,
                        [&c] { c.ours(warm_rgb_picture()); },
                        {{c.library_name, [&c] { c.library(warm_rgb_picture()); }}},
                        copy_of(rgb_out), rgb_out});
    }
    for (const rgb_case& c : rgb_cases()) {
        list.push_back({c.name + "_cold",
                        [&c] { c.ours(cold().advance()); },
                        {{c.library_name, [&c] { c.library(cold().advance()); }}},
                        [rgb_out] {
                            rgb_picture& to = cold().advance();
                            std::memcpy(to.out.data(), cold().opposite().out.data(), rgb_out);
                        },
                        rgb_out});
    }
    return list;
}

void run_timed(benchmark::State& state, const std::function<void()>& f, size_t bytes)
{
    for (auto _ : state) {
        f();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Ours and the library in turn within each iteration, the order swapped every
// iteration, so that both see the same moment's load from the neighbours; the
// counter "ratio" is the median of the iterations' ours / library. The time
// reported is ours.
void run_paired(benchmark::State& state, const conversion& c, fxlib::isa set, tier t)
{
    using clock = std::chrono::steady_clock;
    const std::function<void()>& library = c.library.front().second;
    std::vector<double> ratios;
    bool ours_first = true;
    for (auto _ : state) {
        double ours_seconds = 0, library_seconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours_now = (turn == 0) == ours_first;
            if (ours_now) fxlib::force_isa(set);
            else hold_library_to(t);
            const auto start = clock::now();
            if (ours_now) c.ours();
            else library();
            benchmark::ClobberMemory();
            const double seconds = std::chrono::duration<double>(clock::now() - start).count();
            (ours_now ? ours_seconds : library_seconds) = seconds;
        }
        ours_first = !ours_first;
        state.SetIterationTime(ours_seconds);
        if (library_seconds > 0) ratios.push_back(ours_seconds / library_seconds);
    }
    fxlib::force_isa(fxlib::best_isa());
    libyuv::MaskCpuFlags(-1);
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.output_bytes));
}

// Keeps each benchmark's time per iteration (the median when the run is
// repeated, --benchmark_repetitions), then prints the ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            const auto ratio = r.counters.find("ratio");
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians_[name] = r.GetAdjustedRealTime();
                if (ratio != r.counters.end()) median_ratios_[name] = ratio->second.value;
            } else if (r.run_type == Run::RT_Iteration) {
                times_[name] = r.GetAdjustedRealTime();
                if (ratio != r.counters.end()) ratios_[name] = ratio->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios(const std::vector<conversion>& list) const
    {
        std::printf("\nTime ratios at %dx%d, one thread (below 1.0: ours is faster); paired: the median of\n"
                    "ours / library within iterations that run both in turn\n",
                    width, height);
        std::printf("%-24s %-7s %-24s %12s %14s %8s\n", "conversion", "isa", "library equivalent", "ours/library",
                    "ours/memcpy", "paired");
        for (const conversion& c : list) {
            const double copy = time_of(c.name + "/memcpy");
            for (tier t : tiers()) {
                const double ours = time_of(c.name + "/ours/" + name_of(t));
                for (const auto& [lib_name, fn] : c.library) {
                    (void)fn;
                    const double lib = time_of(c.name + "/" + lib_name + "/" + name_of(t));
                    const double paired = lib_name == c.library.front().first
                                              ? ratio_of(c.name + "/paired/" + name_of(t) + "/manual_time")
                                              : 0.0;
                    // A figure whose benchmarks a filter left out is shown as "-".
                    if ((ours <= 0 || lib <= 0) && paired <= 0) continue;
                    std::printf("%-24s %-7s %-24s %s %s %s\n", c.name.c_str(), name_of(t), lib_name.c_str(),
                                figure(ours, lib, 12).c_str(), figure(ours, copy, 14).c_str(),
                                figure(paired, 1.0, 8).c_str());
                }
            }
        }
    }

private:
    static std::string figure(double over, double under, int width)
    {
        char text[32];
        if (over > 0 && under > 0) std::snprintf(text, sizeof text, "%*.2f", width, over / under);
        else std::snprintf(text, sizeof text, "%*s", width, "-");
        return text;
    }
    double time_of(const std::string& name) const
    {
        if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
        const auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }
    double ratio_of(const std::string& name) const
    {
        if (const auto m = median_ratios_.find(name); m != median_ratios_.end()) return m->second;
        const auto it = ratios_.find(name);
        return it == ratios_.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> times_, medians_, ratios_, median_ratios_;
};

}  // namespace

// The P016 to P216 reference must write exactly our picture, or its time
// says nothing about ours.
bool p216_reference_matches(const conversion& c)
{
    pictures& p = pics();
    std::memset(p.p216_y.data(), 0, p.p216_y.size);
    std::memset(p.p216_c.data(), 0, p.p216_c.size);
    c.ours();
    const std::vector<uint8_t> y(p.p216_y.data(), p.p216_y.data() + p.p216_y.size);
    const std::vector<uint8_t> cbcr(p.p216_c.data(), p.p216_c.data() + p.p216_c.size);
    std::memset(p.p216_y.data(), 0, p.p216_y.size);
    std::memset(p.p216_c.data(), 0, p.p216_c.size);
    c.library.front().second();
    return std::memcmp(y.data(), p.p216_y.data(), y.size()) == 0 &&
           std::memcmp(cbcr.data(), p.p216_c.data(), cbcr.size()) == 0;
}

int main(int argc, char** argv)
{
    fxlib::init_cpu_flags();
    const std::vector<conversion> list = conversions();
    // Every picture is made before any timing starts.
    (void)pics();
    (void)warm_rgb_picture();
    (void)cold();
    const auto p216 = std::find_if(list.begin(), list.end(), [](const conversion& c) { return c.name == "p016_to_p216"; });
    if (p216 == list.end() || !p216_reference_matches(*p216)) {
        std::fprintf(stderr, "p016_to_p216: the library reference does not write the same picture\n");
        return 1;
    }
    for (const conversion& c : list) {
        for (tier t : tiers()) {
            const fxlib::isa set = t == tier::avx2 ? fxlib::isa::avx2 : fxlib::isa::sse41;
            benchmark::RegisterBenchmark((c.name + "/ours/" + name_of(t)).c_str(),
                                         [&c, set](benchmark::State& s) {
                                             fxlib::force_isa(set);
                                             run_timed(s, c.ours, c.output_bytes);
                                             fxlib::force_isa(fxlib::best_isa());
                                         })
                ->Unit(benchmark::kMicrosecond);
            for (const auto& [lib_name, fn] : c.library)
                benchmark::RegisterBenchmark((c.name + "/" + lib_name + "/" + name_of(t)).c_str(),
                                             [&c, &fn = fn, t](benchmark::State& s) {
                                                 hold_library_to(t);
                                                 run_timed(s, fn, c.output_bytes);
                                                 libyuv::MaskCpuFlags(-1);
                                             })
                    ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((c.name + "/paired/" + name_of(t)).c_str(),
                                         [&c, set, t](benchmark::State& s) { run_paired(s, c, set, t); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark((c.name + "/memcpy").c_str(),
                                     [&c](benchmark::State& s) { run_timed(s, c.copy, c.output_bytes); })
            ->Unit(benchmark::kMicrosecond);
    }
    // By default every benchmark runs repeatedly, the repetitions of all of
    // them interleaved in random order, and the ratios use the medians: the
    // kernels are memory-bound, so a neighbour's load drifting between one
    // benchmark's window and the next would otherwise skew the ratios. Flags
    // given on the command line come later and win.
    std::vector<char*> args{argv[0]};
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char repetitions[] = "--benchmark_repetitions=12";
    char min_time[] = "--benchmark_min_time=0.1";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    for (char* a : {interleave, repetitions, min_time, aggregates}) args.push_back(a);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(list);
    std::printf("Cold cases: %zu pictures of %zu bytes touched each, last-level cache %zu bytes\n", cold().set.size(),
                rgb_bytes_touched, last_level_cache_bytes());
    benchmark::Shutdown();
    return 0;
}
