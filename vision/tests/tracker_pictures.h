#pragma once
// Synthetic pictures for the tracker tests: one RGB scene (a painter gives the
// colour of every pixel) written into every input format the tracker reads,
// with the chroma each format's reader sees made identical where it can be.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "kelvo/bitmaps/bitmap.h"
#include "kelvo/bitmaps/bitmap_422.h"

namespace tracker_test {

using namespace Kelvo::Bitmaps;

struct rgb {
    int r, g, b;
};
using painter = std::function<rgb(int x, int y)>;

// The chroma the BGRA reader computes, used for the Y'CbCr formats as well so
// that every format keys the same colours.
inline int chroma_cb(rgb c) { return (112 * c.b - 87 * c.g - 26 * c.r + 129 * 255) >> 8; }
inline int chroma_cr(rgb c) { return (-10 * c.b - 102 * c.g + 112 * c.r + 129 * 255) >> 8; }

inline const rgb k_swatch{200, 137, 119};  // the default marker colour
inline const rgb k_green{40, 200, 60};     // far from it (weight 0)

inline painter rectangle(int x0, int y0, int x1, int y1, rgb inside = k_swatch, rgb outside = k_green)
{
    return [=](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside; };
}

// A woven frame whose fields differ: the swatch on odd lines sits 160 pixels
// further right, so a field read from the wrong lines gives another centre.
inline painter woven_swatch()
{
    return [](int x, int y) {
        const int shift = y % 2 == 1 ? 160 : 0;
        return x >= 300 + shift && x < 1100 + shift && y >= 200 && y < 700 ? k_swatch : k_green;
    };
}

struct pictures {
    bitmap_422<pixel_ycbcr_u8> uyvy;
    bitmap<pixel_bgra_u8> bgra;
    bitmap<pixel_ycbcra_u8> ycbcra;
    bitmap<pixel_y_u8> luma;
    bitmap<pixel_cbcr_u8> cbcr;
    bitmap<pixel_cb_u8> cb;
    bitmap<pixel_cr_u8> cr;

    pictures(int w, int h, const painter& paint)
    {
        uyvy.resize(w, h);
        bgra.resize(w, h, 16);
        ycbcra.resize(w, h, 16);
        luma.resize(w, h, 16);
        cbcr.resize(w / 2, h / 2, 16);
        cb.resize(w / 2, h / 2, 16);
        cr.resize(w / 2, h / 2, 16);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const rgb c = paint(x, y);
                const auto u = static_cast<std::uint8_t>(chroma_cb(c)), v = static_cast<std::uint8_t>(chroma_cr(c));
                bgra(x, y) = {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g),
                              static_cast<std::uint8_t>(c.r), 0};
                ycbcra(x, y) = {100, u, v, 0};
                luma(x, y).y = 100;
                pixel_ycbcr_u8& pair = uyvy.ptr(y)[x / 2];
                if (x % 2 == 0) pair = {u, 100, v, 100};
                if (x % 2 == 0 && y % 2 == 0 && x / 2 < w / 2 && y / 2 < h / 2) {
                    cbcr(x / 2, y / 2) = {u, v};
                    cb(x / 2, y / 2).cb = u;
                    cr(x / 2, y / 2).cr = v;
                }
            }
    }
};

// Memory whose last byte sits just before a page that may not be touched, so
// that a read past the end of the last row faults.
class guarded_buffer {
public:
    explicit guarded_buffer(std::size_t bytes)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        m_span = (bytes + page - 1) / page * page + page;
        m_base = static_cast<std::uint8_t*>(mmap(nullptr, m_span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(m_base + m_span - page, page, PROT_NONE);
        m_data = m_base + m_span - page - bytes;
    }
    ~guarded_buffer() { munmap(m_base, m_span); }
    guarded_buffer(const guarded_buffer&) = delete;
    guarded_buffer& operator=(const guarded_buffer&) = delete;
    std::uint8_t* data() { return m_data; }

private:
    std::uint8_t* m_base = nullptr;
    std::uint8_t* m_data = nullptr;
    std::size_t m_span = 0;
};

}  // namespace tracker_test
