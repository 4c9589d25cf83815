#pragma once
// A stream's parameter sets (the extra data of a keyframe's header) put into
// a codec context, where the decoders expect them: allocated by the library
// with zeroed padding behind them, since the parsers read whole words past
// the last byte.
#include "codec/codecs/ffmpeg/ffmpeg_dynamic_loading.h"
#include "codec/codecs/interface/codec_types.h"
#include "codec/codecs/interface/compressed_frame_header.h"

namespace Zurudezave::ZAV::Codecs::details {

// Copies `extra` into the context's extra data, reallocating only when the
// size differs. An empty range leaves the context's extra data as they are.
// false when the memory cannot be had (the context then has none).
bool set_codec_extradata(const ffmpeg_dynamic_loading& av, AVCodecContext* context, frame_data extra);

// Hands one checked frame to the decoder: a keyframe's parameter sets first,
// then the coded data in `packet`, which only borrows the payload (without a
// buffer of its own the library copies it, with its padding, before the call
// returns). false when the frame is too long for the library, the extra data
// cannot be stored, or the decoder refuses the packet.
bool send_compressed_frame(const ffmpeg_dynamic_loading& av, AVCodecContext* context, AVPacket* packet,
                           const compressed_frame& frame);

}  // namespace Zurudezave::ZAV::Codecs::details
