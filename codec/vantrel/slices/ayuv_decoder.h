#pragma once
// The portable decode path to AYUV pixels: each macroblock of a slice is read
// from the stream (its blocks, then in the layouts with run-coded alpha the
// two alpha halves), its DC prediction undone, every block reconstructed in
// the reference mode of the picture, and the macroblock stored as AYUV, in
// the walk of slice_walk.h. Every FourCC decodes this way to csAYUV.
//
// Bad data is an error of its slice: an invalid or truncated code, a run past
// a block's last coefficient or an alpha half's last byte, or reference
// records the slice's buffer lacks. Nothing is written outside the picture,
// the blocks or the buffer.
#include "codec/vantrel/frame/codec_context.h"

#include <cstdint>
#include <span>

namespace vantrel {

// Decodes one slice into the AYUV plane at out.plane0 (4 bytes per pixel:
// alpha, Y, Cb, Cr). Pictures without alpha get opaque alpha.
bool decode_slice_ayuv(codec_context& context, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference);

// Puts decode_slice_ayuv in the frame layer's table for csAYUV output of
// every dispatcher; idempotent.
void register_ayuv_decoders();

}  // namespace vantrel
