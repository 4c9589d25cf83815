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
#include <smmintrin.h>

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

inline void put16(std::uint8_t* p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The reconstructed colour blocks of one macroblock, read a line at a time.
template <writer_chroma C>
struct block_source {
    const kernel_context& k;

    // The 8-bit element layout keeps block line r in the 8 bytes at
    // 32 (r / 2) + 8 (r % 2); the 16-bit one in the 16 bytes at 16 r.
    static constexpr bool vector_lines = true;
    const std::uint8_t* block_bytes(int b) const { return reinterpret_cast<const std::uint8_t*>(k.blocks[b].data()); }
    __m128i half8(int b, int r) const
    {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block_bytes(b) + 32 * (r >> 1) + 8 * (r & 1)));
    }
    __m128i row16(int b, int r) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_bytes(b) + 16 * r)); }
    // Y(n, 0..15): bytes, or the 16 words of two vectors.
    __m128i y8(int n) const { return _mm_unpacklo_epi64(half8(n >> 3, n & 7), half8((n >> 3) + 2, n & 7)); }
    // The chroma of pixel pairs 0..7 of line n (the even pixels): 8 bytes in
    // the low half, or 8 words.
    __m128i pairs8(int base, int n) const
    {
        if constexpr (C == writer_chroma::c420) return half8(base, n >> 1);
        else if constexpr (C == writer_chroma::c422) return half8(base + (n >> 3), n & 7);
        else {
            const __m128i even = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
            const __m128i both = _mm_unpacklo_epi64(half8(base + (n >> 3), n & 7), half8(base + 4 + (n >> 3), n & 7));
            return _mm_shuffle_epi8(both, even);
        }
    }
    __m128i pairs16(int base, int n) const
    {
        if constexpr (C == writer_chroma::c420) return row16(base, n >> 1);
        else if constexpr (C == writer_chroma::c422) return row16(base + (n >> 3), n & 7);
        else {
            const __m128i even = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
            return _mm_unpacklo_epi64(_mm_shuffle_epi8(row16(base + (n >> 3), n & 7), even),
                                      _mm_shuffle_epi8(row16(base + 4 + (n >> 3), n & 7), even));
        }
    }
    // Cb,Cr of pairs 0..7 of line n, interleaved.
    __m128i cbcr8(int n) const { return _mm_unpacklo_epi8(pairs8(4, n), pairs8(6, n)); }
};

// One line of a plane, 16 or 32 bytes.
struct line32 {
    __m128i a, b;
};

// One colour everywhere: the flat macroblock.
struct flat_source {
    static constexpr bool vector_lines = false;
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

// Line n of the first plane and line j of the CbCr plane from the blocks,
// the same bytes as first_line and chroma_line.
template <pixel_layout L, writer_chroma C>
inline line32 first_vector(const block_source<C>& s, int n)
{
    constexpr layout_family f = family_of(L);
    if constexpr (f.packed) {
        const __m128i cbcr = s.cbcr8(n), y = s.y8(n);
        if constexpr (f.y_first) return {_mm_unpacklo_epi8(y, cbcr), _mm_unpackhi_epi8(y, cbcr)};
        else return {_mm_unpacklo_epi8(cbcr, y), _mm_unpackhi_epi8(cbcr, y)};
    } else if constexpr (f.sample_bytes == 2) {
        return {_mm_slli_epi16(s.row16(n >> 3, n & 7), 5), _mm_slli_epi16(s.row16((n >> 3) + 2, n & 7), 5)};
    } else {
        return {s.y8(n), _mm_setzero_si128()};
    }
}

template <pixel_layout L, writer_chroma C>
inline line32 chroma_vector(const block_source<C>& s, int j)
{
    constexpr layout_family f = family_of(L);
    if constexpr (f.chroma_per_pixel) {
        if constexpr (C == writer_chroma::c444) {
            const auto full = [&](int base) {
                return _mm_unpacklo_epi64(s.half8(base + (j >> 3), j & 7), s.half8(base + 4 + (j >> 3), j & 7));
            };
            const __m128i cb = full(4), cr = full(6);
            return {_mm_unpacklo_epi8(cb, cr), _mm_unpackhi_epi8(cb, cr)};
        } else {
            const __m128i cbcr = s.cbcr8(j);
            return {_mm_unpacklo_epi16(cbcr, cbcr), _mm_unpackhi_epi16(cbcr, cbcr)};
        }
    } else if constexpr (f.chroma_lines == 8) {
        return {_mm_avg_epu8(s.cbcr8(2 * j), s.cbcr8(2 * j + 1)), _mm_setzero_si128()};
    } else if constexpr (f.sample_bytes == 2) {
        const __m128i cb = s.pairs16(4, j), cr = s.pairs16(6, j);
        return {_mm_slli_epi16(_mm_unpacklo_epi16(cb, cr), 5), _mm_slli_epi16(_mm_unpackhi_epi16(cb, cr), 5)};
    } else {
        return {s.cbcr8(j), _mm_setzero_si128()};
    }
}

inline line32 load_line(const std::uint8_t* bytes)
{
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16))};
}

template <pixel_layout L, class S>
inline line32 first_of(const S& s, int n)
{
    if constexpr (S::vector_lines) return first_vector<L>(s, n);
    else {
        alignas(16) std::uint8_t line[32] = {};
        first_line<L>(s, n, line);
        return load_line(line);
    }
}

template <pixel_layout L, class S>
inline line32 chroma_of(const S& s, int j)
{
    if constexpr (S::vector_lines) return chroma_vector<L>(s, j);
    else {
        alignas(16) std::uint8_t line[32] = {};
        chroma_line<L>(s, j, line);
        return load_line(line);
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

// Stores a whole line (Full bytes) with unaligned 16-byte stores, or its
// first `bytes` bytes when the line is cut.
template <int Full>
inline void store(std::uint8_t* dst, const line32& v, int bytes, bool cut)
{
    if (!cut) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v.a);
        if constexpr (Full == 32) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), v.b);
    } else if (bytes > 0) {
        alignas(16) std::uint8_t line[32];
        _mm_store_si128(reinterpret_cast<__m128i*>(line), v.a);
        _mm_store_si128(reinterpret_cast<__m128i*>(line + 16), v.b);
        std::memcpy(dst, line, static_cast<std::size_t>(bytes));
    }
}

// Stores px pixels (0 to 16) of the first `lines` lines (0 to 16) of the
// macroblock in every colour plane of L, and advances the colour pointers.
template <pixel_layout L, class S>
inline void store_colour(kernel_context& k, const S& s, int px, int lines)
{
    constexpr layout_family f = family_of(L);
    const bool cut = px != 16;
    // A flat colour has the same lines everywhere: build them once.
    const line32 flat0 = S::vector_lines ? line32{} : first_of<L>(s, 0);
    const int b0 = first_bytes<L>(px);
    for (int n = 0; n < lines; ++n)
        store<first_bytes<L>(16)>(k.plane0 + std::ptrdiff_t(n) * k.stride0, S::vector_lines ? first_of<L>(s, n) : flat0,
                                  b0, cut);
    k.plane0 += f.advance0;
    if constexpr (f.chroma_lines != 0) {
        const line32 flat1 = S::vector_lines ? line32{} : chroma_of<L>(s, 0);
        const std::ptrdiff_t step = f.chroma_first_stride ? k.stride0 : k.stride1;
        const int chroma_count = f.chroma_lines == 8 ? (lines + 1) >> 1 : lines;
        const int b1 = chroma_bytes<L>(px);
        for (int j = 0; j < chroma_count; ++j)
            store<chroma_bytes<L>(16)>(k.plane1 + j * step, S::vector_lines ? chroma_of<L>(s, j) : flat1, b1, cut);
        k.plane1 += f.advance1;
    }
}

// ---------------------------------------------------------------------------
// Alpha sources. Each gives line n of the macroblock's alpha on the plane's
// scale: 16 bytes, or 16 words for a 16-bit plane.
template <int Bytes>
struct constant_alpha {
    line32 v;
    explicit constant_alpha(unsigned value)
    {
        const __m128i x = Bytes == 2 ? _mm_set1_epi16(static_cast<short>(value)) : _mm_set1_epi8(static_cast<char>(value));
        v = {x, x};
    }
    line32 line(int) const { return v; }
};

// The run-coded alpha buffer (16 rows of 16 bytes) or the running alpha row;
// 16-bit planes take a byte a as a * 257.
template <int Bytes, bool OneRow>
struct byte_rows_alpha {
    const std::uint8_t* rows;
    line32 line(int n) const
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + (OneRow ? 0 : 16 * n)));
        if constexpr (Bytes == 2) return {_mm_unpacklo_epi8(a, a), _mm_unpackhi_epi8(a, a)};
        else return {a, a};
    }
};

// The four DCT-coded alpha blocks (top-left, bottom-left, top-right,
// bottom-right), 8-bit element layout or 11-bit words shifted to 16 bits.
template <int Bytes>
struct dct_alpha {
    const std::uint8_t* buffer;
    line32 line(int n) const
    {
        const std::uint8_t* left = buffer + 128 * (n >> 3);
        const std::uint8_t* right = left + 256;
        const int r = n & 7;
        if constexpr (Bytes == 1) {
            const int at = 32 * (r >> 1) + 8 * (r & 1);
            const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(left + at)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(right + at)));
            return {v, v};
        } else {
            return {_mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 16 * r)), 5),
                    _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(right + 16 * r)), 5)};
        }
    }
};

// The four 11-bit alpha blocks of the RGB outputs on an 8-bit plane: each
// sample shifted right by 3 with its sign and clamped to 0..255.
struct dct_word_bytes_alpha {
    const std::uint8_t* buffer;
    line32 line(int n) const
    {
        const std::uint8_t* left = buffer + 128 * (n >> 3) + 16 * (n & 7);
        const __m128i l = _mm_srai_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left)), 3);
        const __m128i r = _mm_srai_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 256)), 3);
        const __m128i v = _mm_packus_epi16(l, r);
        return {v, v};
    }
};

// Stores px samples of `lines` lines of the alpha plane and advances it by
// a macroblock. A picture without an alpha plane is left alone.
template <int Bytes, class S>
inline void store_alpha(kernel_context& k, const S& s, int px, int lines)
{
    if (!k.alpha_plane) return;
    for (int n = 0; n < lines; ++n)
        store<16 * Bytes>(k.alpha_plane + std::ptrdiff_t(n) * k.alpha_stride, s.line(n), Bytes * px, px != 16);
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
