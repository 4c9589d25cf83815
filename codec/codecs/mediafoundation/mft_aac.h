#pragma once
// The AAC decoder over the platform's AAC decoder transform: raw AAC frames
// (FourCC 255, each behind a compressed frame header whose extra data are the
// stream's AudioSpecificConfig) become planar float ("FLTp").
#include "codec/codecs/audio/audio_codec_factory.h"
#include "codec/codecs/mediafoundation/mf_startup.h"

#include <deque>

namespace Zurudezave::ZAV::Codecs {

namespace details::audio_codec_impl {

class mft_aac final : public codec_interface::audio {
public:
    // Usable for FourCC 255 with a payload length that is not negative, once
    // an enumerated decoder transform accepted the raw AAC input type.
    mft_aac(const audio_frame_info& input, frame_data first);
    ~mft_aac() override;

    bool submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload) override;
    bool fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

private:
    struct pending_frame {
        std::int64_t time = 0;
        std::int64_t timecode = 0;
        std::int64_t timestamp = 0;
    };
    // The decoded block waiting to be fetched and what describes it.
    struct held_output {
        mf::media_buffer_ptr buffer;
        std::uint32_t samples = 0;
        std::int64_t timecode = 0;
        std::int64_t timestamp = 0;
    };

    bool negotiate_input(mf::transform& transform, const audio_frame_info& input, frame_data first);
    bool negotiate_output();
    void next_output(audio_frame_info& out);
    std::uint32_t bytes_per_sample() const;

    mf_initialize mf_;
    com_initialize com_;
    mf::transform_ptr transform_;
    bool streaming_ = false;
    std::uint32_t input_min_size_ = 0;
    mf::media_type_ptr output_type_;
    mf::media_guid output_subtype_ = mf::media_guid::none;
    std::uint32_t bits_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t rate_ = 0;
    mf::sample_ptr own_sample_;
    mf::media_buffer_ptr own_buffer_;
    held_output held_;
    std::deque<pending_frame> pending_;
    // The time fields of the frame submitted last, for outputs that match no
    // pending frame.
    std::int64_t last_timecode_ = 0;
    std::int64_t last_timestamp_ = 0;
};

}  // namespace details::audio_codec_impl

audio_codec_ptr mft_aac_candidate(audio_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
