#pragma once
// A stand-in transform for loader tests: it keeps what each block was given,
// keyed by the block's output address, so that the loaders' samples can be
// checked one by one.
#include "codec/vantrel/frame/kernel_context.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>

namespace vantrel::loader_tests {

using samples = std::array<std::int16_t, 64>;

inline std::map<const std::int16_t*, samples>& captured()
{
    static std::map<const std::int16_t*, samples> blocks;
    return blocks;
}

inline std::uint64_t capture(kernel_context&, const std::int16_t* rows, std::int16_t* out)
{
    samples s;
    std::memcpy(s.data(), rows, sizeof s);
    captured()[out] = s;
    std::memcpy(out, rows, sizeof s);
    return 0;
}

}  // namespace vantrel::loader_tests
