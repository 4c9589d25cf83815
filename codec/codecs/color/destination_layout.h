#pragma once
// Where the colour conversion stage puts the planes of a wanted picture in
// the caller's buffer, and how many bytes from the buffer's start they span.
// One rule serves both, so a buffer sized by it is the buffer the kernels
// write into:
//   UYVY, BGRA, BGRX, RGBA, RGBX  H rows at the stride S
//   NV12  H luma rows, then H / 2 CbCr rows (rounded down) at S
//   P216  H luma rows, then H chroma rows at S
//   UYVA  H UYVY rows, then H alpha rows at S / 2
// The chroma or alpha plane starts at H x S.
#include "codec/codecs/interface/codec_types.h"
#include "codec/codecs/interface/frame_info.h"

#include <cstdint>

namespace Zurudezave::ZAV::Codecs::details {

struct destination_layout {
    std::int64_t second_plane = 0;     // byte offset of the chroma or alpha plane (H x S)
    std::int32_t second_stride = 0;    // its stride
    std::int64_t bytes = 0;            // span from the first byte; 0 when no positive span exists
};

// The layout for `wanted` (FourCC, xres, yres) at the stride `stride`. The
// span is given only for a positive size and a positive stride no shorter
// than the first plane's row; bottom-up pictures (negative strides) keep
// their placement but have no span from the buffer's start.
destination_layout layout_of(const video_frame_info& wanted, std::int32_t stride);

// True when `capacity` bytes at destination.data hold the whole picture.
bool destination_fits(const video_frame_info& wanted, frame_buffer destination, std::int64_t capacity);

}  // namespace Zurudezave::ZAV::Codecs::details
