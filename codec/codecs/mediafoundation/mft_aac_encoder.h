#pragma once
// The AAC encoder over the platform's AAC encoder transform: planar float
// ("FLTp") becomes raw AAC-LC frames, each handed out behind a compressed
// frame header with the two-byte AudioSpecificConfig as its extra data.
// Input at any rate is resampled, one converter per channel, to a rate the
// transform offers.
#include "codec/codecs/audio/audio_codec_factory.h"
#include "codec/codecs/audio/audio_resampler.h"
#include "codec/codecs/mediafoundation/mf_startup.h"

#include <deque>
#include <vector>

namespace Zurudezave::ZAV::Codecs {

namespace details::audio_codec_impl {

class mft_aac_encoder final : public codec_interface::audio {
public:
    // Usable for "FLTp" frames whose metadata names AAC in its `compress`
    // element, when the media platform is available.
    explicit mft_aac_encoder(const audio_frame_info& input);
    ~mft_aac_encoder() override;

    // The payload's pointer is channel 0 of the planar float input and its
    // length the byte distance from one channel to the next.
    bool submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload) override;
    // The destination's second field is its capacity in bytes.
    bool fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

    // The bytes of the AudioSpecificConfig in force (for tests and diagnostics).
    const std::uint8_t* audio_specific_config() const { return audio_specific_config_; }

private:
    struct configuration {
        std::uint32_t frame_channels = 0;
        std::uint32_t frame_rate = 0;
        std::uint32_t wanted_bit_rate = 0;
        std::uint32_t channels = 0;  // the encoder's
        std::uint32_t rate = 0;
        std::uint32_t bit_rate = 0;
    };
    struct pending_frame {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int64_t timecode = 0;
        std::int64_t timestamp = 0;
    };

    bool configure(const audio_frame_info& in);
    bool configure_transform();
    void reset();
    bool drain(audio_frame_info& out);

    mf_initialize mf_;
    com_initialize com_;
    std::uint32_t wanted_bit_rate_ = 96000;
    configuration config_;
    bool ready_ = false;  // the configuration in force succeeded
    mf::transform_ptr transform_;
    std::vector<audio_resampler> resamplers_;
    std::vector<float> scratch_;
    std::uint64_t samples_total_ = 0;
    mf::sample_ptr output_sample_;
    mf::media_buffer_ptr output_buffer_;
    std::uint8_t audio_specific_config_[2] = {};
    std::deque<pending_frame> pending_;
    // An encoded frame was described and not fetched yet, of this many bytes.
    bool has_output_ = false;
    std::uint32_t output_length_ = 0;
};

// The 16-bit AudioSpecificConfig of AAC-LC at this rate and channel count;
// false for a rate or count it cannot express.
bool aac_lc_audio_specific_config(std::uint32_t rate, std::uint32_t channels, std::uint8_t (&config)[2]);

// 100-ns units of `samples` at `rate`, rounded, without overflow.
std::int64_t samples_to_time(std::uint64_t samples, std::uint32_t rate);

}  // namespace details::audio_codec_impl

audio_codec_ptr mft_aac_encoder_candidate(audio_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
