#pragma once
// Test pictures for the writers: planes with guard bytes before, after and
// between their lines, compared whole against what a plain per-pixel
// reference expects, so a store outside the picture shows as a changed
// guard byte. And the walk of a row decoder over a picture: strips of 16
// lines, macroblocks left to right, the edge slot for the last one.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel::test {

struct guarded_plane {
    static constexpr int guard = 48;
    int lines = 0, line_bytes = 0, stride = 0;
    std::vector<std::uint8_t> got, want;

    guarded_plane() = default;
    guarded_plane(int lines_, int line_bytes_, int stride_, std::mt19937& rng)
        : lines(lines_), line_bytes(line_bytes_), stride(stride_)
    {
        const std::size_t size = 2 * guard + (lines > 0 ? std::size_t(lines - 1) * stride + line_bytes : 0);
        got.resize(size);
        for (auto& b : got) b = static_cast<std::uint8_t>(rng());
        want = got;
    }
    std::uint8_t* origin() { return got.data() + guard; }
    // The expected byte at a line and byte offset inside the picture.
    std::uint8_t& at(int line, int byte) { return want.at(std::size_t(guard) + std::size_t(line) * stride + byte); }
    void put16(int line, int byte, unsigned v)
    {
        at(line, byte) = static_cast<std::uint8_t>(v);
        at(line, byte + 1) = static_cast<std::uint8_t>(v >> 8);
    }
    // Index of the first byte that differs, or -1.
    long first_difference() const
    {
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) return long(i);
        return -1;
    }
};

inline int half_up(int v) { return (v + 1) / 2; }

// Calls `per_mb(k)` for every macroblock of a w x h picture in row-decoder
// order, with plane0 / plane1 / alpha_plane, mb_width_left and mb_rows set
// as a slice coder and row decoder set them; the pointers are set at every
// strip start and otherwise left to the writers. `set_strip(k, strip)`
// places the pointers of a strip.
template <class SetStrip, class PerMb>
void walk_picture(kernel_context& k, int w, int h, SetStrip set_strip, PerMb per_mb)
{
    for (int strip = 0; 16 * strip < h; ++strip) {
        set_strip(k, strip);
        k.mb_rows = static_cast<std::int16_t>(h - 16 * strip < 16 ? h - 16 * strip : 16);
        k.mb_width_left = static_cast<std::int16_t>(w);
        for (int mb = 0; k.mb_width_left > 0; ++mb) {
            per_mb(k, strip, mb);
            k.mb_width_left = static_cast<std::int16_t>(k.mb_width_left - 16);
        }
    }
}

}  // namespace vantrel::test
