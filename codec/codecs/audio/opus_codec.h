#pragma once
// Opus frames through the libopus multistream decoder, one pending decoded
// frame at a time, delivered as planar float ("FLTp").
#include "codec/codecs/audio/audio_codec_factory.h"

#include <cstdint>
#include <vector>

struct OpusMSDecoder;

namespace Zurudezave::ZAV::Codecs {
namespace details::audio_codec_impl {

class opus final : public codec_interface::audio {
public:
    explicit opus(const audio_frame_info& input);
    ~opus() override;

    bool submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload) override;
    bool fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination) override;

    bool not_usable = true;

    // The longest Opus packet (120 ms at 48 kHz) in samples per channel.
    static constexpr int max_frame_samples = 5760;

private:
    OpusMSDecoder* decoder_ = nullptr;
    std::uint32_t sample_rate_ = 0;
    std::uint32_t channels_ = 0;
    std::vector<float> decoded_;  // interleaved; empty when nothing is pending
};

}  // namespace details::audio_codec_impl

audio_codec_ptr opus_candidate(audio_candidate_request& request);

}  // namespace Zurudezave::ZAV::Codecs
