#pragma once
// The software video decoder: a transform without graphics device that
// decodes M2V1, H264 and HEVC into one memory buffer owned by the codec.
// Pictures come out as "NV12", or "P216" for HEVC deeper than 8 bits.
#include "codec/codecs/mediafoundation/mft_video_stream.h"
#include "codec/codecs/video/video_codec_factory.h"

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

class codec_sw_mft final : public codec_interface::video {
public:
    // Usable for M2V1, H264 and HEVC without the "hardware" flag, once a
    // transform started its stream.
    codec_sw_mft(const video_frame_info& input, frame_data first, decoder_flags flags);
    ~codec_sw_mft() override;

    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload) override;
    bool fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

private:
    struct current_picture {
        std::int64_t time = 0;
        video_frame_info info{};
        std::string text;
    };

    bool negotiate_output();
    bool pump(video_frame_info& out);

    mf_initialize mf_;
    com_initialize com_;
    mft_video_stream stream_;
    mf::sample_ptr output_sample_;
    mf::media_buffer_ptr output_buffer_;
    std::int32_t output_width_ = 0;
    std::int32_t output_height_ = 0;
    std::int32_t output_stride_ = 0;
    current_picture current_;
};

}  // namespace details::video_codec_impl

video_codec_ptr codec_sw_mft_candidate(video_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
