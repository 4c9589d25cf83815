// The kernel harness in bench mode: every case of the shared table (the same
// entries and scalar references the family tests run) at 1920x1080 on one
// thread, on each instruction set the machine has, against its scalar
// reference and, where the general-purpose conversion library has the same
// conversion, against that library held to the same instruction set. Ours and
// the library run in turn within each iteration, the order swapped every
// iteration. After the run one table gives, per entry and instruction set,
// ours / reference, the median of ours / library, and the same against the
// library on its own choice of instruction set (its best on this machine).
//
// Library equivalents (timing peers; they need not write our bytes unless
// said so):
//   bgra_to_uyvy_bt709: ARGBToUYVY (its matrix and chroma averaging differ).
//   gray8_to_bgra: J400ToARGB, which writes the same bytes; checked first.
//   copy_plane_u32: ARGBCopy, the same bytes; checked first.
//   uyvy_to_bgr24_bt709: no single call; UYVYToARGB then ARGBToRGB24 through
//   a one-row buffer (the library's matrix and rounding differ).
//   p216_to_rgba_bt2020: P210ToARGBMatrix with the BT.2020 constants.
//   interleave_uv_u16: MergeUVPlane_16 at depth 16, the same bytes; checked
//   first.
#include "bench/libyuv_tiers.h"
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/tests/kernel_bench.h"
#include "codec/fxlib/tests/kernel_cases.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using fxlib_test::bench_picture;
using fxlib_test::kernel_case;
using fxlib_test::planes;

constexpr int width = 1920;
constexpr int height = 1080;

using bench_tiers::hold_library_to;
using bench_tiers::isa_of;
using bench_tiers::name_of;
using bench_tiers::tier;
using bench_tiers::tiers;

using peer_fn = std::function<void(const planes& src, const planes& dst, int w, int h)>;

struct peer {
    std::string name;
    peer_fn run;
    bool same_bytes;  // checked against ours before timing
};

const std::map<std::string, peer>& peers()
{
    static const std::map<std::string, peer> list{
        {"bgra_to_uyvy_bt709",
         {"ARGBToUYVY",
          [](const planes& s, const planes& d, int w, int h) {
              libyuv::ARGBToUYVY(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
          },
          false}},
        {"gray8_to_bgra",
         {"J400ToARGB",
          [](const planes& s, const planes& d, int w, int h) {
              libyuv::J400ToARGB(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
          },
          true}},
        {"copy_plane_u32",
         {"ARGBCopy",
          [](const planes& s, const planes& d, int w, int h) {
              libyuv::ARGBCopy(s[0].data, s[0].stride, d[0].data, d[0].stride, w, h);
          },
          true}},
        // No single call: UYVY to 4-byte pixels, then to 3-byte ones, one row
        // at a time through a row buffer.
        {"uyvy_to_bgr24_bt709",
         {"UYVYToARGB+ARGBToRGB24",
          [](const planes& s, const planes& d, int w, int h) {
              static std::vector<uint8_t> row(size_t(4) * 8192);
              for (int r = 0; r < h; ++r) {
                  libyuv::UYVYToARGB(s[0].row(r), s[0].stride, row.data(), 4 * w, w, 1);
                  libyuv::ARGBToRGB24(row.data(), 4 * w, d[0].row(r), d[0].stride, w, 1);
              }
          },
          false}},
        // Strides in 16-bit units; depth 16 keeps every bit.
        {"interleave_uv_u16",
         {"MergeUVPlane_16",
          [](const planes& s, const planes& d, int w, int h) {
              libyuv::MergeUVPlane_16(reinterpret_cast<const uint16_t*>(s[0].data), s[0].stride / 2,
                                      reinterpret_cast<const uint16_t*>(s[1].data), s[1].stride / 2,
                                      reinterpret_cast<uint16_t*>(d[0].data), d[0].stride / 2, w, h, 16);
          },
          true}},
        // 16-bit 4:2:2 with the BT.2020 constants; the library writes B, G,
        // R, A and uses every bit of the sample.
        {"p216_to_rgba_bt2020",
         {"P210ToARGBMatrix",
          [](const planes& s, const planes& d, int w, int h) {
              libyuv::P210ToARGBMatrix(reinterpret_cast<const uint16_t*>(s[0].data), s[0].stride / 2,
                                       reinterpret_cast<const uint16_t*>(s[1].data), s[1].stride / 2, d[0].data,
                                       d[0].stride, &libyuv::kYuv2020Constants, w, h);
          },
          false}},
    };
    return list;
}

struct entry {
    kernel_case c;
    bench_picture picture;
};

std::vector<entry>& entries()
{
    static std::vector<entry> list = [] {
        std::vector<entry> v;
        for (kernel_case& c : fxlib_test::all_cases()) {
            bench_picture p = fxlib_test::make_bench_picture(c, width, height);
            v.push_back({std::move(c), std::move(p)});
        }
        return v;
    }();
    return list;
}

bool same_destinations(const entry& e, const peer& p)
{
    bench_picture ours = fxlib_test::make_bench_picture(e.c, width, height);
    bench_picture theirs = fxlib_test::make_bench_picture(e.c, width, height);
    e.c.run(ours.sources, ours.destinations, width, height);
    p.run(theirs.sources, theirs.destinations, width, height);
    for (size_t i = 0; i < ours.destinations.size(); ++i) {
        const size_t bytes = size_t(e.c.destinations[i].row_bytes(width)) * size_t(e.c.destinations[i].rows(height));
        if (std::memcmp(ours.destinations[i].data, theirs.destinations[i].data, bytes) != 0) return false;
    }
    return true;
}

void run_reference(benchmark::State& state, const entry& e)
{
    for (auto _ : state) {
        e.c.reference(e.picture.sources, e.picture.destinations, width, height);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.picture.destination_bytes));
}

void run_ours(benchmark::State& state, const entry& e, tier t)
{
    fxlib::force_isa(isa_of(t));
    for (auto _ : state) {
        e.c.run(e.picture.sources, e.picture.destinations, width, height);
        benchmark::ClobberMemory();
    }
    fxlib::force_isa(fxlib::best_isa());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.picture.destination_bytes));
}

// Ours and the library in turn, the order swapped every iteration; the time
// reported is ours, the counter "ratio" the median of ours / library. The
// library is held to tier `library_tier`, or runs its own choice without one.
void run_paired(benchmark::State& state, const entry& e, const peer& p, tier t, std::optional<tier> library_tier)
{
    using clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    bool ours_first = true;
    for (auto _ : state) {
        double ours_seconds = 0, peer_seconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours_now = (turn == 0) == ours_first;
            if (ours_now) fxlib::force_isa(isa_of(t));
            else if (library_tier) hold_library_to(*library_tier);
            else libyuv::MaskCpuFlags(-1);
            const auto start = clock::now();
            if (ours_now) e.c.run(e.picture.sources, e.picture.destinations, width, height);
            else p.run(e.picture.sources, e.picture.destinations, width, height);
            benchmark::ClobberMemory();
            (ours_now ? ours_seconds : peer_seconds) = std::chrono::duration<double>(clock::now() - start).count();
        }
        ours_first = !ours_first;
        state.SetIterationTime(ours_seconds);
        if (peer_seconds > 0) ratios.push_back(ours_seconds / peer_seconds);
    }
    fxlib::force_isa(fxlib::best_isa());
    libyuv::MaskCpuFlags(-1);
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
}

// Keeps each benchmark's time and ratio (the median when repeated), then
// prints the table.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.str();
            if (median || !times_.count(name)) times_[name] = r.GetAdjustedRealTime();
            const auto ratio = r.counters.find("ratio");
            if (ratio != r.counters.end() && (median || !ratios_.count(name))) ratios_[name] = ratio->second.value;
            if (median) {
                times_[name] = r.GetAdjustedRealTime();
                if (ratio != r.counters.end()) ratios_[name] = ratio->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_table() const
    {
        std::printf("\nTime ratios at %dx%d, one thread (below 1.0: ours is faster); ours/library is the median\n"
                    "of ours / library within iterations that run both in turn\n",
                    width, height);
        std::printf("%-44s %-7s %10s %14s %-12s %13s %15s\n", "entry", "isa", "ours (ms)", "ours/reference",
                    "library", "ours/library", "ours/lib's best");
        for (const entry& e : entries()) {
            const double reference = time_of(e.c.name + "/reference");
            const auto p = peers().find(e.c.name);
            for (tier t : tiers()) {
                const double ours = time_of(e.c.name + "/ours/" + name_of(t));
                if (ours <= 0) continue;
                std::string ratio = "-", best = "-";
                if (p != peers().end()) {
                    const auto r = ratios_.find(e.c.name + "/paired/" + name_of(t) + "/manual_time");
                    if (r != ratios_.end()) ratio = format(r->second);
                    const auto b = ratios_.find(e.c.name + "/paired_best/" + name_of(t) + "/manual_time");
                    if (b != ratios_.end()) best = format(b->second);
                }
                std::printf("%-44s %-7s %10.3f %14s %-12s %13s %15s\n", e.c.name.c_str(), name_of(t), ours,
                            reference > 0 ? format(ours / reference).c_str() : "-",
                            p != peers().end() ? p->second.name.c_str() : "-", ratio.c_str(), best.c_str());
            }
        }
    }

private:
    double time_of(const std::string& name) const
    {
        const auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }
    static std::string format(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", v);
        return text;
    }
    std::map<std::string, double> times_, ratios_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const entry& e : entries()) {
        const auto p = peers().find(e.c.name);
        if (p != peers().end() && p->second.same_bytes && !same_destinations(e, p->second)) {
            std::fprintf(stderr, "%s and %s do not write the same bytes\n", e.c.name.c_str(), p->second.name.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark((e.c.name + "/reference").c_str(), run_reference, std::cref(e))
            ->Unit(benchmark::kMillisecond);
        for (tier t : tiers()) {
            benchmark::RegisterBenchmark((e.c.name + "/ours/" + name_of(t)).c_str(), run_ours, std::cref(e), t)
                ->Unit(benchmark::kMillisecond);
            if (p == peers().end()) continue;
            benchmark::RegisterBenchmark((e.c.name + "/paired/" + name_of(t)).c_str(), run_paired, std::cref(e),
                                         std::cref(p->second), t, std::optional<tier>(t))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((e.c.name + "/paired_best/" + name_of(t)).c_str(), run_paired, std::cref(e),
                                         std::cref(p->second), t, std::optional<tier>())
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table();
    benchmark::Shutdown();
    return 0;
}
