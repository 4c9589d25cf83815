// Long-GOP payload headers from the network: whatever the lengths say, the
// ranges handed to a decoder lie inside the payload.
#include "codec/codecs/interface/compressed_frame_header.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Zurudezave::ZAV::Codecs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input's size, so any read past it is caught.
    std::vector<std::uint8_t> payload(data, data + size);
    const frame_data in{payload.data(), static_cast<std::int64_t>(payload.size())};
    const auto frame = read_compressed_frame_header(in);
    if (!frame) return 0;
    const std::uint8_t* begin = payload.data();
    const std::uint8_t* end = begin + payload.size();
    for (const frame_data& range : {frame->frame, frame->extra}) {
        if (range.length < 0 || range.data < begin || range.data + range.length > end) std::abort();
        volatile std::uint8_t sink = 0;
        for (std::int64_t i = 0; i < range.length; ++i) sink = sink ^ range.data[i];
        (void)sink;
    }
    if (frame->header.header_length < compressed_frame_header::fields_size) std::abort();
    return 0;
}
