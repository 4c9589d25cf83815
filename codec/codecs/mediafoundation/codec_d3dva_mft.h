#pragma once
// The hardware video decoder: a transform that decodes M2V1, H264 and HEVC
// into graphics textures on one adapter chosen from the process's list.
// Each picture is copied into a CPU-readable texture during the call that
// drains it and read back at the next call, so no call waits for the copy.
// Pictures come out as "NV12", or "P216" for HEVC deeper than 8 bits.
#include "codec/codecs/mediafoundation/gpu_device.h"
#include "codec/codecs/mediafoundation/mft_video_stream.h"
#include "codec/codecs/video/video_codec_factory.h"

#include <deque>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

class codec_d3dva_mft final : public codec_interface::video {
public:
    using gpu_device = video_codec_impl::gpu_device;
    using gpu_adapter = video_codec_impl::gpu_adapter;

    // Usable for M2V1, H264 and HEVC without the "software" flag, at
    // 1280 x 720 pixels or more unless the "hardware" flag is set, once a
    // graphics-aware transform started on a chosen adapter.
    codec_d3dva_mft(const video_frame_info& input, frame_data first, decoder_flags flags,
                    const preferred_gpu_list& gpus);
    ~codec_d3dva_mft() override;

    bool submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload) override;
    bool fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;
    // No adapter was chosen although one could have decoded the stream but
    // matched no entry of the preferred list.
    bool excluded_gpu = false;

private:
    // A picture copied to a staging texture, waiting to be read.
    struct readback_frame {
        staging_texture staging;
        std::int64_t time = 0;
        video_frame_info info{};
        std::string text;
    };

    bool set_up(const video_frame_info& input, frame_data first, const preferred_gpu_list& gpus);
    bool prepare_transform(mf::attribute_store& attributes, const video_frame_info& input,
                           const preferred_gpu_list& gpus, bool& stop);
    bool negotiate_output();
    bool pump(video_frame_info& out);
    void take_picture(const mf::sample_ptr& sample);

    mf_initialize mf_;
    com_initialize com_;
    mft_video_stream stream_;
    std::shared_ptr<gpu_device> gpus_;
    gpu_adapter adapter_;
    std::deque<readback_frame> ready_;
    std::deque<staging_texture> pool_;
    readback_frame current_;
    bool mapped_ = false;
    bool has_current_ = false;
    d3d::mapped_texture map_{};
};

}  // namespace details::video_codec_impl

video_codec_ptr codec_d3dva_mft_candidate(video_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
