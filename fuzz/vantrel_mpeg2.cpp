// MPEG-2 output of the intra codec on arbitrary input: whole frames (slice-set
// and row frames) into a fixed output room, and single rows through the row
// translator in both syntaxes. The first five bytes choose the mode and the
// picture size; the rest is the frame or row. Nothing may be read past the
// input or written past the room.
#include "codec/vantrel/mpeg2/mpeg2_context.h"
#include "codec/vantrel/mpeg2/mpeg2_transcoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) return 0;
    const int mode = data[0] % 10;
    const bool progressive = (data[0] & 0x80) != 0;
    const int width = 1 + ((data[1] | data[2] << 8) & 1023);
    const int height = 1 + ((data[3] | data[4] << 8) & 1023);
    const std::vector<std::uint8_t> input(data + 5, data + size);

    constexpr std::size_t room = 65536, guard = 64;
    std::vector<std::uint8_t> out(room + guard, 0xA5);
    vantrel::mpeg2_context m(width, height, 3, 1 + data[0] % 8, mode, progressive);
    const std::int64_t n = m.transcode_frame(std::span(out).first(room), input, 0);
    if (n < 0 || std::size_t(n) > room) std::abort();

    for (const std::uint8_t skip : {0, 1}) {
        vantrel::mpeg2_row_job job;
        job.input = input.data();
        job.input_size = std::uint32_t(input.size());
        job.mode = std::uint8_t(mode);
        job.skip_syntax = skip;
        job.output = out.data();
        job.output_capacity = room;
        job.count = std::uint32_t((width + 15) / 16);
        vantrel::mpeg2_transcoder(job);
        if (job.input_bit_position > input.size() * 8 || job.output_bit_position > room * 8) std::abort();
    }
    for (std::size_t i = room; i < out.size(); ++i)
        if (out[i] != 0xA5) std::abort();
    return 0;
}
