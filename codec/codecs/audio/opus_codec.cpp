/*
 * Decodes Opus packets into interleaved floats and hands them out as planar ones, in two steps.
 * submit_frame decodes into the one pending buffer and describes the result; fetch_output must be
 * given a matching description, copies the samples out and empties the buffer. Until then further
 * packets are refused. The rate and channel count are fixed at construction, and each packet must
 * agree with them.
 */
#include "codec/codecs/audio/opus_codec.h"

#include "codec/fxlib/audio/audio_samples.h"

#include <opus_multistream.h>

#include <cstdlib>
#include <limits>

namespace Zurudezave::ZAV::Codecs {
namespace details::audio_codec_impl {

namespace {

constexpr std::uint32_t fourcc_opus = fourcc("Opus");
constexpr std::uint32_t fourcc_fltp = fourcc("FLTp");

}  // namespace

opus::opus(const audio_frame_info& input)
{
    not_usable = true;
    // Each early return leaves not_usable set. The limit of 255 fits the mapping table and its
    // one-byte entries.
    if (input.fourcc != fourcc_opus || input.no_channels < 1 || input.no_channels > 255) return;
    if (input.sample_rate > std::uint32_t(std::numeric_limits<opus_int32>::max())) return;

    const int channels = int(input.no_channels);
    unsigned char mapping[255];
    // Each output channel takes the decoded channel of the same number. Five channels make 3
    // streams, 2 of them coupled, which gives 3 + 2 = 5 decoded channels.
    for (int c = 0; c < channels; ++c) mapping[c] = static_cast<unsigned char>(c);
    int error = OPUS_OK;
    // Pairs of channels travel as coupled streams, an odd last one alone.
    decoder_ = opus_multistream_decoder_create(opus_int32(input.sample_rate), channels, (channels + 1) / 2,
                                               channels / 2, mapping, &error);
    if (!decoder_ || error != OPUS_OK) {
        if (decoder_) opus_multistream_decoder_destroy(decoder_);
        decoder_ = nullptr;
        return;
    }
    sample_rate_ = input.sample_rate;
    channels_ = input.no_channels;
    // Sized once, so that no frame allocates.
    decoded_.reserve(std::size_t(max_frame_samples) * channels_);
    // Cleared last, once the decoder and the buffer are ready.
    not_usable = false;
}

opus::~opus()
{
    if (decoder_) opus_multistream_decoder_destroy(decoder_);
}

bool opus::submit_frame(audio_frame_info& out, const audio_frame_info& input, frame_data payload)
{
    const audio_frame_info in = input;  // the caller may pass `out` itself
    out = {};
    if (!decoder_ || in.fourcc != fourcc_opus || in.sample_rate != sample_rate_ || in.no_channels != channels_ ||
        !decoded_.empty())
        return false;
    // An empty payload would make libopus conceal a lost packet (up to 120 ms
    // of invented audio); a frame that arrived empty is refused instead.
    if (!payload.data || payload.length <= 0 || payload.length > std::numeric_limits<opus_int32>::max())
        return false;

    // libopus writes straight into the vector, so it must have room for the longest packet: 5760 *
    // 2 = 11520 floats in stereo. The capacity was reserved in the constructor.
    decoded_.resize(std::size_t(max_frame_samples) * channels_);
    const int samples = opus_multistream_decode_float(decoder_, payload.data, opus_int32(payload.length),
                                                      decoded_.data(), max_frame_samples, 0);
    // Negative values are libopus errors. The buffer must be emptied, as a non-empty one counts as
    // a pending frame and would block later packets.
    if (samples <= 0) {
        decoded_.clear();
        return false;
    }
    // Cut to what was decoded, since fetch_output compares this size: 960 stereo samples leave
    // 1920 floats, or 7680 bytes.
    decoded_.resize(std::size_t(samples) * channels_);

    out.size = sizeof(audio_frame_info);
    out.data_size = std::uint32_t(decoded_.size() * sizeof(float));
    out.fourcc = fourcc_fltp;
    out.no_samples = std::uint32_t(samples);
    out.no_channels = channels_;
    out.sample_rate = sample_rate_;
    out.timecode = in.timecode;
    out.timestamp = in.timestamp;
    out.metadata = in.metadata;
    return true;
}

bool opus::fetch_output(audio_frame_info& out, const audio_frame_info& wanted_record, frame_buffer destination)
{
    const audio_frame_info wanted = wanted_record;  // the caller may pass `out` itself
    out = {};
    // The product is taken in 64 bits, as 65536 * 65536 would wrap to 0 in 32. A refusal keeps the
    // pending frame, so the caller can ask again.
    if (wanted.fourcc != fourcc_fltp || std::uint64_t(wanted.no_samples) * wanted.no_channels != decoded_.size() ||
        wanted.no_channels != channels_ || wanted.sample_rate != sample_rate_)
        return false;
    // The channel distance is a 32-bit byte offset for the kernel.
    if (destination.stride_or_size < std::numeric_limits<std::int32_t>::min() ||
        destination.stride_or_size > std::numeric_limits<std::int32_t>::max())
        return false;
    if (!decoded_.empty() && !destination.data) return false;
    if (!decoded_.empty())
        fxlib::float_interleaved_to_float_planar(decoded_.data(), reinterpret_cast<float*>(destination.data),
                                                 std::int32_t(destination.stride_or_size),
                                                 std::int32_t(wanted.no_samples), std::int32_t(channels_), 1.0f);
    // Makes room for the next packet while keeping the capacity.
    decoded_.clear();
    return true;
}

}  // namespace details::audio_codec_impl

// Looks only at the input record; the request's flags play no part.
audio_codec_ptr opus_candidate(audio_candidate_request& request)
{
    return make_usable_audio<details::audio_codec_impl::opus>(request.input);
}

}  // namespace Zurudezave::ZAV::Codecs
