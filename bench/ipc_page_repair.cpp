// What a page costs the process that takes its lock after a holder died
// inside it: that process's next allocation in the page, repair included,
// against the same allocation in a page that needs none, with 2, 20,000 and
// 100,000 small messages held in the page. The holder's death is stood in
// for by what it leaves: the lock's shared word still set, which makes the
// next locker repair the page (end tags, free lists and map anew from the
// size words, then the counts of dead holders). Each iteration times one of
// each, in alternating order; the figures are the medians.
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/message.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace Kelvo::Zuzuzerodured3;
using implementation::message;

namespace {

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One allocation (and nothing else) timed, in ms; negative when it failed.
double timed_allocation()
{
    const auto start = std::chrono::steady_clock::now();
    message m(32, implementation::message_type_raw);
    const auto end = std::chrono::steady_clock::now();
    return m.error() ? -1 : std::chrono::duration<double, std::milli>(end - start).count();
}

void next_allocation_after_a_death_inside_the_lock(benchmark::State& state)
{
    static const std::wstring identifier = L"bench_repair_" + std::to_wstring(::getpid()) + L"_";
    set_library_identifier(identifier.c_str());
    std::vector<std::unique_ptr<message>> held;
    for (int64_t k = 0; k < state.range(0); ++k) {
        held.push_back(std::make_unique<message>(32, implementation::message_type_raw));
        if (held.back()->error()) {
            state.SkipWithError("the messages to hold could not be made");
            return;
        }
    }
    auto* lock_word = reinterpret_cast<std::atomic<uint32_t>*>(const_cast<uint8_t*>(held[0]->memory_page().first));
    std::vector<double> repaired_ms, plain_ms;
    bool toggle = false;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool repaired = (k == 0) != toggle;
            if (repaired) lock_word->store(1);
            const double ms = timed_allocation();
            if (ms < 0) {
                state.SkipWithError("an allocation failed");
                return;
            }
            (repaired ? repaired_ms : plain_ms).push_back(ms);
        }
        toggle = !toggle;
        state.SetIterationTime(repaired_ms.back() / 1e3);
    }
    const double repaired = median(repaired_ms), plain = median(plain_ms);
    state.counters["repaired_ms"] = repaired;
    state.counters["plain_ms"] = plain;
    state.counters["ratio"] = plain > 0 ? repaired / plain : 0;
    held.clear();
}

BENCHMARK(next_allocation_after_a_death_inside_the_lock)
    ->Arg(2)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
