#pragma once
// H264, HEVC and VP90 through libavcodec (loaded at run time), each decoded
// picture written in the caller's FourCC by the colour conversion stage.
// Needs the "licensed" decoder flag. The intra codec's own FourCCs are not
// taken: that format has exactly one decoder here, the system's own.
#include "codec/codecs/color/color_conversion.h"
#include "codec/codecs/ffmpeg/ffmpeg_dynamic_loading.h"
#include "codec/codecs/ffmpeg/time_stamp_queue.h"
#include "codec/codecs/interface/codec_interface.h"
#include "codec/codecs/video/video_codec_factory.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

class ffmpeg final : public codec_interface::video {
public:
    // Usable when the libraries are there, the FourCC is one of the three,
    // the flags carry "licensed", the payload's header is sound (its extra
    // data, on a keyframe, become the decoder's parameter sets) and the
    // decoder opens.
    ffmpeg(const video_frame_info& input, frame_data payload, decoder_flags flags,
           const ffmpeg_dynamic_loading& av = ffmpeg_dynamic_loading::instance());
    ~ffmpeg() override;

    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload) override;
    bool fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

    // The libavcodec decoder for a FourCC, AV_CODEC_ID_NONE for any other.
    static AVCodecID codec_id_of(std::uint32_t fourcc);

private:
    struct time_stamp {
        std::int64_t dts = 0;
        std::int64_t timecode = 0;
        std::int64_t timestamp = 0;
        std::string metadata;
    };

    // Takes the next decoded picture into the frame and describes it in
    // `out` from the template; see the .cpp for the results.
    bool receive(video_frame_info& out, const video_frame_info& templ);

    const ffmpeg_dynamic_loading& av_;
    std::uint32_t fourcc_ = 0;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    time_stamp_queue<time_stamp> time_stamps_;
    std::shared_ptr<color_conversion> conversion_;
};

}  // namespace details::video_codec_impl

video_codec_ptr ffmpeg_candidate(video_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
