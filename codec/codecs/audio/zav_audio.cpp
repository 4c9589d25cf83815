#include "codec/codecs/audio/zav_audio.h"

#include <cstdint>
#include <cstring>

namespace Zurudezave::ZAV::Codecs {
namespace details::audio_codec_impl {

namespace {

constexpr std::uint32_t fourcc_fowt = fourcc("fowt");
constexpr std::uint32_t fourcc_fltp = fourcc("FLTp");

// The payload comes from the network and need not be aligned: every value is
// read through memcpy.
float scale_at(const std::uint8_t* data, std::uint64_t channel)
{
    float s;
    std::memcpy(&s, data + channel * sizeof(float), sizeof s);
    return s;
}

std::int16_t sample_at(const std::uint8_t* data, std::uint64_t index)
{
    std::int16_t v;
    std::memcpy(&v, data + index * sizeof v, sizeof v);
    return v;
}

// Channels with a scale other than exactly 0 (a NaN scale counts as not 0).
std::uint64_t sounding_channels(const std::uint8_t* scales, std::uint32_t channels)
{
    std::uint64_t sounding = 0;
    for (std::uint32_t c = 0; c < channels; ++c) sounding += scale_at(scales, c) != 0.0f ? 1 : 0;
    return sounding;
}

}  // namespace

bool fowt_payload_complete(const audio_frame_info& info, frame_data payload)
{
    if (payload.length < 0) return false;
    const std::uint64_t length = static_cast<std::uint64_t>(payload.length);
    const std::uint64_t scales_bytes = std::uint64_t(info.no_channels) * sizeof(float);
    if (scales_bytes > length) return false;
    if (info.no_channels == 0) return true;
    if (!payload.data) return false;
    const std::uint64_t sounding = sounding_channels(payload.data, info.no_channels);
    if (sounding == 0 || info.no_samples == 0) return true;
    // N x K 16-bit samples must fit in what follows the scales; divided rather
    // than multiplied so that no product can overflow.
    const std::uint64_t sample_room = (length - scales_bytes) / sizeof(std::int16_t);
    return sample_room / sounding >= info.no_samples;
}

zav_audio::zav_audio(const audio_frame_info& input)
{
    not_usable = true;
    if (input.fourcc != fourcc_fowt) return;
    not_usable = false;
}

bool zav_audio::submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload)
{
    // A frame whose payload cannot hold what its record announces is refused
    // here, so that no caller is told of samples that cannot be produced.
    if (in.fourcc != fourcc_fowt || !fowt_payload_complete(in, payload)) {
        out = {};
        return false;
    }
    pending_ = payload;
    pending_info_ = in;
    out = in;
    out.fourcc = fourcc_fltp;
    return true;
}

bool zav_audio::fetch_output(audio_frame_info& out, const audio_frame_info& wanted_record,
                             frame_buffer destination)
{
    const audio_frame_info wanted = wanted_record;  // the caller may pass `out` itself
    out = {};
    if (!pending_.data || pending_.length <= 0) return true;
    if (wanted.no_samples != pending_info_.no_samples || wanted.no_channels != pending_info_.no_channels ||
        wanted.fourcc != fourcc_fltp)
        return false;
    if (!fowt_payload_complete(pending_info_, pending_)) return false;
    if (!destination.data && pending_info_.no_channels != 0 && pending_info_.no_samples != 0) return false;

    const std::uint32_t channels = pending_info_.no_channels;
    const std::uint32_t samples = pending_info_.no_samples;
    const std::uint8_t* scales = pending_.data;
    const std::uint8_t* data = scales + std::uint64_t(channels) * sizeof(float);
    const std::uint64_t stride = sounding_channels(scales, channels);

    std::uint64_t j = 0;  // index among the channels that carry samples
    for (std::uint32_t c = 0; c < channels; ++c) {
        float* channel = reinterpret_cast<float*>(destination.data + std::int64_t(c) * destination.stride_or_size);
        const float s = scale_at(scales, c);
        if (s == 0.0f) {
            std::memset(channel, 0, std::size_t(samples) * sizeof(float));
            continue;
        }
        const float factor = s / 32767.0f;
        for (std::uint32_t k = 0; k < samples; ++k) channel[k] = factor * float(sample_at(data, j + k * stride));
        ++j;
    }
    pending_ = {};
    pending_info_ = {};
    return true;
}

}  // namespace details::audio_codec_impl

audio_codec_ptr zav_audio_candidate(audio_candidate_request& request)
{
    return make_usable_audio<details::audio_codec_impl::zav_audio>(request.input);
}

}  // namespace Zurudezave::ZAV::Codecs
