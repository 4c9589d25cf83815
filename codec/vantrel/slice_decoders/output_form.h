#pragma once
// Where the pixels of one output layout go: the bytes a pixel takes in
// plane 0 and in the CbCr plane, how plane 1 steps, and the alpha sample.
#include "codec/vantrel/frame/kernel_context.h"
#include "codec/vantrel/frame/picture_planes.h"

#include <cstdint>

namespace vantrel {

struct output_form {
    pixel_layout layout;
    std::int32_t plane0_pixel_bytes;    // UYVY, YUY2, P216: 2; NV12, NV16, NV24: 1
    bool has_plane1;                    // a separate CbCr plane
    std::int32_t plane1_stride_factor;  // plane 1 line step in plane 0 strides
    std::int32_t plane1_lines_per_row;  // CbCr lines of one macroblock row
    std::int32_t plane1_pixel_bytes;    // CbCr bytes per pixel (a pair's over two pixels)
    std::int32_t alpha_bytes;           // 1, or 2 for the 16-bit alpha plane

    // A line's bytes at width w, whole pixel pairs included.
    std::int64_t plane0_line_bytes(std::int32_t w) const { return vantrel::plane0_line_bytes(layout, w); }
    std::int64_t plane1_line_bytes(std::int32_t w) const { return vantrel::plane1_line_bytes(layout, w); }
    // CbCr lines below plane 1's pointer that belong to the picture: a 4:2:0
    // frame of h lines has ceil(h / 2), a field every other one from its
    // first. A field pair whose height is 2 mod 4 gives its second field one
    // CbCr line more than the frame holds: that line is not stored.
    std::int64_t plane1_lines(std::int32_t frame_height, bool whole_frame, int field) const
    {
        const std::int64_t lines = layout == layout_nv12 ? (std::int64_t(frame_height) + 1) / 2 : frame_height;
        return whole_frame ? lines : (lines - field + 1) / 2;
    }
};

}  // namespace vantrel
