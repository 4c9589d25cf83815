// The skip-syntax re-writer on arbitrary rows: the first byte chooses the
// mode, the next two the macroblock count, the rest is the row. Every read
// stays inside the row, every write inside the room, and the output position
// never passes the room.
#include "codec/vantrel/rewriter/bitstream_rewriter.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    // An exact copy, so that the sanitizer sees a read one byte past the row.
    const std::vector<std::uint8_t> row(data + 3, data + size);
    constexpr std::size_t room = 16384, guard = 64;
    std::vector<std::uint8_t> out(room + guard, 0xA5);
    vantrel::rewrite_row_job job;
    job.input = row.data();
    job.input_bytes = std::uint32_t(row.size());
    job.mb_count = std::uint32_t(data[1] | data[2] << 8);
    job.output = out.data();
    job.output_bytes = room;
    job.output_bit = data[0] >> 4 & 7;
    job.mode = data[0] % 10;
    vantrel::bitstream_rewriter(job);
    if (job.output_bit > room * 8 || job.input_bit > row.size() * 8) std::abort();
    for (std::size_t i = room; i < out.size(); ++i)
        if (out[i] != 0xA5) std::abort();
    return 0;
}
