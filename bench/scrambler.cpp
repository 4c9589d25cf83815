// Throughput of the two scrambler variants over a packet-sized and a large
// message-sized buffer.
#include "runtime/scramble/scramble_keyed.h"
#include "runtime/scramble/scramble_stream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Zurudezave::ZAV::Zivurav;

// Byte i is the low 8 bits of i * 131 + 17, so the buffer starts 17, 148, 23 (279 - 256); as 131
// is odd, all 256 values occur before the pattern repeats.
std::vector<unsigned char> message(std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 17);
    return bytes;
}

void keyed(benchmark::State& state, bool scrambling)
{
    std::vector<unsigned char> bytes = message(static_cast<std::size_t>(state.range(0)));
    // The buffer is filled once, outside the timed loop, and changed in place, so each pass works
    // on the previous pass's output.
    for (auto _ : state) {
        if (scrambling)
            scramble_keyed(bytes.data(), bytes.size(), 0x1234567u);
        else
            descramble_keyed(bytes.data(), bytes.size(), 0x1234567u);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void keystream(benchmark::State& state, bool scrambling)
{
    std::vector<unsigned char> bytes = message(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Built anew in each iteration, so every pass starts from the same seed and the setup
        // counts in the measured time.
        keystream_state ks = keystream_state_from_seed(0x1234567u);
        if (scrambling)
            scramble_stream(ks, bytes.data(), bytes.size());
        else
            descramble_stream(ks, bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    // Total over the run: 1000 iterations at 1200 bytes report 1,200,000.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The bool picks the direction; each Arg becomes state.range(0), the buffer length in bytes.
BENCHMARK_CAPTURE(keyed, scramble, true)->Arg(1200)->Arg(200 * 1000);
BENCHMARK_CAPTURE(keyed, descramble, false)->Arg(1200)->Arg(200 * 1000);
BENCHMARK_CAPTURE(keystream, scramble, true)->Arg(1200)->Arg(200 * 1000);
BENCHMARK_CAPTURE(keystream, descramble, false)->Arg(1200)->Arg(200 * 1000);
