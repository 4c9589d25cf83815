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

// The colour planes of a w x h picture in a YCbCr layout, each line exactly
// as long as the picture's pixels need (packed lines and 4:2:x CbCr lines in
// whole pixel pairs), with a few guard bytes between lines. P216's planes
// share the first stride, as its CbCr plane steps by it.
struct colour_planes {
    pixel_layout layout;
    guarded_plane p0, p1;

    colour_planes(pixel_layout l, int w, int h, std::mt19937& rng) : layout(l)
    {
        const int pairs = half_up(w);
        switch (l) {
        case layout_uyvy:
        case layout_yuy2: p0 = guarded_plane(h, 4 * pairs, 4 * pairs + 5, rng); break;
        case layout_nv12:
        case layout_nv16:
        case layout_nv24: {
            p0 = guarded_plane(h, w, w + 3, rng);
            const int bytes = l == layout_nv24 ? 2 * w : 2 * pairs;
            p1 = guarded_plane(l == layout_nv12 ? half_up(h) : h, bytes, bytes + 7, rng);
            break;
        }
        default:
            p0 = guarded_plane(h, 2 * w, 4 * pairs + 6, rng);
            p1 = guarded_plane(h, 4 * pairs, 4 * pairs + 6, rng);
            break;
        }
    }

    // The context's colour planes at the first macroblock of a strip; P216
    // gets a CbCr stride it must not read.
    void place(kernel_context& k, int strip)
    {
        k.layout = layout;
        k.stride0 = p0.stride;
        k.stride1 = layout == layout_p216 ? 1 << 20 : p1.stride;
        k.plane0 = p0.origin() + std::ptrdiff_t(16) * strip * p0.stride;
        k.plane1 = p1.lines ? p1.origin() + std::ptrdiff_t(layout == layout_nv12 ? 8 : 16) * strip * p1.stride : nullptr;
    }

    // What the layout holds for a picture whose pixel (x, line) has the
    // samples sample(0, x, line) (Y), sample(1, ...) (Cb), sample(2, ...)
    // (Cr): bytes, or 11-bit values that P216 stores shifted left by 5. A
    // pixel pair carries its even pixel's chroma; an NV12 CbCr line halves
    // picture lines 2j and 2j + 1 rounding up (line 2j + 1 may lie below
    // the picture: sample must answer for it).
    template <class Sample>
    void expect(int w, int h, Sample sample)
    {
        const auto word = [](unsigned v) { return (v << 5) & 0xFFFF; };
        const bool packed = layout == layout_uyvy || layout == layout_yuy2;
        for (int line = 0; line < h; ++line) {
            for (int p = 0; 2 * p < w; ++p) {
                const unsigned cb = sample(1, 2 * p, line), cr = sample(2, 2 * p, line);
                if (packed) {
                    const unsigned y0 = sample(0, 2 * p, line), y1 = sample(0, 2 * p + 1, line);
                    const bool u = layout == layout_uyvy;
                    p0.at(line, 4 * p) = std::uint8_t(u ? cb : y0);
                    p0.at(line, 4 * p + 1) = std::uint8_t(u ? y0 : cb);
                    p0.at(line, 4 * p + 2) = std::uint8_t(u ? cr : y1);
                    p0.at(line, 4 * p + 3) = std::uint8_t(u ? y1 : cr);
                } else if (layout == layout_nv16) {
                    p1.at(line, 2 * p) = std::uint8_t(cb);
                    p1.at(line, 2 * p + 1) = std::uint8_t(cr);
                } else if (layout == layout_p216) {
                    p1.put16(line, 4 * p, word(cb));
                    p1.put16(line, 4 * p + 2, word(cr));
                } else if (layout == layout_nv12 && line % 2 == 0) {
                    p1.at(line / 2, 2 * p) = std::uint8_t((cb + sample(1, 2 * p, line + 1) + 1) / 2);
                    p1.at(line / 2, 2 * p + 1) = std::uint8_t((cr + sample(2, 2 * p, line + 1) + 1) / 2);
                }
            }
            if (packed) continue;
            for (int x = 0; x < w; ++x) {
                if (layout == layout_p216) p0.put16(line, 2 * x, word(sample(0, x, line)));
                else p0.at(line, x) = std::uint8_t(sample(0, x, line));
                if (layout == layout_nv24) {
                    p1.at(line, 2 * x) = std::uint8_t(sample(1, x, line));
                    p1.at(line, 2 * x + 1) = std::uint8_t(sample(2, x, line));
                }
            }
        }
    }
};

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
