#pragma once
// Tells whether an HEVC stream's pictures are deeper than 8 bits, from its
// sequence parameter set. The decoders that must pick their output surface
// (8-bit NV12 or 16-bit P010) before configuring call this on a keyframe's
// extra data or on the frame data itself.
#include <cstdint>

namespace Zurudezave::ZAV::Codecs {

// Finds the first SPS NAL unit (after a 3- or 4-byte start code) in the
// buffer and reads it as far as the two bit depths. Returns true when luma or
// chroma is deeper than 8 bits. When an SPS was read, *found (if given) is set
// to true; otherwise it is left as it was, so callers clear it first. A null
// or empty buffer, or one without an SPS, gives false. Reads never pass
// data + length: an SPS cut short reads as if padded with zero bits.
bool hevc_sps_high_bit_depth(const std::uint8_t* data, std::uint32_t length, bool* found = nullptr);

}  // namespace Zurudezave::ZAV::Codecs
