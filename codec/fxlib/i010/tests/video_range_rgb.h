#pragma once
// Test reference: video-range YCbCr (8-bit samples) to RGB as the 16-bit
// 4:2:0 conversions define it, and the instruction sets a test runs on.
#include "codec/fxlib/frame/cpu_flags.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace fxlib_test {

enum class matrix { bt2020, bt709 };

// {R, G, B}
inline std::array<uint8_t, 3> video_range_rgb(int y8, int cb8, int cr8, matrix m)
{
    const int kr = m == matrix::bt2020 ? 107 : 115;
    const int gu = m == matrix::bt2020 ? 12 : 14;
    const int gv = m == matrix::bt2020 ? 42 : 34;
    const int kb = m == matrix::bt2020 ? 137 : 135;
    const int y = 74 * y8 - 1192, u = cb8 - 128, v = cr8 - 128;
    auto clamp = [](int x) { return uint8_t(std::clamp(x, 0, 255)); };
    // >> of a negative int rounds toward minus infinity (C++20).
    return {clamp((y + kr * v) >> 6), clamp((y - (gu * u + gv * v)) >> 6), clamp((y + kb * u) >> 6)};
}

// Runs f once on every instruction set this machine has, then restores the best.
inline void on_each_isa(const std::function<void(fxlib::isa)>& f)
{
    std::vector<fxlib::isa> sets{fxlib::isa::sse41};
    if (fxlib::best_isa() == fxlib::isa::avx2) sets.push_back(fxlib::isa::avx2);
    for (fxlib::isa s : sets) {
        fxlib::force_isa(s);
        f(s);
    }
    fxlib::force_isa(fxlib::best_isa());
}

}  // namespace fxlib_test
