#pragma once
// The two codec interfaces. Every decoder and encoder of the system is one of
// these, held by shared pointer and used by one thread at a time.
//
// submit_frame(out, in, payload): false when this codec cannot take the frame
// (out is then all zero); true when taken, with `out` describing the first
// picture (or block of samples) ready to fetch, or all zero when none is ready.
// A codec may keep the payload pointer until the matching fetch.
//
// fetch_output(out, wanted, destination): writes the ready output in the
// wanted format, then describes the next ready one in `out` (zero when none).
// true with a zero `out` when nothing was waiting; false when the wanted record
// does not match, the format cannot be produced or the conversion fails.
#include "codec/codecs/interface/codec_types.h"
#include "codec/codecs/interface/frame_info.h"

namespace Zurudezave::ZAV::Codecs::codec_interface {

class video {
public:
    virtual ~video() = default;
    virtual bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload) = 0;
    virtual bool fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination) = 0;

    video() = default;
    video(const video&) = delete;
    video& operator=(const video&) = delete;
};

class audio {
public:
    virtual ~audio() = default;
    virtual bool submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload) = 0;
    virtual bool fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination) = 0;

    audio() = default;
    audio(const audio&) = delete;
    audio& operator=(const audio&) = delete;
};

}  // namespace Zurudezave::ZAV::Codecs::codec_interface
