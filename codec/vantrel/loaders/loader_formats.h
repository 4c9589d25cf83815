#pragma once
// The input pixel formats the encoder's macroblock loaders read, the coded
// chroma and alpha forms they write, and the plane geometry the slice coders
// and the right-edge column walk derive from one stride.
#include <cstdint>

namespace vantrel {

enum class loader_format : std::uint8_t {
    nv12,   // Y plane; Cb,Cr pairs per 2 x 2 pixels, chroma pitch 2 * (s >> 1)
    nv16,   // Y plane; Cb,Cr pairs per 2 x 1 pixels, chroma pitch s
    nv24,   // Y plane; Cb,Cr pairs per pixel, chroma pitch 2 * s
    ya20,   // Y,A byte pairs; Cb,Cr per 2 x 2 pixels, chroma pitch 2 * (s >> 2)
    ya22,   // Y,A byte pairs; Cb,Cr per 2 x 1 pixels, chroma pitch s >> 1
    ya44,   // Y,A byte pairs; Cb,Cr per pixel, chroma pitch s
    ayuv,   // one plane of A, Y, Cb, Cr pixels
    yuy2,   // packed Y0, U, Y1, V
    uyvy,   // packed U, Y0, V, Y1
    uyva,   // packed U, Y0, V, Y1 with a separate 8-bit alpha plane
    rgb24,  // bytes R, G, B
    bgr24,  // bytes B, G, R
    rgb32,  // bytes R, G, B, A
    bgr32,  // bytes B, G, R, A
    p216,   // 16-bit Y words; 16-bit Cb,Cr word pairs per 2 x 1 pixels, chroma pitch s
    p216a,  // p216 with a separate 16-bit alpha plane
};
inline constexpr int loader_format_count = 16;

enum class coded_chroma : std::uint8_t { c420, c422, c444 };

// What a loader writes into the alpha area: nothing, 16 alpha rows of bytes
// (standard layout) or four 16-bit alpha blocks (second layout).
enum class alpha_form : std::uint8_t { none, rows, blocks };

// Matrix of the RGB formats' conversion to Y'CbCr.
enum class rgb_matrix : std::uint8_t { bt601, bt709 };

// The loader format of a colour space code of the codec's uncompressed side
// (1 csNV12 ... 17 csP216A); false for codes no loader reads (0, csYV12).
// csUYVY with an alpha plane is read as uyva by the caller.
//
// The 16-bit formats hold their value in the high bits of each little-endian
// word; their loaders take the high byte, so that every sample reaches the
// macroblock coders on the same 8-bit scale as the other formats. A P216
// chroma row holds `width` words: at an odd width the last pair has its Cb
// word alone, and its Cr is taken as 128.
bool loader_format_of_color_space(std::int32_t color_space, loader_format& out);

// Bytes of the first plane that one macroblock column (16 pixels) covers.
constexpr std::int32_t plane1_bytes_per_column(loader_format f) {
    switch (f) {
    case loader_format::nv12: case loader_format::nv16: case loader_format::nv24: return 16;
    case loader_format::ya20: case loader_format::ya22: case loader_format::ya44: return 32;
    case loader_format::yuy2: case loader_format::uyvy: case loader_format::uyva: return 32;
    case loader_format::rgb24: case loader_format::bgr24: return 48;
    case loader_format::p216: case loader_format::p216a: return 32;
    default: return 64;  // ayuv, rgb32, bgr32
    }
}

// Bytes of the chroma plane per macroblock column; 0 for single-plane formats.
constexpr std::int32_t chroma_bytes_per_column(loader_format f) {
    switch (f) {
    case loader_format::nv12: case loader_format::nv16:
    case loader_format::ya20: case loader_format::ya22: return 16;
    case loader_format::nv24: case loader_format::ya44: return 32;
    case loader_format::p216: case loader_format::p216a: return 32;
    default: return 0;
    }
}

// Bytes of the separate alpha plane per macroblock column; 0 for formats
// without one.
constexpr std::int32_t alpha_bytes_per_column(loader_format f) {
    return f == loader_format::uyva ? 16 : f == loader_format::p216a ? 32 : 0;
}

// Whether a chroma row of the second plane covers two picture rows.
constexpr bool chroma_half_height(loader_format f) {
    return f == loader_format::nv12 || f == loader_format::ya20;
}

// Distance in bytes between chroma rows of the second plane, derived from the
// first plane's stride with arithmetic shifts (a negative stride walks up).
constexpr std::int32_t chroma_pitch(loader_format f, std::int32_t s) {
    switch (f) {
    case loader_format::nv12: return 2 * (s >> 1);
    case loader_format::nv16: return s;
    case loader_format::nv24: return 2 * s;
    case loader_format::ya20: return 2 * (s >> 2);
    case loader_format::ya22: return s >> 1;
    case loader_format::ya44: return s;
    case loader_format::p216: case loader_format::p216a: return s;
    default: return 0;
    }
}

constexpr bool has_chroma_plane(loader_format f) { return chroma_bytes_per_column(f) != 0; }

}  // namespace vantrel
