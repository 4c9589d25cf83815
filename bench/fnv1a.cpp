// The frame-hash check hashes every received frame that carries a hash.
#include "runtime/util/fnv1a.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void hash_frame(benchmark::State& state)
{
    std::vector<unsigned char> frame(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        uint32_t h = Zurudezave::ZAV::Zivurav::fnv1a_32(frame.data(), frame.size(),
                                                        Zurudezave::ZAV::Zivurav::fnv1a_32_offset_basis);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// A 1080p UYVY frame, and a small metadata block.
BENCHMARK(hash_frame)->Arg(1920 * 1080 * 2)->Arg(4096);
