#pragma once
// Our renderer at the end of the AAC graph: it accepts 16-bit integer or
// 32-bit float PCM, keeps every rendered sample (one reference each) until
// the caller collects it, and converts collected samples to planar float.
#include "codec/codecs/interface/codec_types.h"
#include "codec/codecs/interface/frame_info.h"
#include "platform/directshow/directshow.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

class aac_output_filter final : public platform::directshow::renderer_handler {
public:
    // Decoded samples kept for a caller that does not fetch; later ones are
    // dropped (about five seconds of AAC).
    static constexpr std::size_t max_queued_samples = 256;

    bool check_media_type(const platform::directshow::media_type& type) override;
    bool set_media_type(const platform::directshow::media_type& type) override;
    bool do_render_sample(const platform::directshow::sample_ref& sample) override;

    // With an empty destination (null pointer, zero distance), describes the
    // front sample in `out`. With a destination, converts the front sample
    // into it (it must match `wanted`), reports its start time, removes it and
    // describes the next one. `out` holds just its size when nothing is left.
    bool collect(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination,
                 std::int64_t* start_time);

    // Releases every queued sample; samples rendered afterwards are ignored.
    void stop();

private:
    std::mutex lock_;
    std::deque<platform::directshow::sample_ref> samples_;
    bool stopped_ = false;
    platform::directshow::wave_format format_;
};

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
