// HEVC parameter sets from the network: any buffer gives an answer without a
// read past its end, and the found flag is only ever set, never cleared.
#include "codec/codecs/hevc/hevc_sps.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input's size, so any read past it is caught.
    std::vector<std::uint8_t> buffer(data, data + size);
    bool found = false;
    const bool deep = Zurudezave::ZAV::Codecs::hevc_sps_high_bit_depth(
        buffer.empty() ? nullptr : buffer.data(), static_cast<std::uint32_t>(buffer.size()), &found);
    if (deep && !found) std::abort();
    return 0;
}
