#pragma once
// The decode slice coders of the kernel path: one slice of a picture (or of
// one field) decoded by the row decoders straight into the caller's layout,
// one row-decoder call per macroblock row of the slice, one for its bottom
// partial row and, in slice 3, one per macroblock of the right-edge column.
// They read exactly the macroblocks the encode slice coders write, in the
// walk of the frame layer's slice layout: every line of the bottom row (one
// line included) and every column of the right edge (one column included).
//
// Outputs: UYVY, YUY2 (with or without an alpha plane), UYVA, NV12, NV16,
// NV24 (with or without an alpha plane), P216, P216A, and the RGB layouts
// BGRA, RGBA, BGR24 and RGB24 (a 24-bit picture with or without an alpha
// plane) under the context's matrix, stored top-down or, with a negative
// stride, bottom-up. Given no alpha plane, UYVA's alpha goes behind the
// pixel lines and P216A's behind the chroma plane, where the encoder reads
// them from the same buffer (frame/picture_planes.h). A context that
// keeps reference records decodes through the portable path first (the row
// decoders keep no records) and is then written in the same layouts.
//
// Every fault is an error of the slice: a bad code, a run or alpha position
// past its block, a skip run past the row, codes past the slice's data, or
// planes whose strides cannot hold the picture's lines (a packed line or a
// 4:2:0 / 4:2:2 CbCr line must hold ceil(width / 2) whole pairs; an RGB
// stride's magnitude a whole line). Nothing
// outside the picture's pixels and those pairs is written.
#include "codec/vantrel/frame/codec_context.h"

#include <cstdint>
#include <span>

namespace vantrel {

bool decode_slice_yuy2_uyvy(codec_context& context, const decode_planes& out, slice_input in, int field, int slice,
                            std::span<std::uint8_t> reference);
bool decode_slice_uyva(codec_context& context, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference);
bool decode_slice_nv12(codec_context& context, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference);
bool decode_slice_nv16(codec_context& context, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference);
bool decode_slice_nv24(codec_context& context, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference);
bool decode_slice_rgb(codec_context& context, const decode_planes& out, slice_input in, int field, int slice,
                      std::span<std::uint8_t> reference);
bool decode_slice_p216(codec_context& context, const decode_planes& out, slice_input in, int field, int slice,
                       std::span<std::uint8_t> reference);

// The entries for every dispatcher and alpha flag in the frame layer's
// table, the row decoders in the row entry's mode table, and the row entry
// behind the frame layer's row frames; idempotent.
void register_slice_decoders();

// The whole intra codec at load time: init_intra_codec, then the above.
bool init_intra_decoding();

}  // namespace vantrel
