#pragma once
// The colour conversion stage: writes a decoded YUV picture into the caller's
// buffer in the FourCC the caller asked for. Stateless; one kernel per call.
#include "codec/codecs/interface/codec_interface.h"

#include <cstdint>
#include <memory>

namespace Zurudezave::ZAV::Codecs::details {

// A decoded picture as decoders hand it over: eight plane pointers and eight
// byte strides, the leading fields of the decoder library's frame. Plane 0 is
// luma; planes 1 and 2 Cb and Cr, or plane 1 interleaved CbCr; plane 3 alpha.
struct decoded_picture {
    const std::uint8_t* data[8] = {};
    std::int32_t linesize[8] = {};
};

// Each operation converts `wanted.xres` x `wanted.yres` pixels of the source
// into `destination` (planes laid out by the wanted FourCC; see
// codec_types.h) and returns true; for a FourCC it does not produce it
// returns false and writes nothing.
class color_conversion {
public:
    virtual ~color_conversion() = default;
    virtual bool from_i420(const decoded_picture& source, const video_frame_info& wanted, frame_buffer destination) const = 0;
    virtual bool from_i422(const decoded_picture& source, const video_frame_info& wanted, frame_buffer destination) const = 0;
    virtual bool from_i422_alpha(const decoded_picture& source, const video_frame_info& wanted,
                                 frame_buffer destination) const = 0;
    virtual bool from_nv12(const decoded_picture& source, const video_frame_info& wanted, frame_buffer destination) const = 0;
    virtual bool from_i010(const decoded_picture& source, const video_frame_info& wanted, frame_buffer destination) const = 0;
    virtual bool from_p016(const decoded_picture& source, const video_frame_info& wanted, frame_buffer destination) const = 0;
};

// The stage over the SIMD kernel library.
std::shared_ptr<color_conversion> make_color_conversion();

}  // namespace Zurudezave::ZAV::Codecs::details
