#pragma once
// The one writer that every macroblock, alpha-plane and flat writer of the
// decoder is an instance of. A writer takes 16 x 16 samples from a source
// (the reconstructed blocks, the alpha buffer, or the flat colour of the DC
// predictors), lays them out line by line in the output layout, cuts each
// line to the pixels the macroblock has inside the picture and the strip to
// its lines, stores, and advances the plane pointers by a whole macroblock.
//
// The cut keeps every store inside the picture: a plane that holds a sample
// per pixel (Y, the NV24 CbCr pairs, alpha) gets exactly the macroblock's
// pixels, so at an odd width the last pixel is stored alone; a unit that
// belongs to a pixel pair (a UYVY or YUY2 macropixel, a 4:2:0 or 4:2:2 CbCr
// pair) is stored whole for every pair that holds a pixel of the picture.
// Internal to the writers' library.
#include <cstdint>
#include <cstring>

#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/writers/macroblock_writers.h"

namespace vantrel::writer_family {

// What sets one output layout apart from the others: the family table.
struct layout_family {
    bool packed;          // one plane of Cb,Y,Cr,Y macropixels (UYVY, YUY2)
    bool y_first;         // YUY2: Y,Cb,Y,Cr
    int sample_bytes;     // 2 for P216 words, else 1
    int chroma_lines;     // CbCr plane lines per macroblock: 0, 8 (NV12) or 16
    bool chroma_per_pixel;     // NV24: one CbCr pair per pixel
    bool chroma_first_stride;  // P216: the CbCr plane steps by the first stride
    int advance0;         // bytes per macroblock, first plane
    int advance1;         // bytes per macroblock, CbCr plane
};

constexpr layout_family family_of(pixel_layout layout)
{
    switch (layout) {
    case layout_uyvy: return {true, false, 1, 0, false, false, 32, 0};
    case layout_yuy2: return {true, true, 1, 0, false, false, 32, 0};
    case layout_nv12: return {false, false, 1, 8, false, false, 16, 16};
    case layout_nv16: return {false, false, 1, 16, false, false, 16, 16};
    case layout_nv24: return {false, false, 1, 16, true, false, 16, 32};
    case layout_p216: return {false, false, 2, 16, false, true, 32, 32};
    default: return {false, false, 0, 0, false, false, 0, 0};
    }
}

// Index of a YCbCr layout in the writers' tables, -1 for the others.
constexpr int layout_index(pixel_layout layout)
{
    switch (layout) {
    case layout_uyvy: return 0;
    case layout_yuy2: return 1;
    case layout_nv12: return 2;
    case layout_nv16: return 3;
    case layout_nv24: return 4;
    case layout_p216: return 5;
    default: return -1;
    }
}

// Samples of the 8-bit element layout: line r, column c of a 128-byte block.
inline std::uint8_t u8_sample(const std::uint8_t* block, int r, int c)
{
    return block[32 * (r >> 1) + 8 * (r & 1) + c];
}

inline void put16(std::uint8_t* p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The reconstructed colour blocks of one macroblock. Samples come back on
// the output scale of the layout: bytes, or 11-bit values for P216.
template <writer_chroma C, bool Wide>
struct block_source {
    const kernel_context& k;

    unsigned at(int block, int r, int c) const
    {
        if constexpr (Wide) return static_cast<std::uint16_t>(k.blocks[block][8 * r + c]);
        else return u8_sample(reinterpret_cast<const std::uint8_t*>(k.blocks[block].data()), r, c);
    }
    unsigned y(int n, int x) const { return at((n >> 3) + ((x >> 3) << 1), n & 7, x & 7); }
    // Chroma of macroblock line n at pixel column x; base 4 is Cb, 6 is Cr.
    unsigned chroma(int base, int n, int x) const
    {
        if constexpr (C == writer_chroma::c420) return at(base, n >> 1, x >> 1);
        else if constexpr (C == writer_chroma::c422) return at(base + (n >> 3), n & 7, x >> 1);
        else return at(base + (n >> 3) + ((x >> 3) << 2), n & 7, x & 7);
    }
    unsigned cb(int n, int x) const { return chroma(4, n, x); }
    unsigned cr(int n, int x) const { return chroma(6, n, x); }
};

// One colour everywhere: the flat macroblock.
struct flat_source {
    unsigned y_value, cb_value, cr_value;
    unsigned y(int, int) const { return y_value; }
    unsigned cb(int, int) const { return cb_value; }
    unsigned cr(int, int) const { return cr_value; }
};

inline int clamp16(int v) { return v < 0 ? 0 : v > 16 ? 16 : v; }

// Line n of the first plane, all 16 pixels, into out (32 bytes at most).
template <pixel_layout L, class S>
inline void first_line(const S& s, int n, std::uint8_t* out)
{
    constexpr layout_family f = family_of(L);
    if constexpr (f.packed) {
        for (int i = 0; i < 8; ++i) {
            const auto cb = static_cast<std::uint8_t>(s.cb(n, 2 * i)), cr = static_cast<std::uint8_t>(s.cr(n, 2 * i));
            const auto y0 = static_cast<std::uint8_t>(s.y(n, 2 * i)), y1 = static_cast<std::uint8_t>(s.y(n, 2 * i + 1));
            std::uint8_t* p = out + 4 * i;
            if constexpr (f.y_first) { p[0] = y0; p[1] = cb; p[2] = y1; p[3] = cr; }
            else { p[0] = cb; p[1] = y0; p[2] = cr; p[3] = y1; }
        }
    } else if constexpr (f.sample_bytes == 2) {
        for (int x = 0; x < 16; ++x) put16(out + 2 * x, s.y(n, x) << 5);
    } else {
        for (int x = 0; x < 16; ++x) out[x] = static_cast<std::uint8_t>(s.y(n, x));
    }
}

// Line j of the CbCr plane, all 16 pixels, into out (32 bytes at most).
template <pixel_layout L, class S>
inline void chroma_line(const S& s, int j, std::uint8_t* out)
{
    constexpr layout_family f = family_of(L);
    if constexpr (f.chroma_per_pixel) {
        for (int x = 0; x < 16; ++x) {
            out[2 * x] = static_cast<std::uint8_t>(s.cb(j, x));
            out[2 * x + 1] = static_cast<std::uint8_t>(s.cr(j, x));
        }
    } else if constexpr (f.chroma_lines == 8) {
        // The only computed value of the family: two chroma lines halved,
        // an exact half rounded up.
        for (int i = 0; i < 8; ++i) {
            out[2 * i] = static_cast<std::uint8_t>((s.cb(2 * j, 2 * i) + s.cb(2 * j + 1, 2 * i) + 1) >> 1);
            out[2 * i + 1] = static_cast<std::uint8_t>((s.cr(2 * j, 2 * i) + s.cr(2 * j + 1, 2 * i) + 1) >> 1);
        }
    } else if constexpr (f.sample_bytes == 2) {
        for (int i = 0; i < 8; ++i) {
            put16(out + 4 * i, s.cb(j, 2 * i) << 5);
            put16(out + 4 * i + 2, s.cr(j, 2 * i) << 5);
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            out[2 * i] = static_cast<std::uint8_t>(s.cb(j, 2 * i));
            out[2 * i + 1] = static_cast<std::uint8_t>(s.cr(j, 2 * i));
        }
    }
}

// Bytes of a line that hold the first px pixels of the macroblock.
template <pixel_layout L>
constexpr int first_bytes(int px)
{
    constexpr layout_family f = family_of(L);
    return f.packed ? 4 * ((px + 1) >> 1) : f.sample_bytes * px;
}
template <pixel_layout L>
constexpr int chroma_bytes(int px)
{
    constexpr layout_family f = family_of(L);
    return f.chroma_per_pixel ? 2 * px : 2 * f.sample_bytes * ((px + 1) >> 1);
}

template <int Full>
inline void store(std::uint8_t* dst, const std::uint8_t* line, int bytes, bool cut)
{
    if (!cut) std::memcpy(dst, line, Full);
    else if (bytes > 0) std::memcpy(dst, line, static_cast<std::size_t>(bytes));
}

// Stores px pixels (0 to 16) of the first `lines` lines (0 to 16) of the
// macroblock in every colour plane of L, and advances the colour pointers.
template <pixel_layout L, class S>
inline void store_colour(kernel_context& k, const S& s, int px, int lines)
{
    constexpr layout_family f = family_of(L);
    const bool cut = px != 16;
    alignas(16) std::uint8_t line[32];
    const int b0 = first_bytes<L>(px);
    for (int n = 0; n < lines; ++n) {
        first_line<L>(s, n, line);
        store<first_bytes<L>(16)>(k.plane0 + std::ptrdiff_t(n) * k.stride0, line, b0, cut);
    }
    k.plane0 += f.advance0;
    if constexpr (f.chroma_lines != 0) {
        const std::ptrdiff_t step = f.chroma_first_stride ? k.stride0 : k.stride1;
        const int chroma_count = f.chroma_lines == 8 ? (lines + 1) >> 1 : lines;
        const int b1 = chroma_bytes<L>(px);
        for (int j = 0; j < chroma_count; ++j) {
            chroma_line<L>(s, j, line);
            store<chroma_bytes<L>(16)>(k.plane1 + j * step, line, b1, cut);
        }
        k.plane1 += f.advance1;
    }
}

// ---------------------------------------------------------------------------
// Alpha sources. Each gives sample (n, x) on the plane's scale: a byte, or a
// 16-bit word for a 16-bit plane.
template <int Bytes>
struct constant_alpha {
    unsigned value;
    unsigned at(int, int) const { return value; }
};

// The run-coded alpha buffer (16 rows of 16 bytes) or the running alpha row;
// 16-bit planes take a byte a as a * 257.
template <int Bytes, bool OneRow>
struct byte_rows_alpha {
    const std::uint8_t* rows;
    unsigned at(int n, int x) const
    {
        const unsigned a = rows[(OneRow ? 0 : 16 * n) + x];
        return Bytes == 2 ? a * 257u : a;
    }
};

// The four DCT-coded alpha blocks (top-left, bottom-left, top-right,
// bottom-right), 8-bit element layout or 11-bit words shifted to 16 bits.
template <int Bytes>
struct dct_alpha {
    const std::uint8_t* buffer;
    unsigned at(int n, int x) const
    {
        const std::uint8_t* block = buffer + 128 * ((n >> 3) + ((x >> 3) << 1));
        const int r = n & 7, c = x & 7;
        if constexpr (Bytes == 1) return u8_sample(block, r, c);
        else return static_cast<unsigned>(block[16 * r + 2 * c] | block[16 * r + 2 * c + 1] << 8) << 5;
    }
};

// Stores px samples of `lines` lines of the alpha plane and advances it by
// a macroblock. A picture without an alpha plane is left alone.
template <int Bytes, class S>
inline void store_alpha(kernel_context& k, const S& s, int px, int lines)
{
    if (!k.alpha_plane) return;
    alignas(16) std::uint8_t line[32];
    for (int n = 0; n < lines; ++n) {
        for (int x = 0; x < 16; ++x) {
            if constexpr (Bytes == 1) line[x] = static_cast<std::uint8_t>(s.at(n, x));
            else put16(line + 2 * x, s.at(n, x));
        }
        store<16 * Bytes>(k.alpha_plane + std::ptrdiff_t(n) * k.alpha_stride, line, Bytes * px, px != 16);
    }
    k.alpha_plane += 16 * Bytes;
}

// ---------------------------------------------------------------------------
// The flat colour of a DC predictor p (signed 16 bits).
template <bool Dc11>
constexpr unsigned flat_u8(int p)
{
    const int v = Dc11 ? (p >> 3) : p;
    return static_cast<unsigned>(v < 0 ? 0 : v > 255 ? 255 : v);
}
// The same on the 11-bit scale of the 16-bit outputs (0 to 2047).
template <bool Dc11>
constexpr unsigned flat_u11(int p)
{
    const int v = Dc11 ? p : static_cast<std::int16_t>(static_cast<std::uint16_t>(p << 3));
    return static_cast<unsigned>(v < 0 ? 0 : v > 2047 ? 2047 : v);
}

inline int predictor(const kernel_context& k, int i) { return static_cast<std::int16_t>(k.dc_predictors[i]); }

}  // namespace vantrel::writer_family
