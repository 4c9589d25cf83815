// A picture with no pixels (a width or a height of 0 or less) writes nothing
// in any entry, whatever its strides say. The hard shape is a negative width
// with a negative height and strides of that negative row length: the pixel
// count is then positive and every stride equals its row length, which looks
// like one contiguous run.
#include "codec/fxlib/alpha/expand_plane_u16.h"
#include "codec/fxlib/alpha/uyva_premultiply.h"
#include "codec/fxlib/alpha/uyvy_luma_plane.h"
#include "codec/fxlib/audio/audio_samples.h"
#include "codec/fxlib/expand/alpha_range.h"
#include "codec/fxlib/expand/gray_to_bgra.h"
#include "codec/fxlib/frame/cpu_flags.h"
#include "codec/fxlib/i010/i010_kernels.h"
#include "codec/fxlib/nv12/nv12_to_packed.h"
#include "codec/fxlib/nv12/nv12_to_rgb.h"
#include "codec/fxlib/p016/p016_kernels.h"
#include "codec/fxlib/p216/p216_from_planes.h"
#include "codec/fxlib/p216/p216_to_p016.h"
#include "codec/fxlib/p216/p216_to_rgba.h"
#include "codec/fxlib/p216/pa16.h"
#include "codec/fxlib/p216/yuy2p10.h"
#include "codec/fxlib/p216/p216_to_uyvy.h"
#include "codec/fxlib/p216/uyvy_to_p216.h"
#include "codec/fxlib/planes/chroma_relayout.h"
#include "codec/fxlib/planes/planar16.h"
#include "codec/fxlib/planes/plane_copy.h"
#include "codec/fxlib/planes/plane_difference.h"
#include "codec/fxlib/planes/plane_depth.h"
#include "codec/fxlib/planes/plane_fill.h"
#include "codec/fxlib/planes/plane_widen.h"
#include "codec/fxlib/repack/uyvy_to_semiplanar.h"
#include "codec/fxlib/repack/uyvy_to_yuy2.h"
#include "codec/fxlib/repack/v210_to_uyvy.h"
#include "codec/fxlib/repack/yuva_to_uyvy.h"
#include "codec/fxlib/rgb_to_yuv/bgr24_to_uyvy.h"
#include "codec/fxlib/rgb_to_yuv/rgb_to_uyvy_entries.h"
#include "codec/fxlib/rgb_to_yuv/rgb_to_yuva.h"
#include "codec/fxlib/unpack/i420_to_nv12.h"
#include "codec/fxlib/unpack/uyvy_to_444.h"
#include "codec/fxlib/unpack/uyvy_to_planar.h"
#include "codec/fxlib/unpack/ya_uv.h"
#include "codec/fxlib/uyvy_to_rgb/uyva_to_rgb.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_bgr24.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgb.h"
#include "codec/fxlib/uyvy_to_rgb/uyvy_to_rgbp.h"
#include "codec/fxlib/yuv_to_packed/yuv_to_packed.h"
#include "codec/fxlib/yuv_to_rgb/i420_to_rgb.h"
#include "codec/fxlib/yuv_to_rgb/i422_to_rgb.h"
#include "codec/fxlib/yuv_to_rgb/i422a_to_rgb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace fxlib;

// Every plane of a call sits in the middle of a buffer of its own, 16-byte
// aligned, with guard bytes on both sides; a write anywhere in the buffer
// changes a guard byte, one past it is caught by the address checker.
constexpr size_t buffer_bytes = 32768, plane_at = buffer_bytes / 2;
// The highest index an entry in the table uses is p[4], so at least one buffer is handed to no
// entry. It is still filled and compared, which means a stray write into it is reported too. An
// entry that takes more planes than this needs the count raised first, because call::p and
// guarded_buffers::storage are both sized by it.
constexpr int plane_count = 6;

// The complete input of one table entry: plane addresses, picture size and the sign of the
// strides. The table's lambdas capture nothing, so whatever an entry needs must either come from
// here or be a constant or local inside its own lambda.
struct call {
    // Borrowed pointers into the middle of the guarded buffers. The call owns nothing, so the
    // guarded_buffers object must outlive it.
    uint8_t* p[plane_count];
    // Passed on unclamped, so negative and zero values reach the entry under test exactly as
    // listed in the size table.
    int32_t w, h;
    // The sign is applied after the division in row(), and integer division truncates toward zero,
    // so both signs give the same magnitude. With w = -8, row(2) is -16 for sign +1 and 16 for
    // sign -1. With w = -1, row(1, 2) is 0 for either sign.
    int32_t sign;  // +1: strides of the (signed) row length; -1: their negation

    // The stride of a plane whose rows hold `per_pixel` / `per` bytes per pixel.
    int32_t row(int32_t per_pixel, int32_t per = 1) const { return sign * (w * per_pixel / per); }
    // The typed views reinterpret the same byte address and shift nothing. They are suitably
    // aligned for 16-bit and float access because each plane starts at a multiple of 64 bytes.
    // Strides stay in bytes even where a typed pointer is passed, so row() is still given the byte
    // size of a pixel.
    const uint16_t* s16(int i) const { return reinterpret_cast<const uint16_t*>(p[i]); }
    uint16_t* d16(int i) const { return reinterpret_cast<uint16_t*>(p[i]); }
    // The float views follow the same rule as the 16-bit ones: only the pointer type changes, and
    // a 4-byte sample still counts as row(4).
    const float* f(int i) const { return reinterpret_cast<const float*>(p[i]); }
    float* df(int i) const { return reinterpret_cast<float*>(p[i]); }
};

// One row of the table below. Adding a function to the test means adding one row; the test loop
// needs no change, since it reaches every function through the same signature.
struct entry {
    // Used only in the failure message, so it should tell apart two rows that call the same
    // function with different arguments, as the "with opaque result" rows do.
    const char* name;
    // A plain function pointer, which a lambda converts to only if it captures nothing. The return
    // value of the tested function is dropped here, so an entry that returns something worth
    // checking has to check it inside its lambda.
    void (*run)(const call&);
};

// Planes in argument order; p[0] .. are sources first, then destinations.
const entry entries[] = {
    // Fill, copy, widening and depth
    {"fill_uyvy_black", [](const call& c) { fill_uyvy_black(c.p[0], c.row(2), c.w, c.h); }},
    {"fill_plane_u8", [](const call& c) { fill_plane_u8(c.p[0], c.row(1), c.w, c.h, 255); }},
    {"fill_plane_u16", [](const call& c) { fill_plane_u16(c.p[0], c.row(2), c.w, c.h, 65535); }},
    {"copy_plane_u8", [](const call& c) { copy_plane_u8(c.p[0], c.row(1), c.p[1], c.row(1), c.w, c.h); }},
    {"copy_plane_u16", [](const call& c) { copy_plane_u16(c.p[0], c.row(2), c.p[1], c.row(2), c.w, c.h); }},
    {"i420_to_nv16", [](const call& c) {
         // Planar 4:2:0 chroma has one byte for every two pixels, hence row(1, 2) for both chroma
         // sources. The interleaved chroma destination holds a two-byte pair for every two pixels,
         // which is again w bytes, so it takes row(1) like luma.
         i420_to_nv16(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(1), c.p[4], c.row(1),
                      c.w, c.h);
     }},
    {"i420_uv_to_p216_uv",
     [](const call& c) { i420_uv_to_p216_uv(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h); }},
    {"interleave_uv_u16",
     [](const call& c) { interleave_uv_u16(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(4), c.w, c.h); }},
    {"nv12_uv_to_p216_uv", [](const call& c) { nv12_uv_to_p216_uv(c.p[0], c.row(1), c.p[1], c.row(2), c.w, c.h); }},
    {"rgba64_to_a16", [](const call& c) { rgba64_to_a16(c.p[0], c.row(8), c.p[1], c.row(2), c.w, c.h); }},
    {"sum_abs_diff_plane_u8",
     [](const call& c) { EXPECT_EQ(sum_abs_diff_plane_u8(c.p[0], c.row(1), c.p[1], c.row(1), c.w, c.h), 0); }},
    {"planar16_to_semiplanar16", [](const call& c) {
         // Four of the planes hold one 16-bit sample per pixel and take row(2). The fourth
         // argument plane, p[3], takes two such samples per pixel and so needs row(4); at w = -8
         // that is -32 against -16.
         planar16_to_semiplanar16(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(4), c.p[4],
                                  c.row(2), c.w, c.h);
     }},
    {"planar16_to_packed10x3", [](const call& c) {
         // Three planes of two bytes per pixel go into a single plane of four bytes per pixel, so
         // the destination stride is row(4) and not the sum of the source strides.
         planar16_to_packed10x3(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(4), c.w, c.h);
     }},
    {"packed10x3_to_planar16", [](const call& c) {
         // The same strides as the entry above with the direction reversed: the packed plane is
         // now p[0] and the three 16-bit planes follow as destinations.
         packed10x3_to_planar16(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.w, c.h);
     }},
    {"copy_plane_u32", [](const call& c) { copy_plane_u32(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"copy_plane_u32_opaque_test", [](const call& c) {
         // A local gives the function a valid address for its result. Its value is not checked
         // afterwards: the guard comparison covers the plane buffers only, so a write to this
         // variable is allowed.
         uint8_t opaque = 0;
         copy_plane_u32_opaque_test(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h, &opaque);
     }},
    {"copy_nv12",
     [](const call& c) { copy_nv12(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.row(1), c.w, c.h); }},
    {"nv12_to_nv16",
     [](const call& c) { nv12_to_nv16(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.row(1), c.w, c.h); }},
    {"plane_u8_to_u16", [](const call& c) { plane_u8_to_u16(c.p[0], c.row(1), c.p[1], c.row(2), c.w, c.h); }},
    {"expand_plane_u8_to_u16",
     [](const call& c) { expand_plane_u8_to_u16(c.p[0], c.row(1), c.p[1], c.row(2), c.w, c.h); }},
    {"nv12_to_p216",
     [](const call& c) { nv12_to_p216(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(2), c.p[3], c.row(2), c.w, c.h); }},
    {"plane_u16_to_u8", [](const call& c) { plane_u16_to_u8(c.p[0], c.row(2), c.p[1], c.row(1), c.w, c.h); }},
    {"reduce_plane_u16_to_u8",
     [](const call& c) { reduce_plane_u16_to_u8(c.p[0], c.row(2), c.p[1], c.row(1), c.w, c.h); }},
    {"plane_u10_to_u8", [](const call& c) { plane_u10_to_u8(c.p[0], c.row(2), c.p[1], c.row(1), c.w, c.h); }},
    {"plane_u10_to_u16", [](const call& c) { plane_u10_to_u16(c.p[0], c.row(2), c.p[1], c.row(2), c.w, c.h); }},
    {"plane_u12_to_u16", [](const call& c) { plane_u12_to_u16(c.p[0], c.row(2), c.p[1], c.row(2), c.w, c.h); }},
    {"expand_plane_u16",
     [](const call& c) { expand_plane_u16(c.s16(0), c.row(2), c.d16(1), c.row(2), c.w, c.h, true); }},
    // Packed 4:2:2 repacking and P216
    {"v210_to_uyvy", [](const call& c) { v210_to_uyvy(c.p[0], c.row(16, 6), c.p[1], c.row(2), c.w, c.h); }},
    {"uyvy_to_yuy2", [](const call& c) { uyvy_to_yuy2(c.p[0], c.row(2), c.p[1], c.row(2), c.w, c.h); }},
    {"uyvy_to_nv16",
     [](const call& c) { uyvy_to_nv16(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.w, c.h); }},
    {"uyvy_to_nv12",
     [](const call& c) { uyvy_to_nv12(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.w, c.h); }},
    {"uyvy_to_p216",
     [](const call& c) { uyvy_to_p216(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.w, c.h); }},
    {"p216_to_uyvy",
     [](const call& c) { p216_to_uyvy(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.w, c.h); }},
    {"p216_to_p016",
     [](const call& c) { p216_to_p016(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.w, c.h); }},
    // Unpacking
    {"i420_to_nv12",
     [](const call& c) {
         // The chroma strides can be 0 while the luma stride is not. For the size -1 by -32,
         // row(1) is -1 but row(1, 2) is -1 / 2 = 0, so this size also covers chroma rows that all
         // start at the same address.
         i420_to_nv12(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(1), c.p[4], c.row(1),
                      c.w, c.h);
     }},
    {"uyvy_to_i422",
     [](const call& c) {
         // One packed source is split into three destinations, so three planes could be written by
         // mistake. With w = -8 their strides are -8, -4 and -4, while the source stride is -16.
         uyvy_to_i422(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1, 2), c.p[3], c.row(1, 2), c.w, c.h);
     }},
    {"uyvy_to_i420",
     [](const call& c) {
         // Same strides as the 4:2:2 entry above. Halving the chroma vertically changes how many
         // rows there are, not how long a row is.
         uyvy_to_i420(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1, 2), c.p[3], c.row(1, 2), c.w, c.h);
     }},
    {"uyvy_to_yuva", [](const call& c) { uyvy_to_yuva(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h); }},
    {"uyva_to_yuva",
     [](const call& c) { uyva_to_yuva(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h); }},
    {"uyva_to_ayuv",
     [](const call& c) { uyva_to_ayuv(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h); }},
    {"uyvy_uyvy_to_ya_uv",
     [](const call& c) {
         uyvy_uyvy_to_ya_uv(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(1), c.w, c.h, true);
     }},
    {"uyva_to_ya_uv",
     [](const call& c) { uyva_to_ya_uv(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(2), c.p[3], c.row(1), c.w, c.h); }},
    // Alpha planes
    {"uyvy_to_plane_u8", [](const call& c) { uyvy_to_plane_u8(c.p[0], c.row(2), c.p[1], c.row(1), c.w, c.h, true); }},
    {"uyvy_to_luma_plane",
     [](const call& c) { uyvy_to_luma_plane(c.p[0], c.row(2), c.p[1], c.row(1), c.w, c.h, true); }},
    {"plane_u8_to_uyvy", [](const call& c) { plane_u8_to_uyvy(c.p[0], c.row(1), c.p[1], c.row(2), c.w, c.h, true); }},
    {"uyva_to_uyvy_premultiplied",
     [](const call& c) {
         // The alpha source has a plane of its own at one byte per pixel, next to packed 4:2:2 at
         // two bytes per pixel on both the source and the destination side.
         uyva_to_uyvy_premultiplied(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(2), c.w, c.h);
     }},
    {"yuva_to_uyvy_over_black",
     [](const call& c) { yuva_to_uyvy_over_black(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"ayuv_to_uyvy_over_black",
     [](const call& c) { ayuv_to_uyvy_over_black(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"yuva_to_uyvy", [](const call& c) { yuva_to_uyvy(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"ayuv_to_uyvy", [](const call& c) { ayuv_to_uyvy(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"yuva_to_uyva", [](const call& c) {
         // This row passes a real address for the opacity result, while the ayuv_to_uyva row
         // passes null, so between them the two rows cover both ways of calling. The type is
         // uint8_t here but bool in the RGB entries further down.
         uint8_t opaque = 0;
         yuva_to_uyva(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, &opaque);
     }},
    {"ayuv_to_uyva", [](const call& c) {
         ayuv_to_uyva(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, nullptr);
     }},
    {"ayuv_u16_to_pa16", [](const call& c) {
         // Four 16-bit components make eight bytes per pixel, so the source stride at w = -8 is
         // -64. Each of the three destinations takes two bytes per pixel: 4:2:2 chroma holds a
         // four-byte pair for every two pixels, the same as one 16-bit sample each for luma and
         // alpha.
         ayuv_u16_to_pa16(c.p[0], c.row(8), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.w, c.h);
     }},
    {"ayuv_f32_to_pa16", [](const call& c) {
         // Four 32-bit floats per pixel give row(16), the widest row in the table. At -8 by -4 the
         // picture spans 128 * 4 = 512 bytes, far below the 16384 bytes available on either side
         // of the plane start.
         ayuv_f32_to_pa16(c.p[0], c.row(16), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.w, c.h);
     }},
    {"yuva_to_pa16", [](const call& c) {
         uint8_t opaque = 0;
         yuva_to_pa16(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.w, c.h, &opaque);
     }},
    {"pa16_to_cbcrya64", [](const call& c) {
         // The reverse shape of the 16-bit split above: three separate planes at two bytes per
         // pixel are gathered into one plane at eight bytes per pixel.
         pa16_to_cbcrya64(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(8), c.w, c.h);
     }},
    {"pa16_to_ayuvf32", [](const call& c) {
         pa16_to_ayuvf32(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(16), c.w, c.h);
     }},
    {"p216_to_rgba_bt2020",
     [](const call& c) { p216_to_rgba_bt2020(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(4), c.w, c.h); }},
    {"p216_to_yuy2p10",
     [](const call& c) { p216_to_yuy2p10(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(3), c.w, c.h); }},
    {"yuy2p10_to_p216",
     [](const call& c) { yuy2p10_to_p216(c.p[0], c.row(3), c.p[1], c.row(2), c.p[2], c.row(2), c.w, c.h); }},
    {"yuy2p10_to_uyvy", [](const call& c) { yuy2p10_to_uyvy(c.p[0], c.row(3), c.p[1], c.row(2), c.w, c.h); }},
    {"gray16_to_yuy2p10", [](const call& c) { gray16_to_yuy2p10(c.p[0], c.row(2), c.p[1], c.row(3), c.w, c.h); }},
    {"fill_yuy2p10_black", [](const call& c) { fill_yuy2p10_black(c.p[0], c.row(3), c.w, c.h); }},
    {"pa16_to_p216_over_black", [](const call& c) {
         // Five planes, the most that an entry uses: three sources followed by two destinations.
         // All take row(2), so an order mistake in this call would not show up as a wrong stride;
         // keep the sources first.
         pa16_to_p216_over_black(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.p[4],
                                 c.row(2), c.w, c.h);
     }},
    {"pa16_to_yuy2p10_over_black", [](const call& c) {
         pa16_to_yuy2p10_over_black(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(3), c.w, c.h);
     }},
    {"i444_u10_to_p216", [](const call& c) {
         // The two chroma sources are full width here, so they use row(2) like luma and not the
         // halved form. The chroma destination is half width but stores a pair of 16-bit values
         // per position, which comes to two bytes per pixel again.
         i444_u10_to_p216(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.p[4], c.row(2),
                          c.w, c.h);
     }},
    {"i444_u12_to_p216", [](const call& c) {
         i444_u12_to_p216(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.p[4], c.row(2),
                          c.w, c.h);
     }},
    // UYVY to 24-bit BGR
    {"uyvy_to_bgr24_bt601", [](const call& c) { uyvy_to_bgr24_bt601(c.p[0], c.row(2), c.p[1], c.row(3), c.w, c.h); }},
    {"uyvy_to_bgr24_bt709", [](const call& c) { uyvy_to_bgr24_bt709(c.p[0], c.row(2), c.p[1], c.row(3), c.w, c.h); }},
    {"uyvy_to_bgr24", [](const call& c) { uyvy_to_bgr24(c.p[0], c.row(2), c.p[1], c.row(3), c.w, c.h, 601); }},
    {"uyvy_to_rgbp_bt601", [](const call& c) {
         // The three destination planes share the single stride that follows them, so only one
         // row(1) is passed for p[1], p[2] and p[3].
         uyvy_to_rgbp_bt601(c.p[0], c.row(2), c.p[1], c.p[2], c.p[3], c.row(1), c.w, c.h);
     }},
    {"uyvy_to_rgbp_bt709", [](const call& c) {
         uyvy_to_rgbp_bt709(c.p[0], c.row(2), c.p[1], c.p[2], c.p[3], c.row(1), c.w, c.h);
     }},
    {"uyvy_to_rgbp", [](const call& c) { uyvy_to_rgbp(c.p[0], c.row(2), c.p[1], c.p[2], c.p[3], c.row(1), c.w, c.h, 709); }},
    // Grey and alpha range expansion
    {"gray8_to_bgra", [](const call& c) { gray8_to_bgra(c.p[0], c.row(1), c.p[1], c.row(4), c.w, c.h); }},
    {"alpha_video_to_full_range",
     [](const call& c) { alpha_video_to_full_range(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    // RGB to 4:2:2, with and without an alpha plane
    {"bgra_to_uyvy_bt709", [](const call& c) { bgra_to_uyvy_bt709(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"bgra_to_uyvy_bt601", [](const call& c) { bgra_to_uyvy_bt601(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"rgba_to_uyvy_bt709", [](const call& c) { rgba_to_uyvy_bt709(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"rgba_to_uyvy_bt601", [](const call& c) { rgba_to_uyvy_bt601(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"bgra_to_uyvy_over_black_bt709", [](const call& c) { bgra_to_uyvy_over_black_bt709(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"rgba_to_uyvy_over_black_bt709", [](const call& c) { rgba_to_uyvy_over_black_bt709(c.p[0], c.row(4), c.p[1], c.row(2), c.w, c.h); }},
    {"bgra_to_uyva_bt709", [](const call& c) { bgra_to_uyva_bt709(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, nullptr); }},
    {"bgra_to_uyva_bt709 with opaque result", [](const call& c) {
         // The row before this one passes null for the same parameter. Both forms are listed
         // because a kernel may take a different path when a caller asks for the opacity result,
         // and each path has to leave the planes alone.
         bool opaque = false;
         bgra_to_uyva_bt709(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, &opaque);
     }},
    {"bgra_to_uyva_bt709_alias", [](const call& c) { bgra_to_uyva_bt709_alias(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, nullptr); }},
    {"bgra_to_uyva_bt709_alias with opaque result", [](const call& c) {
         // The alias is called separately from the function it resembles, so it stays covered even
         // if the two stop sharing an implementation.
         bool opaque = false;
         bgra_to_uyva_bt709_alias(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, &opaque);
     }},
    {"bgra_to_uyva_bt601", [](const call& c) { bgra_to_uyva_bt601(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, nullptr); }},
    {"bgra_to_uyva_bt601 with opaque result", [](const call& c) {
         bool opaque = false;
         bgra_to_uyva_bt601(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, &opaque);
     }},
    {"rgba_to_uyva_bt709", [](const call& c) { rgba_to_uyva_bt709(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, nullptr); }},
    {"rgba_to_uyva_bt709 with opaque result", [](const call& c) {
         bool opaque = false;
         rgba_to_uyva_bt709(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, &opaque);
     }},
    {"rgba_to_uyva_bt709_alias", [](const call& c) { rgba_to_uyva_bt709_alias(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, nullptr); }},
    {"rgba_to_uyva_bt709_alias with opaque result", [](const call& c) {
         bool opaque = false;
         rgba_to_uyva_bt709_alias(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, &opaque);
     }},
    {"rgba_to_uyva_bt601", [](const call& c) { rgba_to_uyva_bt601(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, nullptr); }},
    {"rgba_to_uyva_bt601 with opaque result", [](const call& c) {
         bool opaque = false;
         rgba_to_uyva_bt601(c.p[0], c.row(4), c.p[1], c.row(2), c.p[2], c.row(1), c.w, c.h, &opaque);
     }},
    {"bgr24_to_uyvy_bt709", [](const call& c) { bgr24_to_uyvy_bt709(c.p[0], c.row(3), c.p[1], c.row(2), c.w, c.h); }},
    // RGB to 4:4:4
    {"bgra_to_yuva_bt601", [](const call& c) { bgra_to_yuva_bt601(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"bgra_to_yuva_bt709", [](const call& c) { bgra_to_yuva_bt709(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"rgba_to_yuva_bt601", [](const call& c) { rgba_to_yuva_bt601(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"rgba_to_yuva_bt709", [](const call& c) { rgba_to_yuva_bt709(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"bgrx_to_yuva_bt601", [](const call& c) { bgrx_to_yuva_bt601(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"bgrx_to_yuva_bt709", [](const call& c) { bgrx_to_yuva_bt709(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"rgbx_to_yuva_bt601", [](const call& c) { rgbx_to_yuva_bt601(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"rgbx_to_yuva_bt709", [](const call& c) { rgbx_to_yuva_bt709(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"bgra_to_ayuv_bt601", [](const call& c) { bgra_to_ayuv_bt601(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"bgra_to_ayuv_bt709", [](const call& c) { bgra_to_ayuv_bt709(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"rgba_to_ayuv_bt601", [](const call& c) { rgba_to_ayuv_bt601(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"rgba_to_ayuv_bt709", [](const call& c) { rgba_to_ayuv_bt709(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"bgrx_to_ayuv_bt601", [](const call& c) { bgrx_to_ayuv_bt601(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"bgrx_to_ayuv_bt709", [](const call& c) { bgrx_to_ayuv_bt709(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"rgbx_to_ayuv_bt601", [](const call& c) { rgbx_to_ayuv_bt601(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    {"rgbx_to_ayuv_bt709", [](const call& c) { rgbx_to_ayuv_bt709(c.p[0], c.row(4), c.p[1], c.row(4), c.w, c.h); }},
    // Planar 4:2:0 and 4:2:2 to packed
    {"i420_to_uyvy",
     [](const call& c) {
         // Planar chroma at half width gives row(1, 2), and packed 4:2:2 gives row(2). With w = -8
         // the four strides are -8, -4, -4 and -16, each equal to its own signed row length when
         // the sign is +1.
         i420_to_uyvy(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(2), c.w, c.h);
     }},
    {"i420_to_yuva",
     [](const call& c) {
         i420_to_yuva(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h);
     }},
    {"i422_to_uyvy",
     [](const call& c) {
         // The strides match those of the 4:2:0 entry, since the two layouts differ only in the
         // number of chroma rows. The same sizes can therefore serve both.
         i422_to_uyvy(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(2), c.w, c.h);
     }},
    // Planar to RGB (the matrix-selecting entries run their BT.601 branch;
    // their BT.709 branch is the _bt709 entry)
    {"i420_to_bgra",
     [](const call& c) {
         i420_to_bgra(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h, 601);
     }},
    {"i420_to_bgra_bt709",
     [](const call& c) {
         i420_to_bgra_bt709(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h);
     }},
    {"i420_to_rgba",
     [](const call& c) {
         i420_to_rgba(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h, 601);
     }},
    {"i420_to_rgba_bt709",
     [](const call& c) {
         i420_to_rgba_bt709(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h);
     }},
    {"i422_to_bgra",
     [](const call& c) {
         i422_to_bgra(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h, 601);
     }},
    {"i422_to_bgra_bt709",
     [](const call& c) {
         i422_to_bgra_bt709(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h);
     }},
    {"i422_to_rgba",
     [](const call& c) {
         i422_to_rgba(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h, 601);
     }},
    {"i422_to_rgba_bt709",
     [](const call& c) {
         i422_to_rgba_bt709(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(4), c.w, c.h);
     }},
    {"i422a_to_bgra",
     [](const call& c) {
         // Alpha is a fourth source plane at full width and one byte per pixel, which moves the
         // RGB destination to p[4].
         i422a_to_bgra(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(1), c.p[4], c.row(4),
                       c.w, c.h, 601);
     }},
    {"i422a_to_bgra_bt709",
     [](const call& c) {
         i422a_to_bgra_bt709(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(1), c.p[4],
                             c.row(4), c.w, c.h);
     }},
    {"i422a_to_rgba_bt709",
     [](const call& c) {
         i422a_to_rgba_bt709(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(1), c.p[4],
                             c.row(4), c.w, c.h);
     }},
    {"i422_alpha_to_rgba",
     [](const call& c) {
         // Takes the same plane order and strides as the i422a entries above: luma, two half-width
         // chroma planes, alpha, then the four-byte destination.
         i422_alpha_to_rgba(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(1), c.p[4],
                            c.row(4), c.w, c.h, 601);
     }},
    {"i422_alpha_to_rgba_bt709",
     [](const call& c) {
         i422_alpha_to_rgba_bt709(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(1),
                                  c.p[4], c.row(4), c.w, c.h);
     }},
    {"i422_alpha_to_bgra_bt709",
     [](const call& c) {
         i422_alpha_to_bgra_bt709(c.p[0], c.row(1), c.p[1], c.row(1, 2), c.p[2], c.row(1, 2), c.p[3], c.row(1),
                                  c.p[4], c.row(4), c.w, c.h);
     }},
    // NV12 sources
    {"nv12_to_uyvy", [](const call& c) { nv12_to_uyvy(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(2), c.w, c.h); }},
    {"nv12_to_yuva", [](const call& c) { nv12_to_yuva(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h); }},
    {"nv12_to_bgra",
     [](const call& c) { nv12_to_bgra(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h, 601); }},
    {"nv12_to_bgra_bt709",
     [](const call& c) { nv12_to_bgra_bt709(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h); }},
    {"nv12_to_rgba",
     [](const call& c) { nv12_to_rgba(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h, 601); }},
    {"nv12_to_rgba_bt709",
     [](const call& c) { nv12_to_rgba_bt709(c.p[0], c.row(1), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h); }},
    // 10-bit planar 4:2:0
    {"i010_to_uyvy",
     [](const call& c) {
         // Luma samples take two bytes, hence row(2). Each chroma plane has half as many two-byte
         // samples, which comes to w bytes, so row(1) is its full row and not an eight-bit stride.
         i010_to_uyvy(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.row(2), c.w, c.h);
     }},
    {"i010_to_nv12",
     [](const call& c) {
         // One stride serves both destinations. NV12 luma is w bytes per row, and its chroma is w
         // / 2 pairs of two bytes, so the row length is the same for p[3] and p[4].
         i010_to_nv12(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.p[4], c.row(1), c.w, c.h);
     }},
    {"i010_to_p216",
     [](const call& c) {
         // Both destination planes take row(2): one 16-bit luma sample per pixel, and one 16-bit
         // pair for every two pixels of chroma.
         i010_to_p216(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.row(2), c.p[4], c.row(2), c.w,
                      c.h);
     }},
    {"i010_to_bgra_bt2020",
     [](const call& c) {
         i010_to_bgra_bt2020(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.row(4), c.w, c.h);
     }},
    {"i010_to_rgba_bt2020",
     [](const call& c) {
         i010_to_rgba_bt2020(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.row(4), c.w, c.h);
     }},
    {"i010_to_bgra_bt709",
     [](const call& c) {
         i010_to_bgra_bt709(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.row(4), c.w, c.h);
     }},
    {"i010_to_rgba_bt709",
     [](const call& c) {
         i010_to_rgba_bt709(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(1), c.p[3], c.row(4), c.w, c.h);
     }},
    // 16-bit semi-planar 4:2:0
    {"p016_to_uyvy", [](const call& c) { p016_to_uyvy(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.w, c.h); }},
    {"p016_to_nv12",
     [](const call& c) { p016_to_nv12(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.p[3], c.row(1), c.w, c.h); }},
    {"p016_to_p216",
     [](const call& c) { p016_to_p216(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(2), c.p[3], c.row(2), c.w, c.h); }},
    {"p016_to_bgra_bt2020",
     [](const call& c) { p016_to_bgra_bt2020(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(4), c.w, c.h); }},
    {"p016_to_rgba_bt2020",
     [](const call& c) { p016_to_rgba_bt2020(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(4), c.w, c.h); }},
    {"p016_to_bgra_bt709",
     [](const call& c) { p016_to_bgra_bt709(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(4), c.w, c.h); }},
    {"p016_to_rgba_bt709",
     [](const call& c) { p016_to_rgba_bt709(c.p[0], c.row(2), c.p[1], c.row(2), c.p[2], c.row(4), c.w, c.h); }},
    // Packed 4:2:2 to RGB
    {"uyvy_to_bgra", [](const call& c) { uyvy_to_bgra(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h, 601); }},
    {"uyvy_to_rgba", [](const call& c) { uyvy_to_rgba(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h, 601); }},
    {"uyvy_to_bgrx", [](const call& c) { uyvy_to_bgrx(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h, 601); }},
    {"uyvy_to_rgbx", [](const call& c) { uyvy_to_rgbx(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h, 601); }},
    {"uyvy_to_bgra_bt709", [](const call& c) { uyvy_to_bgra_bt709(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h); }},
    {"uyvy_to_rgba_bt709", [](const call& c) { uyvy_to_rgba_bt709(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h); }},
    {"uyvy_to_bgrx_bt709", [](const call& c) { uyvy_to_bgrx_bt709(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h); }},
    {"uyvy_to_rgbx_bt709", [](const call& c) { uyvy_to_rgbx_bt709(c.p[0], c.row(2), c.p[1], c.row(4), c.w, c.h); }},
    {"uyva_to_bgra",
     [](const call& c) { uyva_to_bgra(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h, 601); }},
    {"uyva_to_rgba",
     [](const call& c) { uyva_to_rgba(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h, 601); }},
    {"uyva_to_bgra_bt709",
     [](const call& c) { uyva_to_bgra_bt709(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h); }},
    {"uyva_to_rgba_bt709",
     [](const call& c) { uyva_to_rgba_bt709(c.p[0], c.row(2), c.p[1], c.row(1), c.p[2], c.row(4), c.w, c.h); }},
    // Audio: samples and channels take the place of width and height.
    {"s16_planar_to_float_planar",
     [](const call& c) {
         // With -8 samples and -4 channels the product is 32, the same false positive count as for
         // a picture. The planar strides lead from one channel to the next and are in bytes: two
         // per 16-bit sample, four per float.
         s16_planar_to_float_planar(reinterpret_cast<const int16_t*>(c.p[0]), c.row(2), c.df(1), c.row(4), c.w, c.h,
                                    1.0f);
     }},
    {"float_planar_to_float_planar",
     [](const call& c) { float_planar_to_float_planar(c.f(0), c.row(4), c.df(1), c.row(4), c.w, c.h, 0.5f); }},
    {"float_planar_to_s16_interleaved",
     [](const call& c) {
         // The interleaved side has no stride parameter, so sizes and the planar stride are all
         // that the function has to go by. Changing the sign affects only the planar stride here.
         float_planar_to_s16_interleaved(c.f(0), c.row(4), reinterpret_cast<int16_t*>(c.p[1]), c.w, c.h, 1.0f);
     }},
    {"s16_interleaved_to_float_planar",
     [](const call& c) {
         // Mirrors the entry above: the stride belongs to the planar float destination, and the
         // interleaved source is passed without one.
         s16_interleaved_to_float_planar(reinterpret_cast<const int16_t*>(c.p[0]), c.df(1), c.row(4), c.w, c.h, 1.0f);
     }},
};

// Storage obtained from the aligned form of operator new[] must be released through the aligned
// form of operator delete[] with the same alignment. The default deleter of unique_ptr would use
// an ordinary delete[], which is undefined behaviour for this memory.
struct aligned_delete {
    // The 64 must stay equal to the alignment used for the allocation in guarded_buffers. No
    // destructor calls are needed, because the elements are plain bytes.
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(64)); }
};

// Each buffer holds its own pattern (no two neighbouring bytes alike), so a
// copy from one plane into another, a byte swap or a fill all show.
uint8_t pattern(int plane, size_t b) { return uint8_t((b * 7 + b / 251 + size_t(plane) * 61) ^ 0x5A); }

// Owns the memory for one call and knows what it should still contain afterwards. No copy of the
// original bytes is kept: changed() recomputes pattern() for each position, so construction and
// comparison must use the same function and the same plane index.
struct guarded_buffers {
    // The deleter is part of the pointer type, so each buffer is released correctly when the
    // object goes out of scope, including when a later allocation in the constructor throws.
    std::unique_ptr<uint8_t[], aligned_delete> storage[plane_count];

    // After construction every byte of every buffer is defined. That matters because an entry may
    // read its sources and changed() reads everything.
    guarded_buffers()
    {
        for (int i = 0; i < plane_count; ++i) {
            // The 64-byte alignment carries over to the plane start, since the offset 16384 is a
            // multiple of 64. The memory arrives uninitialised and is filled by the next loop.
            storage[i].reset(static_cast<uint8_t*>(::operator new[](buffer_bytes, std::align_val_t(64))));
            // Plane 0 begins 0x5A, 0x5D, 0x54 and plane 1 begins 0x67. At one offset any two
            // planes differ, because multiples of 61 up to 5 * 61 stay distinct modulo 256. The
            // sum-of-differences entry relies on this: comparing even one pixel of planes 0 and 1
            // would return more than 0.
            for (size_t b = 0; b < buffer_bytes; ++b) storage[i][b] = pattern(i, b);
        }
    }
    // The first plane whose buffer changed, or -1.
    int changed() const
    {
        // All planes are scanned in full, sources included, so a write through a source pointer
        // counts as a failure too. The scan stops at the first mismatch and gives the plane but
        // not the offset.
        for (int i = 0; i < plane_count; ++i)
            for (size_t b = 0; b < buffer_bytes; ++b)
                if (storage[i][b] != pattern(i, b)) return i;
        // A plane index is never negative, so -1 cannot be confused with a changed plane 0.
        return -1;
    }
};

// Runs each table entry for each instruction set, size and stride sign, and compares all buffers
// after every single call. There are 14 sizes and 2 signs, so an entry is called 28 times per
// instruction set.
TEST(empty_picture, no_entry_writes_a_byte)
{
    // The first four sizes with both values negative multiply to 32 and the fifth to 30, so a
    // check on the product alone would let them through. For -8 by -4 at two bytes per pixel that
    // would mean a run of 64 bytes. The other sizes have a product of 0 or less, which a test of
    // the product would stop.
    struct size {
        int32_t w, h;
    };
    // Negative sizes on both axes, on one axis, zero sizes, and a single row
    // or column (one-row pictures take the single-run path).
    const size sizes[] = {{-8, -4}, {-16, -2}, {-32, -1}, {-1, -32}, {-6, -5}, {-8, 4}, {8, -4},
                          {-2, 1},  {1, -2},   {0, 4},    {4, 0},    {0, 0},   {0, -3}, {-3, 0}};
    // The SSE4.1 set is tested on every machine, even where a better one is available, so its
    // kernels are not skipped on newer processors.
    std::vector<isa> sets{isa::sse41};
    // AVX2 is added only when it is reported as the best set, since running its instructions on a
    // processor without them would crash the test.
    if (best_isa() == isa::avx2) sets.push_back(isa::avx2);
    for (isa set : sets) {
        // A fatal check, because carrying on with another set active would report results under
        // the wrong name in the failure message.
        ASSERT_TRUE(force_isa(set));
        // The instruction set is the outermost loop, so it is switched once per set and stays
        // fixed for the whole table.
        for (const entry& e : entries)
            for (const size& s : sizes)
                for (int32_t sign : {1, -1}) {
                    // Built afresh for every call, which costs six fills of 32768 bytes but keeps
                    // failures separate: bytes damaged by one call cannot be reported against the
                    // next. It is declared before the call structure that points into it.
                    guarded_buffers b;
                    call c{};
                    // The plane start lies 16384 bytes into the buffer, so rows may be walked
                    // backwards through a negative stride or forwards through a positive one and
                    // still land on guard bytes.
                    for (int i = 0; i < plane_count; ++i) c.p[i] = b.storage[i].get() + plane_at;
                    c.w = s.w;
                    c.h = s.h;
                    // Must be set before the entry runs, as row() multiplies by it. When the width
                    // is 0 every stride is 0 and both signs produce the same call; for other
                    // widths the second pass breaks the match between stride and signed row
                    // length.
                    c.sign = sign;
                    e.run(c);
                    // Kept in a variable because the value is needed twice, for the check and for
                    // the plane number in the message, and the scan covers all six buffers.
                    const int changed = b.changed();
                    // A non-fatal check, so one faulty entry does not hide others. The message
                    // names the entry, size, stride sign and instruction set, which is enough to
                    // repeat the single call that failed.
                    EXPECT_EQ(changed, -1) << e.name << " width " << s.w << " height " << s.h << " strides "
                                           << (sign > 0 ? "of the signed row length" : "negated")
                                           << (set == isa::avx2 ? ", avx2" : ", sse4.1") << ": plane " << changed
                                           << " written";
                }
    }
    // The forced choice outlasts the loop, so the best set is selected again for tests that run
    // later in the same process.
    force_isa(best_isa());
}

}  // namespace
