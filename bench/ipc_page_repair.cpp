// What a page costs the process that takes its lock after a holder was
// killed inside it: that process's next allocation in the page, repair
// included, against a plain allocation in the same page, with 2, 20,000 and
// 100,000 small messages held in it. Before each repaired allocation a second
// process (this program again) opens the page, takes a message and is killed
// halfway through its next allocation, so the repair does all it does after
// a real death: end tags, free lists and map anew from the size words, then
// the dead process's counts given back. Both allocations start with the
// page's words out of this process's caches, as they are when other
// processes wrote them last. Each iteration times one of each, in
// alternating order; the figures are the medians of 100 of each.
#include "bench/process_pipes.h"
#include "kelvo/ipc/library_identifier.h"
#include "kelvo/ipc/message.h"
#include "kelvo/ipc/steps.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

using namespace Kelvo::Zuzuzerodured3;
using bench_processes::median;
using implementation::message;

namespace {

constexpr const char* die_mode = "--die-inside-the-lock";
constexpr unsigned message_bytes = 32;
const std::string identifier = "bench_repair_" + std::to_string(::getpid()) + "_";

std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Pushes the page's words out of this process's caches.
void evict_caches()
{
    static std::vector<char> buffer(size_t(128) << 20);
    for (size_t k = 0; k < buffer.size(); k += 64) buffer[k] = char(buffer[k] + 1);
    benchmark::ClobberMemory();
}

// The second process: holds a message in the page, then dies inside the
// lock of its next allocation.
int die_inside_the_lock(const char* id)
{
    set_library_identifier(wide(id).c_str());
    message held(message_bytes, implementation::message_type_raw);
    if (held.error()) return 1;
    Kelvo::ipc_steps::set_hook([](const char* step) {
        if (std::strcmp(step, "alloc-unlinked") == 0) ::raise(SIGKILL);
    });
    message never(message_bytes, implementation::message_type_raw);
    return 2;
}

bool kill_a_holder_inside_the_lock()
{
    std::string self = "/proc/self/exe", mode = die_mode, id = identifier;
    char* argv[] = {self.data(), mode.data(), id.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// One allocation, timed in ms (negative when it failed); the message is kept
// so that its release is not timed.
double timed_allocation(std::unique_ptr<message>& m)
{
    const auto start = std::chrono::steady_clock::now();
    m = std::make_unique<message>(message_bytes, implementation::message_type_raw);
    const auto end = std::chrono::steady_clock::now();
    return m->error() ? -1 : std::chrono::duration<double, std::milli>(end - start).count();
}

void next_allocation_after_a_death_inside_the_lock(benchmark::State& state)
{
    set_library_identifier(wide(identifier).c_str());
    std::vector<std::unique_ptr<message>> held;
    for (int64_t k = 0; k < state.range(0); ++k) {
        held.push_back(std::make_unique<message>(message_bytes, implementation::message_type_raw));
        if (held.back()->error()) {
            state.SkipWithError("the messages to hold could not be made");
            return;
        }
    }
    std::vector<double> repaired_ms, plain_ms;
    bool toggle = false;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool repaired = (k == 0) != toggle;
            if (repaired && !kill_a_holder_inside_the_lock()) {
                state.SkipWithError("the second process did not die inside the lock");
                return;
            }
            evict_caches();
            std::unique_ptr<message> made;
            const double ms = timed_allocation(made);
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
}

BENCHMARK(next_allocation_after_a_death_inside_the_lock)
    ->Arg(2)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], die_mode) == 0) return die_inside_the_lock(argv[2]);
    // The pages and the markers of the killed processes live in a folder of
    // this run's own, which the processes it starts inherit.
    bench_processes::private_name_dir names{"zav_bench_repair_"};
    if (!names.ok()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
