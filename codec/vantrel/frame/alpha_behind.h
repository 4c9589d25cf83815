#pragma once
// Where a picture with alpha keeps it when no alpha plane is given: UYVA
// behind its pixel lines, P216 with alpha behind its chroma lines, in the
// same buffer. Encoder and decoders both find it here, so a picture decoded
// into the buffer it was coded from gets its alpha back in place.
#include <cstdint>

namespace vantrel {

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

}  // namespace vantrel
