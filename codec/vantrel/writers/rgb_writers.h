#pragma once
// The decoder's RGB macroblock writers: the reconstructed blocks of one coded
// macroblock (11-bit samples, eight times the 8-bit value) converted with the
// context's YCbCr-to-RGB matrix and stored as 32-bit (B,G,R,A or R,G,B,A) or
// 24-bit (B,G,R or R,G,B) pixels at plane0 / stride0, for every chroma mode.
//
// Per pixel and channel, with the channel's matrix row (g, o, kb, kr) of the
// pixel's column parity and u the offset unit of column x mod 8:
//   clamp((g Y + o u + kb Cb + kr Cr) >> 11, 0, 255)   (exact 32-bit sum)
// Chroma is repeated, never interpolated: 4:2:0 takes line / 2 and column / 2,
// 4:2:2 column / 2, 4:4:4 its own sample. The fourth byte of a 32-bit pixel
// is the mode's alpha:
//   opaque  255
//   runs    the run-coded buffer, byte x of line r at alpha_buffer + 16 r
//   dct     the four 11-bit alpha blocks (top-left, bottom-left, top-right,
//           bottom-right): clamp(sample >> 3, 0, 255)
// 24-bit pixels carry no alpha: their three alpha sets store exactly the
// bytes of the opaque set.
//
// Shapes as the YCbCr writers: edge stores exactly the first mb_width_left
// pixels of a line (read signed: 0 or less stores nothing, 16 or more the
// whole line), so an odd width's last pixel is stored alone; rows the first
// mb_rows lines. Every writer advances plane0 by 64 (32-bit) or 48 (24-bit)
// bytes whatever it stored, and changes nothing else.
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/writers/macroblock_writers.h"

namespace vantrel {

enum class rgb_alpha : std::uint8_t { opaque, runs, dct };

inline constexpr bool is_rgb_layout(pixel_layout layout) { return layout >= layout_bgra && layout <= layout_rgb24; }

// The writer of a chroma mode, alpha source, RGB layout and shape; null for
// a layout that is not RGB.
writer_kernel rgb_writer(writer_chroma chroma, rgb_alpha alpha, pixel_layout layout, bool edge, bool rows);

// The matrices every RGB writer reads: rows R, G, B of (Y gain, offset, Cb,
// Cr) twice, and the offset unit (eight words of 255) beside them.
//            BT.601                    BT.709
//   R   298, -1784,    0,  409    298, -1984,   0, 459
//   G   298,  1088,  -99, -207    298,   616, -54, -136
//   B   298, -2216,  517,    0    299, -2312, 541,    0
void set_ycbcr_to_rgb_bt601(kernel_context& k);
void set_ycbcr_to_rgb_bt709(kernel_context& k);

#define VANTREL_RGB_WRITER_SET(set, layout)                     \
    void write_mb_##set##_##layout(kernel_context&);            \
    void write_mb_##set##_##layout##_edge(kernel_context&);     \
    void write_mb_##set##_##layout##_rows(kernel_context&);     \
    void write_mb_##set##_##layout##_edge_rows(kernel_context&);
#define VANTREL_RGB_WRITER_LAYOUTS(set)                                                  \
    VANTREL_RGB_WRITER_SET(set, bgra) VANTREL_RGB_WRITER_SET(set, rgba)                  \
    VANTREL_RGB_WRITER_SET(set, bgr24) VANTREL_RGB_WRITER_SET(set, rgb24)

// Sets without alpha (420, 422, 444), with run-coded alpha (420a, 422a,
// 444a) and with DCT-coded alpha (420b, which no mode installs, 422b, 444b).
VANTREL_RGB_WRITER_LAYOUTS(420)
VANTREL_RGB_WRITER_LAYOUTS(420a)
VANTREL_RGB_WRITER_LAYOUTS(420b)
VANTREL_RGB_WRITER_LAYOUTS(422)
VANTREL_RGB_WRITER_LAYOUTS(422a)
VANTREL_RGB_WRITER_LAYOUTS(422b)
VANTREL_RGB_WRITER_LAYOUTS(444)
VANTREL_RGB_WRITER_LAYOUTS(444a)
VANTREL_RGB_WRITER_LAYOUTS(444b)

#undef VANTREL_RGB_WRITER_LAYOUTS
#undef VANTREL_RGB_WRITER_SET

}  // namespace vantrel
