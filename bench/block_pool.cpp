// Steady-state allocation and release of packet- and message-sized blocks
// through a block pool, against the C heap, on one thread and on four.
#include "runtime/memory/block_pool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using Zurudezave::ZAV::Plugins::Lib::memory::block_pool;

// One pool for every benchmark and thread, so the four-thread runs measure threads sharing it. The
// static is built once, even if several threads arrive together.
block_pool& shared_pool()
{
    static block_pool pool;
    return pool;
}

void pool_alloc_free(benchmark::State& state, std::size_t len, std::size_t align)
{
    block_pool& pool = shared_pool();
    for (auto _ : state) {
        void* p = pool.alloc(len, align);
        benchmark::DoNotOptimize(p);
        // Writes to the block, so that each round includes touching the memory it was given.
        static_cast<char*>(p)[0] = 1;
        pool.free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

void malloc_free(benchmark::State& state, std::size_t len, std::size_t align)
{
    for (auto _ : state) {
        // aligned_alloc wants a size that is a multiple of the alignment, so len is rounded up:
        // 1500 at 16 would become 1504. The sizes used below are multiples already and stay as
        // they are.
        void* p = std::aligned_alloc(align, (len + align - 1) / align * align);
        benchmark::DoNotOptimize(p);
        static_cast<char*>(p)[0] = 1;
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// Four blocks held at a time, so that the ring holds more than one entry.
void pool_alloc_free_batch(benchmark::State& state, std::size_t len, std::size_t align)
{
    block_pool& pool = shared_pool();
    // Local, so each thread holds its own four blocks, up to sixteen at once with four threads.
    void* held[4];
    for (auto _ : state) {
        for (void*& p : held) {
            p = pool.alloc(len, align);
            benchmark::DoNotOptimize(p);
        }
        // Released in the order they were taken, the oldest first.
        for (void* p : held) pool.free(p);
    }
    // A round handles four blocks; counting them keeps the rates comparable with the single-block
    // runs.
    state.SetItemsProcessed(state.iterations() * 4);
}

void malloc_free_batch(benchmark::State& state, std::size_t len, std::size_t align)
{
    void* held[4];
    for (auto _ : state) {
        for (void*& p : held) {
            p = std::aligned_alloc(align, (len + align - 1) / align * align);
            benchmark::DoNotOptimize(p);
        }
        for (void* p : held) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}

}  // namespace

// Real time is used because CPU time would not show threads waiting for each other. Each pool run
// is followed by its heap counterpart with the same size and alignment.
BENCHMARK_CAPTURE(pool_alloc_free, packet_1504_at_16, 1504, 16)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(malloc_free, packet_1504_at_16, 1504, 16)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(pool_alloc_free, message_65056_at_8, 65056, 8)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(malloc_free, message_65056_at_8, 65056, 8)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(pool_alloc_free_batch, packet_1504_at_16, 1504, 16)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(malloc_free_batch, packet_1504_at_16, 1504, 16)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(pool_alloc_free_batch, message_65056_at_8, 65056, 8)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(malloc_free_batch, message_65056_at_8, 65056, 8)->Threads(1)->Threads(4)->UseRealTime();
