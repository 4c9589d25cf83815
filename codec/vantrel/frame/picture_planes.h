#pragma once
// Where a picture lies in the caller's buffer: the bytes a line of each
// YCbCr layout holds, and where a picture with alpha keeps it when no alpha
// plane is given (UYVA behind its pixel lines, P216 with alpha behind its
// chroma lines). Encoder and decoders both go by these, so a picture decoded
// into the buffer it was coded from gets its alpha back in place, and a
// buffer that one frame kind takes the other takes too.
#include "codec/vantrel/frame/format_tables.h"
#include "codec/vantrel/frame/kernel_context.h"

#include <cstdint>

namespace vantrel {

// A plane-0 line's bytes at width w: packed YCbCr lines hold whole pixel
// pairs.
inline std::int64_t plane0_line_bytes(pixel_layout layout, std::int32_t w)
{
    switch (layout) {
    case layout_uyvy: case layout_yuy2: return 4 * ((std::int64_t(w) + 1) / 2);
    case layout_bgra: case layout_rgba: return 4 * std::int64_t(w);
    case layout_bgr24: case layout_rgb24: return 3 * std::int64_t(w);
    case layout_p216: return 2 * std::int64_t(w);
    default: return std::int64_t(w);
    }
}

// A CbCr line's bytes at width w: whole pairs, two bytes a sample for P216,
// a pair a pixel for NV24.
inline std::int64_t plane1_line_bytes(pixel_layout layout, std::int32_t w)
{
    if (layout == layout_nv24) return 2 * std::int64_t(w);
    const std::int64_t pair_bytes = layout == layout_p216 ? 4 : 2;
    return pair_bytes * ((std::int64_t(w) + 1) / 2);
}

// Bytes from a UYVA picture's first pixel line to its first alpha line,
// whose lines are half a stride apart. `frame_lines` counts the frame's
// lines when a field is coded (every one of an odd count), else twice the
// picture's. A stride of two pixel lines or more is a field's: the frame's
// lines come first, and the second field starts one alpha line down.
inline std::int64_t uyva_alpha_offset(std::int32_t stride, std::int32_t width, std::int64_t frame_lines, int field)
{
    const std::int64_t s = stride;
    if (s < 4 * std::int64_t(width)) return s * (frame_lines / 2);
    return s / 2 * frame_lines - (field != 0 ? s / 4 : 0);
}

// Bytes from a P216 picture's first chroma line to its first alpha line,
// at the chroma stride: a frame's lines of chroma when a field is coded,
// whose plane 1 is one line down for the second field and steps over two.
inline std::int64_t p216_alpha_offset(std::int32_t stride, std::int64_t frame_lines)
{
    return std::int64_t(stride) * frame_lines / 2;
}

// The alpha plane and its stride that a UYVA or P216-with-alpha picture
// keeps behind its planes; none for other colour spaces or missing planes.
struct alpha_place {
    std::uint8_t* plane = nullptr;
    std::int32_t stride = 0;
};
inline alpha_place alpha_behind(color_space space, std::uint8_t* plane0, std::uint8_t* plane1, std::int32_t stride0,
                                std::int32_t width, std::int64_t frame_lines, int field)
{
    if (space == csUYVA && plane0) return {plane0 + uyva_alpha_offset(stride0, width, frame_lines, field), stride0 / 2};
    if (space == csP216A && plane1) return {plane1 + p216_alpha_offset(stride0, frame_lines), stride0};
    return {};
}

}  // namespace vantrel
