#pragma once
// The decoder's macroblock writers: the reconstructed blocks of one coded
// macroblock (kernel_context::blocks) stored into the caller's picture in a
// YCbCr layout (UYVY, YUY2, NV12, NV16, NV24, P216), for every chroma mode.
//
// Each writer takes the kernel context only. It reads the blocks of its mode
// (8-bit element layout, or 11-bit words for P216), plane0 / stride0,
// plane1 / stride1 (P216 steps its CbCr plane by stride0), mb_width_left
// (edge forms) and mb_rows (rows forms); it stores line n at plane + n *
// stride and advances plane0 / plane1 by a whole macroblock (UYVY, YUY2,
// P216: 32 / 32; NV12, NV16: 16 / 16; NV24: 16 / 32) whatever it stored.
//   full       16 x 16 pixels
//   edge       the first mb_width_left pixels (0 or less: none, 16 or more:
//              all) of every line
//   rows       the first mb_rows lines (NV12 CbCr: ceil(mb_rows / 2) lines)
//   edge_rows  both limits
// Nothing outside the macroblock's pixels is stored: Y planes, NV24 CbCr
// pairs and P216 words get exactly the pixels inside (an odd width's last
// pixel alone); UYVY/YUY2 macropixels and the 4:2:0 / 4:2:2 CbCr pairs are
// whole units, stored for every pair that holds a pixel, so a packed line
// must hold ceil(width / 2) macropixels.
// Chroma is never interpolated: a pixel pair takes its even pixel's chroma;
// NV12 halves two chroma lines as (a + b + 1) / 2; samples and lines are
// repeated where the layout carries more chroma than the stream.
#include <cstdint>

#include "codec/vantrel/frame/kernel_context.h"

namespace vantrel {

using writer_kernel = void (*)(kernel_context&);

enum class writer_chroma : std::uint8_t { c420, c422, c444 };

// The writer of a chroma mode, layout and shape; null for a layout without
// YCbCr writers (the RGB layouts).
writer_kernel macroblock_writer(writer_chroma chroma, pixel_layout layout, bool edge, bool rows);

#define VANTREL_MB_WRITER_SET(set, layout)                      \
    void write_mb_##set##_##layout(kernel_context&);            \
    void write_mb_##set##_##layout##_edge(kernel_context&);     \
    void write_mb_##set##_##layout##_rows(kernel_context&);     \
    void write_mb_##set##_##layout##_edge_rows(kernel_context&);
#define VANTREL_MB_WRITER_LAYOUTS(set)                                                                        \
    VANTREL_MB_WRITER_SET(set, uyvy) VANTREL_MB_WRITER_SET(set, yuy2) VANTREL_MB_WRITER_SET(set, nv12)        \
    VANTREL_MB_WRITER_SET(set, nv16) VANTREL_MB_WRITER_SET(set, nv24) VANTREL_MB_WRITER_SET(set, p216)

VANTREL_MB_WRITER_LAYOUTS(420)
VANTREL_MB_WRITER_LAYOUTS(422)
VANTREL_MB_WRITER_LAYOUTS(444)
// The planar sets that the modes with DCT-coded alpha install: the same
// stores as the 422 and 444 members of the same layout.
VANTREL_MB_WRITER_SET(422b, nv12)
VANTREL_MB_WRITER_SET(422b, nv16)
VANTREL_MB_WRITER_SET(422b, nv24)
VANTREL_MB_WRITER_SET(444b, nv12)
VANTREL_MB_WRITER_SET(444b, nv16)
VANTREL_MB_WRITER_SET(444b, nv24)

#undef VANTREL_MB_WRITER_LAYOUTS
#undef VANTREL_MB_WRITER_SET

// The full 4:2:2 packed writers in AVX2, storing what write_mb_422_uyvy and
// write_mb_422_yuy2 store; macroblock_writer gives them in their place where
// has_avx2_writers() says the processor runs them.
void write_mb_422_uyvy_avx2(kernel_context&);
void write_mb_422_yuy2_avx2(kernel_context&);
bool has_avx2_writers();

}  // namespace vantrel
