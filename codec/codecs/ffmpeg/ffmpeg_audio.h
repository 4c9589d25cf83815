#pragma once
// AAC (audio FourCC 255) through libavcodec's decoder (loaded at run time),
// delivered as planar float ("FLTp").
#include "codec/codecs/audio/audio_codec_factory.h"
#include "codec/codecs/ffmpeg/ffmpeg_dynamic_loading.h"
#include "codec/codecs/ffmpeg/time_stamp_queue.h"

#include <cstdint>

namespace Zurudezave::ZAV::Codecs {

namespace details::audio_codec_impl {

class ffmpeg final : public codec_interface::audio {
public:
    // Usable when the libraries are there, the FourCC is 255, the payload's
    // header is sound (a keyframe's extra data become the decoder's
    // configuration) and the decoder opens.
    ffmpeg(const audio_frame_info& input, frame_data payload,
           const ffmpeg_dynamic_loading& av = ffmpeg_dynamic_loading::instance());
    ~ffmpeg() override;

    bool submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload) override;
    bool fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

    // How a decoded block of a sample format reaches planar float.
    enum class sample_route { s16_interleaved, float_interleaved, float_planar, none };
    static sample_route route_of(int sample_format);

private:
    struct time_stamp {
        std::int64_t dts = 0;
        std::int64_t timecode = 0;
        std::int64_t timestamp = 0;
    };

    bool receive(audio_frame_info& out, const audio_frame_info& templ);

    const ffmpeg_dynamic_loading& av_;
    AVCodecContext* context_ = nullptr;
    AVCodecParameters* parameters_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    time_stamp_queue<time_stamp> time_stamps_;
};

}  // namespace details::audio_codec_impl

audio_codec_ptr ffmpeg_audio_candidate(audio_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
