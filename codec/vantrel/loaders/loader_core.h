/*
 * Converts one macroblock of a source picture to 16-bit samples in a block area. Source format,
 * coded chroma, alpha form, RGB matrix and whole or part size are template arguments, so a
 * combination of them becomes a function of its own. Small predicates on the format steer
 * load_core: they decide which planes it addresses and how the row readers hand chroma to the row
 * writers. Control runs from an entry function into load_core, which reads two rows, merges or
 * copies their chroma as the coded form needs, and stores them. pick gathers the entries of one
 * format and matrix in a table of mb_loader_set, whose function pointers callers use. No state is
 * kept between loads.
 */
#pragma once
// The body of the macroblock loader family, shared by the translation units
// that instantiate it for groups of formats. A load walks the macroblock in
// passes of two picture rows; each pass reads its rows into vectors of Y,
// alpha and chroma bytes (columns right of the picture set to the fill value,
// never read), then writes them in the coded chroma and alpha form. Rows below
// the picture are made by copying the last written rows inside the block area.
#include <smmintrin.h>

#include <cstring>
#include <utility>

#include "codec/vantrel/loaders/block_layout.h"
#include "codec/vantrel/loaders/macroblock_loaders.h"

namespace vantrel::loader_core {

// In these formats one Cb,Cr pair serves two neighbouring columns. Through pair_chroma the answer
// decides whether byte j of a chroma vector belongs to pair j or to pixel j, so a format on the
// wrong side of this switch would have its chroma stored at the wrong columns.
constexpr bool half_width_chroma(loader_format f) {
    switch (f) {
    case loader_format::nv12: case loader_format::nv16: case loader_format::ya20: case loader_format::ya22:
    case loader_format::yuy2: case loader_format::uyvy: case loader_format::uyva:
    case loader_format::p216: case loader_format::p216a: return true;
    default: return false;
    }
}
// For these two formats the readers keep the high byte of each 16-bit word and drop the low one.
constexpr bool is_wide(loader_format f) { return f == loader_format::p216 || f == loader_format::p216a; }
constexpr bool is_rgb(loader_format f) {
    return f == loader_format::rgb24 || f == loader_format::bgr24 || f == loader_format::rgb32 ||
           f == loader_format::bgr32;
}
// Whether a row's chroma vectors hold one byte per pair (the half-width
// sources, and RGB converted at its even pixels only for 4:2:0 and 4:2:2)
// rather than one byte per pixel.
constexpr bool pair_chroma(loader_format f, coded_chroma c) {
    // This must agree with what the readers produce: read_rgb_row packs 8 chroma bytes, and
    // read_part_row passes x >> 1 as the chroma position, in just the RGB cases for which this is
    // true. With 4:4:4 both give chroma for each of the 16 pixels instead.
    return half_width_chroma(f) || (is_rgb(f) && c != coded_chroma::c444);
}
// For a format that is not listed here write_alpha_row stores opaque_alpha and ignores the alpha
// vector, which then holds zeros or the fill value.
constexpr bool has_picture_alpha(loader_format f) {
    switch (f) {
    case loader_format::ya20: case loader_format::ya22: case loader_format::ya44: case loader_format::ayuv:
    case loader_format::uyva: case loader_format::rgb32: case loader_format::bgr32:
    case loader_format::p216a: return true;
    default: return false;
    }
}
// Formats whose loaders repeat the last alpha row down to row 15.
constexpr bool repeats_alpha(loader_format f) {
    return f == loader_format::ayuv || f == loader_format::uyva || f == loader_format::p216a;
}
// Formats whose chroma plane has one row per picture row.
constexpr bool full_height_chroma_plane(loader_format f) {
    // load_core forms the chroma row pointers c0 and c1 for these formats alone. The others get
    // null there, so their branches in the row readers must not touch c2.
    return f == loader_format::nv16 || f == loader_format::ya22 || f == loader_format::nv24 ||
           f == loader_format::ya44 || is_wide(f);
}

// One picture row of a macroblock as bytes: Y and alpha per pixel; chroma per
// pixel (full-width sources) or per pair (half-width sources).
struct alignas(16) byte_row {
    // Four arrays of 16 bytes in a 16-aligned struct each start on a multiple of 16, which the
    // aligned loads of to_vectors need. Changing a size or adding a smaller field between them
    // would break that.
    std::uint8_t y[16];
    std::uint8_t a[16];
    std::uint8_t cb[16];
    std::uint8_t cr[16];
};

// The same row in vectors; for half-width sources the 8 chroma pairs sit in
// the low 8 bytes of cb and cr.
struct vec_row {
    __m128i y, a, cb, cr;
};

// Weights in 1/256 of the R, G and B bytes for Y, Cb and Cr.
struct rgb_weights {
    // Indexed in R, G, B order whatever the byte order of the source; pixel_weights and
    // read_rgb_pixel do the swap for BGR.
    int y[3], cb[3], cr[3];
};
// In both sets the Y weights sum to 220, so white (255, 255, 255) gives 16 + ((56100 + 128) >> 8)
// = 16 + 219 = 235, and black gives 16. The largest chroma weight is 112: pure blue gives Cb = 128
// + ((28560 + 128) >> 8) = 240.
constexpr rgb_weights weights_601{{66, 129, 25}, {-38, -75, 112}, {112, -94, -18}};
constexpr rgb_weights weights_709{{47, 157, 16}, {-26, -87, 112}, {112, -102, -10}};

// The cast alone would wrap, turning -1 into 255. It mirrors the unsigned saturation with which
// the vector path packs its words.
inline std::uint8_t clamp_byte(int v) { return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Scalar twin of convert8, used for rows that are cut by the picture's right or bottom edge. Both
// must use the same weights, rounding and shift, or a pixel would change value depending on
// whether its macroblock is whole. A negative chroma_at skips the chroma of this pixel.
template <loader_format F, rgb_matrix M>
inline void read_rgb_pixel(const std::uint8_t* px, byte_row& row, int x, int chroma_at) {
    constexpr rgb_weights w = M == rgb_matrix::bt709 ? weights_709 : weights_601;
    constexpr bool bgr = F == loader_format::bgr24 || F == loader_format::bgr32;
    const int r = bgr ? px[2] : px[0];
    const int g = px[1];
    const int b = bgr ? px[0] : px[2];
    row.y[x] = clamp_byte(16 + ((w.y[0] * r + w.y[1] * g + w.y[2] * b + 128) >> 8));
    if (chroma_at >= 0) {
        row.cb[chroma_at] = clamp_byte(128 + ((w.cb[0] * r + w.cb[1] * g + w.cb[2] * b + 128) >> 8));
        row.cr[chroma_at] = clamp_byte(128 + ((w.cr[0] * r + w.cr[1] * g + w.cr[2] * b + 128) >> 8));
    }
    if constexpr (F == loader_format::rgb32 || F == loader_format::bgr32) row.a[x] = px[3];
}

inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i low_bytes() { return _mm_set1_epi16(0x00FF); }
// The mask comes first because packus saturates signed words: an unmasked word 0x1280 would pack
// to 255 instead of its low byte 0x80. Bytes of a fill the low 8 results, those of b the high 8.
inline __m128i even_bytes(__m128i a, __m128i b) {
    return _mm_packus_epi16(_mm_and_si128(a, low_bytes()), _mm_and_si128(b, low_bytes()));
}
// The logical shift leaves words of 0 to 255, so the pack cannot saturate; an arithmetic shift
// would make a high byte of 0x80 or more negative and pack it to 0.
inline __m128i odd_bytes(__m128i a, __m128i b) {
    return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}
inline vec_row to_vectors(const byte_row& r) {
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(r.y)), _mm_load_si128(reinterpret_cast<const __m128i*>(r.a)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(r.cb)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(r.cr))};
}

// Weights of one output component for the four bytes of a pixel in memory
// order, twice (two pixels per vector of 16-bit values).
template <loader_format F>
inline __m128i pixel_weights(const int (&w)[3]) {
    // Byte 0 of a BGR pixel is blue, so it must meet the third weight. The fourth weight is 0,
    // which drops the alpha byte, or the zero put there when 3-byte pixels are spread.
    constexpr bool bgr = F == loader_format::bgr24 || F == loader_format::bgr32;
    const short b0 = short(bgr ? w[2] : w[0]), b1 = short(w[1]), b2 = short(bgr ? w[0] : w[2]);
    return _mm_setr_epi16(b0, b1, b2, 0, b0, b1, b2, 0);
}

// One component of the 8 pixels of two vectors of four 4-byte pixels as 16-bit
// words: offset + ((weighted sum + 128) >> 8).
inline __m128i convert8(__m128i a, __m128i b, __m128i w, int offset) {
    // Works in 32 bits because a product such as 157 * 255 = 40035 no longer fits a signed 16-bit
    // word.
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(128);
    auto sums = [&](__m128i px) {
        // The multiply-add leaves two partial sums per pixel, bytes 0 and 1 in one and bytes 2 and
        // 3 in the other. The horizontal add below joins them and keeps the four pixels in order.
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), w);
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), w);
        return _mm_srai_epi32(_mm_add_epi32(_mm_hadd_epi32(lo, hi), round), 8);
    };
    // The words are not yet clamped to a byte; callers do that when they pack them with unsigned
    // saturation.
    return _mm_add_epi16(_mm_packs_epi32(sums(a), sums(b)), _mm_set1_epi16(short(offset)));
}

// The same for 16 pixels as bytes, clamped to 0..255.
inline __m128i convert16(const __m128i (&px)[4], __m128i w, int offset) {
    return _mm_packus_epi16(convert8(px[0], px[1], w, offset), convert8(px[2], px[3], w, offset));
}

// A row of 16 RGB pixels converted to Y'CbCr; alpha is the fourth byte of the
// 32-bit formats. Chroma of odd pixels is not used by 4:2:0 or 4:2:2.
template <loader_format F, coded_chroma C, rgb_matrix M>
inline vec_row read_rgb_row(const std::uint8_t* p1) {
    constexpr rgb_weights w = M == rgb_matrix::bt709 ? weights_709 : weights_601;
    __m128i px[4];
    if constexpr (F == loader_format::rgb32 || F == loader_format::bgr32) {
        for (int i = 0; i < 4; ++i) px[i] = load16(p1 + 16 * i);
    } else {
        // 3-byte pixels to 4-byte ones; the last load stays inside the row.
        const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        // Sixteen 3-byte pixels take 48 bytes. Pixel 12 starts at byte 36, and a 16-byte load
        // there would run to byte 52, so the last load starts at 32 and this mask skips its first
        // 4 bytes. An index of -1 writes a zero byte.
        const __m128i spread_tail = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        px[0] = _mm_shuffle_epi8(load16(p1), spread);
        px[1] = _mm_shuffle_epi8(load16(p1 + 12), spread);
        px[2] = _mm_shuffle_epi8(load16(p1 + 24), spread);
        px[3] = _mm_shuffle_epi8(load16(p1 + 32), spread_tail);
    }
    vec_row v;
    v.y = convert16(px, pixel_weights<F>(w.y), 16);
    if constexpr (C == coded_chroma::c444) {
        v.cb = convert16(px, pixel_weights<F>(w.cb), 128);
        v.cr = convert16(px, pixel_weights<F>(w.cr), 128);
    } else {
        // Pixels 0, 2, ..., 14 only, one chroma byte per pair.
        const __m128i e0 = _mm_unpacklo_epi64(_mm_shuffle_epi32(px[0], 0x88), _mm_shuffle_epi32(px[1], 0x88));
        // Shuffle 0x88 brings 32-bit pixels 0 and 2 of a vector to its low half, so e0 holds
        // pixels 0, 2, 4, 6 and e1 holds 8, 10, 12, 14.
        const __m128i e1 = _mm_unpacklo_epi64(_mm_shuffle_epi32(px[2], 0x88), _mm_shuffle_epi32(px[3], 0x88));
        const __m128i cb = convert8(e0, e1, pixel_weights<F>(w.cb), 128);
        const __m128i cr = convert8(e0, e1, pixel_weights<F>(w.cr), 128);
        // Packing the vector with itself puts the 8 pair values in the low 8 bytes, where the pair
        // layout expects them; the high half is a mere repeat.
        v.cb = _mm_packus_epi16(cb, cb);
        v.cr = _mm_packus_epi16(cr, cr);
    }
    if constexpr (F == loader_format::rgb32 || F == loader_format::bgr32) {
        // Takes byte 3 of each of four pixels to the low 4 bytes; the unpacks below then join four
        // such groups in pixel order.
        const __m128i alpha = _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i a01 = _mm_unpacklo_epi32(_mm_shuffle_epi8(px[0], alpha), _mm_shuffle_epi8(px[1], alpha));
        const __m128i a23 = _mm_unpacklo_epi32(_mm_shuffle_epi8(px[2], alpha), _mm_shuffle_epi8(px[3], alpha));
        v.a = _mm_unpacklo_epi64(a01, a23);
    } else {
        v.a = _mm_setzero_si128();
    }
    return v;
}

// Reads picture row r of the first plane (and, for the formats whose chroma
// rows follow the picture rows, of the chroma plane): a whole row of 16
// pixels, with vector loads.
template <loader_format F, coded_chroma C, rgb_matrix M>
inline vec_row read_full_row(const std::uint8_t* p1, const std::uint8_t* c2, const std::uint8_t* ap) {
    vec_row v;
    v.a = _mm_setzero_si128();
    // For nv12 and ya20 this fill is a placeholder: load_core overwrites it with
    // read_half_height_chroma, since one chroma row serves two picture rows.
    v.cb = v.cr = _mm_set1_epi8(char(edge_fill_value));
    if constexpr (F == loader_format::nv12 || F == loader_format::nv16 || F == loader_format::nv24) {
        v.y = load16(p1);
    } else if constexpr (F == loader_format::ya20 || F == loader_format::ya22 || F == loader_format::ya44) {
        const __m128i a0 = load16(p1), a1 = load16(p1 + 16);
        v.y = even_bytes(a0, a1);
        v.a = odd_bytes(a0, a1);
    } else if constexpr (F == loader_format::ayuv) {
        // Each 4-pixel unit to A0-3 Y0-3 Cb0-3 Cr0-3, then a 4 x 4 transpose.
        const __m128i split = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        const __m128i u0 = _mm_shuffle_epi8(load16(p1), split), u1 = _mm_shuffle_epi8(load16(p1 + 16), split);
        const __m128i u2 = _mm_shuffle_epi8(load16(p1 + 32), split), u3 = _mm_shuffle_epi8(load16(p1 + 48), split);
        // t0 and t2 hold alpha in their low half and Y in their high half, for pixels 0 to 7 and 8
        // to 15. t1 and t3 hold Cb and Cr the same way, so the 64-bit unpacks below give four
        // whole rows.
        const __m128i t0 = _mm_unpacklo_epi32(u0, u1), t1 = _mm_unpackhi_epi32(u0, u1);
        const __m128i t2 = _mm_unpacklo_epi32(u2, u3), t3 = _mm_unpackhi_epi32(u2, u3);
        v.a = _mm_unpacklo_epi64(t0, t2);
        v.y = _mm_unpackhi_epi64(t0, t2);
        v.cb = _mm_unpacklo_epi64(t1, t3);
        v.cr = _mm_unpackhi_epi64(t1, t3);
    } else if constexpr (F == loader_format::yuy2 || F == loader_format::uyvy || F == loader_format::uyva) {
        const __m128i a0 = load16(p1), a1 = load16(p1 + 16);
        const bool y_first = F == loader_format::yuy2;
        v.y = y_first ? even_bytes(a0, a1) : odd_bytes(a0, a1);
        // c holds Cb0 Cr0 Cb1 Cr1 and so on for 8 pairs. Splitting it against itself leaves the
        // pairs in the low 8 bytes of cb and cr and repeats them above.
        const __m128i c = y_first ? odd_bytes(a0, a1) : even_bytes(a0, a1);
        v.cb = even_bytes(c, c);
        v.cr = odd_bytes(c, c);
        if constexpr (F == loader_format::uyva) v.a = load16(ap);
    } else if constexpr (is_rgb(F)) {
        v = read_rgb_row<F, C, M>(p1);
    } else if constexpr (is_wide(F)) {
        // High bytes of 16 Y words, of 8 Cb,Cr word pairs and of 16 alpha words.
        v.y = odd_bytes(load16(p1), load16(p1 + 16));
        // Words are little-endian, so the odd byte is the high one: 0x80FF becomes 0x80, cut and
        // not rounded. read_part_row takes the same byte at index 2 * x + 1.
        const __m128i c = odd_bytes(load16(c2), load16(c2 + 16));
        v.cb = even_bytes(c, c);
        v.cr = odd_bytes(c, c);
        if constexpr (F == loader_format::p216a) v.a = odd_bytes(load16(ap), load16(ap + 16));
    }
    if constexpr (F == loader_format::nv16 || F == loader_format::ya22) {
        const __m128i c = load16(c2);
        v.cb = even_bytes(c, c);
        v.cr = odd_bytes(c, c);
    } else if constexpr (F == loader_format::nv24 || F == loader_format::ya44) {
        const __m128i c0 = load16(c2), c1 = load16(c2 + 16);
        v.cb = even_bytes(c0, c1);
        v.cr = odd_bytes(c0, c1);
    }
    return v;
}

// The same for a row of which only cols pixels lie inside the picture: the
// bytes inside are read one by one, the others hold the fill value.
template <loader_format F, coded_chroma C, rgb_matrix M>
inline vec_row read_part_row(const std::uint8_t* p1, const std::uint8_t* c2, const std::uint8_t* ap, int cols) {
    byte_row row;
    // Fills all four arrays at once, so the loops below need only write the columns inside the
    // picture and none of the rest is left undefined.
    std::memset(&row, edge_fill_value, sizeof row);
    // Rounds up so that the last column of an odd width still gets chroma: 5 columns give 3 pairs.
    // For yuy2 the third pair is read at bytes 9 and 11, although pixel 4 ends at byte 9, so
    // packed 4:2:2 rows must hold their last pair in full.
    const int pairs = (cols + 1) >> 1;
    if constexpr (F == loader_format::nv12 || F == loader_format::nv16 || F == loader_format::nv24) {
        for (int x = 0; x < cols; ++x) row.y[x] = p1[x];
    } else if constexpr (F == loader_format::ya20 || F == loader_format::ya22 || F == loader_format::ya44) {
        for (int x = 0; x < cols; ++x) {
            row.y[x] = p1[2 * x];
            row.a[x] = p1[2 * x + 1];
        }
    } else if constexpr (F == loader_format::ayuv) {
        for (int x = 0; x < cols; ++x) {
            row.a[x] = p1[4 * x];
            row.y[x] = p1[4 * x + 1];
            row.cb[x] = p1[4 * x + 2];
            row.cr[x] = p1[4 * x + 3];
        }
    } else if constexpr (F == loader_format::yuy2) {
        for (int x = 0; x < cols; ++x) row.y[x] = p1[2 * x];
        for (int j = 0; j < pairs; ++j) {
            row.cb[j] = p1[4 * j + 1];
            row.cr[j] = p1[4 * j + 3];
        }
    } else if constexpr (F == loader_format::uyvy || F == loader_format::uyva) {
        for (int x = 0; x < cols; ++x) row.y[x] = p1[2 * x + 1];
        for (int j = 0; j < pairs; ++j) {
            row.cb[j] = p1[4 * j];
            row.cr[j] = p1[4 * j + 2];
        }
        if constexpr (F == loader_format::uyva) {
            for (int x = 0; x < cols; ++x) row.a[x] = ap[x];
        }
    } else if constexpr (is_wide(F)) {
        for (int x = 0; x < cols; ++x) row.y[x] = p1[2 * x + 1];
        for (int j = 0; j < pairs; ++j) {
            // With 5 columns pair 2 takes Cb from byte 9, the last of the 10 bytes that five words
            // span. Its Cr would sit at byte 11, beyond them, so the test 2 * 2 + 1 < 5 fails and
            // Cr gets the fill value.
            row.cb[j] = c2[4 * j + 1];
            // An odd width's last pair has no Cr word in the picture.
            row.cr[j] = 2 * j + 1 < cols ? c2[4 * j + 3] : edge_fill_value;
        }
        if constexpr (F == loader_format::p216a) {
            for (int x = 0; x < cols; ++x) row.a[x] = ap[2 * x + 1];
        }
    } else if constexpr (is_rgb(F)) {
        constexpr int bpp = (F == loader_format::rgb24 || F == loader_format::bgr24) ? 3 : 4;
        // For 4:2:0 and 4:2:2 an even pixel x supplies the chroma of pair x / 2 and an odd one
        // passes -1, matching the even pixels that read_rgb_row picks. With 5 columns, pixels 0, 2
        // and 4 fill pairs 0, 1 and 2.
        for (int x = 0; x < cols; ++x)
            read_rgb_pixel<F, M>(p1 + bpp * x, row, x,
                                 C == coded_chroma::c444 ? x : ((x & 1) == 0 ? x >> 1 : -1));
    }
    if constexpr (F == loader_format::nv16 || F == loader_format::ya22) {
        for (int j = 0; j < pairs; ++j) {
            row.cb[j] = c2[2 * j];
            row.cr[j] = c2[2 * j + 1];
        }
    } else if constexpr (F == loader_format::nv24 || F == loader_format::ya44) {
        for (int x = 0; x < cols; ++x) {
            row.cb[x] = c2[2 * x];
            row.cr[x] = c2[2 * x + 1];
        }
    }
    return to_vectors(row);
}

// Chroma row k of a half-height chroma plane (nv12, ya20) into cb and cr.
template <bool Full>
inline void read_half_height_chroma(vec_row& v, const std::uint8_t* c2, int cols) {
    // The whole-row branch loads 16 bytes, which are 8 pairs. The other branch reads exactly 2 *
    // pairs bytes, 6 for 5 columns, so the chroma row must hold both bytes of an odd width's last
    // pair.
    if constexpr (Full) {
        const __m128i c = load16(c2);
        v.cb = even_bytes(c, c);
        v.cr = odd_bytes(c, c);
    } else {
        alignas(16) std::uint8_t cb[16], cr[16];
        std::memset(cb, edge_fill_value, 16);
        std::memset(cr, edge_fill_value, 16);
        const int pairs = (cols + 1) >> 1;
        for (int j = 0; j < pairs; ++j) {
            cb[j] = c2[2 * j];
            cr[j] = c2[2 * j + 1];
        }
        v.cb = _mm_load_si128(reinterpret_cast<const __m128i*>(cb));
        v.cr = _mm_load_si128(reinterpret_cast<const __m128i*>(cr));
    }
}

// Eight samples from the low (put_low) or high (put_high) 8 bytes.
inline void put_low(std::int16_t* dst, __m128i v) {
    // Zero extension keeps samples at 0 to 255; no level offset is taken off here. The store is
    // unaligned, so dst needs no 16-byte alignment.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_cvtepu8_epi16(v));
}
inline void put_high(std::int16_t* dst, __m128i v) { put_low(dst, _mm_srli_si128(v, 8)); }
inline void put_words(std::int16_t* dst, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v); }

// Rows of a block are 8 samples apart. Callers pass rows up to 15 for halves of a macroblock that
// are 8 columns wide and 16 rows high, so first must name the upper block and the lower one must
// follow it directly in memory.
inline std::int16_t* at_block(std::int16_t* blocks, int first, int row) {
    return blocks + first * block_samples + 8 * row;
}

// Writes coded chroma row y of a 4:2:2 or 4:4:4 macroblock from one picture row.
template <loader_format F, coded_chroma C, bool Full>
inline void write_chroma_row(std::int16_t* blocks, int y, const vec_row& r, int cols) {
    if constexpr (pair_chroma(F, C)) {
        if constexpr (C == coded_chroma::c422) {
            put_low(at_block(blocks, cb_left_block, y), r.cb);
            put_low(at_block(blocks, cr_left_block, y), r.cr);
        } else {
            // Interleaving a vector with itself doubles each pair over its two columns: pair 2
            // lands at columns 4 and 5.
            __m128i cb = _mm_unpacklo_epi8(r.cb, r.cb), cr = _mm_unpacklo_epi8(r.cr, r.cr);
            if constexpr (!Full) {
                // A doubled pair whose right column lies past the picture.
                const __m128i column = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                // With 5 columns, pair 2 was doubled into columns 4 and 5, but column 5 is
                // outside. The compare keeps columns 0 to 4 and the blends put the fill value in
                // the rest, as full-width sources already have it. The signed compare is sound
                // because cols is at most 16.
                const __m128i inside = _mm_cmpgt_epi8(_mm_set1_epi8(char(cols)), column);
                const __m128i fill = _mm_set1_epi8(char(edge_fill_value));
                cb = _mm_blendv_epi8(fill, cb, inside);
                cr = _mm_blendv_epi8(fill, cr, inside);
            }
            put_low(at_block(blocks, cb_left_block, y), cb);
            put_high(at_block(blocks, cb_right_block, y), cb);
            put_low(at_block(blocks, cr_left_block, y), cr);
            put_high(at_block(blocks, cr_right_block, y), cr);
        }
    } else {
        if constexpr (C == coded_chroma::c422) {
            // Keeping the low byte of each word takes the chroma of pixels 0, 2, ..., 14 and
            // widens it in the same step. Chroma of odd pixels is dropped, not averaged in.
            put_words(at_block(blocks, cb_left_block, y), _mm_and_si128(r.cb, low_bytes()));
            put_words(at_block(blocks, cr_left_block, y), _mm_and_si128(r.cr, low_bytes()));
        } else {
            put_low(at_block(blocks, cb_left_block, y), r.cb);
            put_high(at_block(blocks, cb_right_block, y), r.cb);
            put_low(at_block(blocks, cr_left_block, y), r.cr);
            put_high(at_block(blocks, cr_right_block, y), r.cr);
        }
    }
}

// Alpha goes out either as 16 packed bytes per row in the area that alpha_rows returns, or as
// 16-bit samples in a left and a right half like luma. It is not called for alpha_form::none.
template <loader_format F, alpha_form A>
inline void write_alpha_row(std::int16_t* blocks, int y, const vec_row& r) {
    if constexpr (A == alpha_form::rows) {
        const __m128i a = has_picture_alpha(F) ? r.a : _mm_set1_epi8(char(opaque_alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha_rows(blocks) + alpha_row_bytes * y), a);
    } else if constexpr (has_picture_alpha(F)) {
        put_low(at_block(blocks, alpha_left_block, y), r.a);
        put_high(at_block(blocks, alpha_right_block, y), r.a);
    } else {
        const __m128i opaque = _mm_set1_epi16(opaque_alpha);
        put_words(at_block(blocks, alpha_left_block, y), opaque);
        put_words(at_block(blocks, alpha_right_block, y), opaque);
    }
}

// Common body of all entries. rows must be 1 to 16 and cols 1 to 16: with 0 rows nothing would be
// read, and the copying at the end would start from row -1. When Full is set, both arguments are
// overridden and the macroblock must lie wholly inside the picture, because the vector loads take
// whole rows.
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M, bool Full>
[[gnu::always_inline]] inline void load_core(std::int16_t* blocks, const std::uint8_t* plane1,
                                             const std::uint8_t* plane2, const std::uint8_t* alpha,
                                             std::int32_t stride, std::int32_t alpha_stride, int rows, int cols) {
    if constexpr (Full) {
        rows = 16;
        cols = 16;
    }
    // Widened so that a row number times the stride is computed in 64 bits and cannot overflow.
    const std::int64_t s = stride;
    const std::int64_t cp = chroma_pitch(F, stride);
    const int passes = (rows + 1) >> 1;
    for (int k = 0; k < passes; ++k) {
        const int y0 = 2 * k;
        // An odd row count leaves the last pass with one row. With rows = 5, pass 2 has y0 = 4 and
        // y1 = 4, so no pointer for row 5 is formed, in the chroma and alpha planes either.
        const int y1 = 2 * k + 1 < rows ? 2 * k + 1 : y0;
        const std::uint8_t* c0 = nullptr;
        const std::uint8_t* c1 = nullptr;
        if constexpr (full_height_chroma_plane(F)) {
            c0 = plane2 + y0 * cp;
            c1 = plane2 + y1 * cp;
        }
        constexpr bool alpha_plane = alpha_bytes_per_column(F) != 0;
        // Formats without an alpha plane of their own leave the alpha argument untouched here, so
        // it may be null for them.
        const std::uint8_t* a0 = alpha_plane ? alpha + y0 * std::int64_t(alpha_stride) : nullptr;
        const std::uint8_t* a1 = alpha_plane ? alpha + y1 * std::int64_t(alpha_stride) : nullptr;
        vec_row r0, r1;
        if constexpr (Full) {
            r0 = read_full_row<F, C, M>(plane1 + y0 * s, c0, a0);
            r1 = read_full_row<F, C, M>(plane1 + y1 * s, c1, a1);
        } else {
            r0 = read_part_row<F, C, M>(plane1 + y0 * s, c0, a0, cols);
            // A lone last row is copied instead of read again, so rows 4 and 5 of a 5-row
            // macroblock come out equal.
            r1 = y1 != y0 ? read_part_row<F, C, M>(plane1 + y1 * s, c1, a1, cols) : r0;
        }
        if constexpr (chroma_half_height(F)) {
            // Pass k uses chroma row k for both of its picture rows. Handing the same vectors to
            // r1 repeats the row vertically when the coded form is 4:2:2 or 4:4:4. It must come
            // after the row readers, which set cb and cr to the fill value for these formats.
            read_half_height_chroma<Full>(r0, plane2 + k * cp, cols);
            r1.cb = r0.cb;
            r1.cr = r0.cr;
        }
        put_low(at_block(blocks, luma_left_block, y0), r0.y);
        put_high(at_block(blocks, luma_right_block, y0), r0.y);
        put_low(at_block(blocks, luma_left_block, y0 + 1), r1.y);
        put_high(at_block(blocks, luma_right_block, y0 + 1), r1.y);
        if constexpr (C == coded_chroma::c420) {
            __m128i cb, cr;
            // A half-height chroma row as it is; AYUV takes row 2k alone.
            if constexpr (chroma_half_height(F) || F == loader_format::ayuv) {
                cb = r0.cb;
                cr = r0.cr;
            } else {
                // Averages the two rows with rounding up: 100 and 101 give 101. For a lone last
                // row r1 equals r0, so the average leaves it unchanged.
                cb = _mm_avg_epu8(r0.cb, r1.cb);
                cr = _mm_avg_epu8(r0.cr, r1.cr);
            }
            if constexpr (pair_chroma(F, C)) {
                put_low(at_block(blocks, cb_left_block, k), cb);
                put_low(at_block(blocks, cr_left_block, k), cr);
            } else {
                // Per-pixel chroma is thinned to the even columns, as write_chroma_row does for
                // 4:2:2.
                put_words(at_block(blocks, cb_left_block, k), _mm_and_si128(cb, low_bytes()));
                put_words(at_block(blocks, cr_left_block, k), _mm_and_si128(cr, low_bytes()));
            }
        } else {
            // Both rows are stored even when the second is only a copy of the first, which is why
            // the copying at the end can start from an odd row.
            write_chroma_row<F, C, Full>(blocks, y0, r0, cols);
            write_chroma_row<F, C, Full>(blocks, y0 + 1, r1, cols);
        }
        if constexpr (A != alpha_form::none) {
            write_alpha_row<F, A>(blocks, y0, r0);
            write_alpha_row<F, A>(blocks, y0 + 1, r1);
        }
    }
    if constexpr (Full) return;
    // Rows below the picture repeat the last row written.
    const int last = 2 * passes - 1;
    // With rows = 5 there were 3 passes, last is 5, and rows 6 to 15 take a copy of row 5, itself
    // a copy of picture row 4. With 15 or 16 rows last is 15 and nothing is left to do.
    if (last < 15) {
        auto repeat_half = [&](int first_block, int from) {
            std::int16_t* half = blocks + first_block * block_samples;
            // 16 bytes are one row of eight samples. The source row is never overwritten, as y
            // starts one below it.
            for (int y = from + 1; y < 16; ++y) std::memcpy(half + 8 * y, half + 8 * from, 16);
        };
        repeat_half(luma_left_block, last);
        repeat_half(luma_right_block, last);
        if constexpr (C == coded_chroma::c420) {
            std::int16_t* cb = blocks + cb_left_block * block_samples;
            std::int16_t* cr = blocks + cr_left_block * block_samples;
            // Coded 4:2:0 chroma has one row per pass, 8 in all, so it is counted in passes: 5
            // picture rows wrote chroma rows 0 to 2, and rows 3 to 7 copy row 2.
            for (int k = passes; k < 8; ++k) {
                std::memcpy(cb + 8 * k, cb + 8 * (passes - 1), 16);
                std::memcpy(cr + 8 * k, cr + 8 * (passes - 1), 16);
            }
        } else {
            repeat_half(cb_left_block, last);
            repeat_half(cr_left_block, last);
            if constexpr (C == coded_chroma::c444) {
                repeat_half(cb_right_block, last);
                repeat_half(cr_right_block, last);
            }
        }
        // For formats outside repeats_alpha, the alpha rows after last keep whatever the block
        // area held before the load, so a reader must not count on them in a short macroblock.
        if constexpr (A != alpha_form::none && repeats_alpha(F)) {
            if constexpr (A == alpha_form::rows) {
                std::uint8_t* ar = alpha_rows(blocks);
                for (int y = last + 1; y < 16; ++y) std::memcpy(ar + 16 * y, ar + 16 * last, 16);
            } else {
                repeat_half(alpha_left_block, last);
                repeat_half(alpha_right_block, last);
            }
        }
    }
}

// Takes any size within 16 x 16, and always through the byte-by-byte readers, even when given 16
// columns.
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
void region_entry(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* a,
                  std::int32_t s, std::int32_t as, std::int32_t rows, std::int32_t cols) {
    load_core<F, C, A, M, false>(b, p1, p2, a, s, as, rows, cols);
}
// The unnamed last parameter is the row count, which is ignored. It is there so that the signature
// matches the entries that do need it.
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
void full_entry(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* a,
                std::int32_t s, std::int32_t as, std::int32_t) {
    load_core<F, C, A, M, true>(b, p1, p2, a, s, as, 16, 16);
}
// For macroblocks with all 16 columns but possibly fewer rows, as at the bottom of a picture.
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
void rows_entry(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* a,
                std::int32_t s, std::int32_t as, std::int32_t rows) {
    region_entry<F, C, A, M>(b, p1, p2, a, s, as, rows, 16);
}
// The column count is part of the function, so load_edge_column picks the entry by indexing edge
// with width mod 16 and passes only the rows.
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M, int W>
void edge_entry(std::int16_t* b, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t* a,
                std::int32_t s, std::int32_t as, std::int32_t rows) {
    region_entry<F, C, A, M>(b, p1, p2, a, s, as, rows, W);
}

// W runs over 0 to 15 and fills edge[W] with the entry for W columns. Entry 0 is null, since a
// width that is a multiple of 16 has no edge column; callers must test for that before they index,
// as walk_edge_column does.
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M, int... W>
constexpr mb_loader_set make_set(std::integer_sequence<int, W...>) {
    mb_loader_set set;
    set.full = &full_entry<F, C, A, M>;
    set.rows = &rows_entry<F, C, A, M>;
    set.region = &region_entry<F, C, A, M>;
    ((set.edge[W] = W == 0 ? nullptr : &edge_entry<F, C, A, M, W>), ...);
    return set;
}

// One constant per combination. Naming it instantiates all the entries of the set, so code size
// grows with each format and matrix for which pick is used.
template <loader_format F, coded_chroma C, alpha_form A, rgb_matrix M>
constexpr mb_loader_set set_v = make_set<F, C, A, M>(std::make_integer_sequence<int, 16>{});

// The table is indexed by the enumerators' values, so coded_chroma must number c420, c422, c444
// and alpha_form none, rows, blocks as 0, 1, 2. Neither argument is range checked. The reference
// returned stays valid for the whole run, as it names a constant with static storage.
template <loader_format F, rgb_matrix M>
const mb_loader_set& pick(coded_chroma c, alpha_form a) {
    static constexpr const mb_loader_set* table[3][3] = {
        {&set_v<F, coded_chroma::c420, alpha_form::none, M>, &set_v<F, coded_chroma::c420, alpha_form::rows, M>,
         &set_v<F, coded_chroma::c420, alpha_form::blocks, M>},
        {&set_v<F, coded_chroma::c422, alpha_form::none, M>, &set_v<F, coded_chroma::c422, alpha_form::rows, M>,
         &set_v<F, coded_chroma::c422, alpha_form::blocks, M>},
        {&set_v<F, coded_chroma::c444, alpha_form::none, M>, &set_v<F, coded_chroma::c444, alpha_form::rows, M>,
         &set_v<F, coded_chroma::c444, alpha_form::blocks, M>},
    };
    return *table[int(c)][int(a)];
}

}  // namespace vantrel::loader_core

namespace vantrel::loader_detail {

// The named entries' bodies; each translation unit instantiates those of its
// formats with VANTREL_INSTANTIATE.
template <loader_format F, coded_chroma C, alpha_form A>
void load_region(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
                 const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride, std::int32_t rows,
                 std::int32_t columns) {
    // The named entries are fixed to BT.601, which matters for RGB sources alone; BT.709 is
    // reached through pick with its matrix argument.
    loader_core::region_entry<F, C, A, rgb_matrix::bt601>(blocks, plane1, plane2, alpha, stride, alpha_stride, rows,
                                                          columns);
}
template <loader_format F, coded_chroma C, alpha_form A>
void load_full(std::int16_t* blocks, const std::uint8_t* plane1, const std::uint8_t* plane2,
               const std::uint8_t* alpha, std::int32_t stride, std::int32_t alpha_stride, std::int32_t rows) {
    loader_core::full_entry<F, C, A, rgb_matrix::bt601>(blocks, plane1, plane2, alpha, stride, alpha_stride, rows);
}

// Emits the region and full entries of one combination. It uses their names unqualified, so it
// must be expanded inside vantrel::loader_detail, and a combination may be instantiated this way
// just once in the program.
#define VANTREL_INSTANTIATE(fmt, ch, al, stem)                                                                   \
    template void load_region<loader_format::fmt, coded_chroma::ch, alpha_form::al>(                            \
        std::int16_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t, \
        std::int32_t, std::int32_t);                                                                             \
    template void load_full<loader_format::fmt, coded_chroma::ch, alpha_form::al>(                              \
        std::int16_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t, \
        std::int32_t);

}  // namespace vantrel::loader_detail

namespace vantrel::loader_core {

// Sets of the formats of each translation unit.
const mb_loader_set& two_plane_set(loader_format f, coded_chroma c, alpha_form a);
const mb_loader_set& packed_set(loader_format f, coded_chroma c, alpha_form a);
// Takes a matrix where the other three take none, because only the RGB readers use it.
const mb_loader_set& rgb_set(loader_format f, coded_chroma c, alpha_form a, rgb_matrix m);
const mb_loader_set& wide_set(loader_format f, coded_chroma c, alpha_form a);

}  // namespace vantrel::loader_core
