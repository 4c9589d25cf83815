#pragma once
// One decoder at a time for the latency test's decode thread: made by the
// codec factory for the first frame of a format, reused while FourCC and size
// stay, made again when they change.
#include <functional>
#include <memory>

#include "codec/codecs/interface/codec_interface.h"
#include "include/zav_recv.h"

namespace latency_app {

using video_decoder_ptr = std::shared_ptr<Zurudezave::ZAV::Codecs::codec_interface::video>;

// Makes a decoder for a frame, or returns null. The default is the codec
// front end's factory; tests pass decoders of their own.
using video_decoder_factory =
    std::function<video_decoder_ptr(const Zurudezave::ZAV::video_frame_info& input,
                                    Zurudezave::ZAV::Codecs::frame_data payload,
                                    Zurudezave::ZAV::Codecs::decoder_flags flags,
                                    const Zurudezave::ZAV::Codecs::preferred_gpu_list& gpus)>;

video_decoder_factory default_video_decoder_factory();

class decode_session {
public:
    decode_session(Zurudezave::ZAV::Codecs::decoder_flags mode_flags,
                   Zurudezave::ZAV::Codecs::preferred_gpu_list gpus,
                   video_decoder_factory factory = default_video_decoder_factory());

    // Drops the decoder and forgets the last input.
    void reset();
    // Submits one compressed frame; out then describes the next picture ready
    // to fetch (xres and yres 0 when none). False, with out all zero, when the
    // frame cannot be decoded.
    bool process(video_frame_info& out, const video_frame_info& in, Zurudezave::ZAV::Codecs::frame_data data);
    // The current decoder, for fetching; null when none.
    const video_decoder_ptr& decoder() const { return decoder_; }

private:
    video_frame_info last_input_{};
    video_decoder_ptr decoder_;
    const Zurudezave::ZAV::Codecs::decoder_flags mode_flags_;
    const Zurudezave::ZAV::Codecs::preferred_gpu_list gpus_;
    const video_decoder_factory factory_;
};

// The 40-byte header at the start of every long-GOP compressed payload.
struct compressed_frame_header_view {
    uint32_t header_size = 40;
    uint32_t fourcc = 0;
    uint16_t sequence = 0;
    bool keyframe = false;
};
// Reads the header fields the tester uses; false when fewer than 40 bytes.
bool read_compressed_frame_header(const uint8_t* data, size_t size, compressed_frame_header_view& header);
// The default header the tester's buffers start with: size 40, "H264", zeros.
void write_default_compressed_frame_header(uint8_t* data);

// The gate of the decode thread: true when the frame is to be skipped.
bool must_skip_frame(uint16_t& last_sequence, const video_frame_info& in, const uint8_t* data, size_t size);

}  // namespace latency_app
