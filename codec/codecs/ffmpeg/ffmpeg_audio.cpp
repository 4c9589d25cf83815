/*
 * Decodes AAC one packet at a time and hands the result out as planar float. The constructor opens
 * the decoder from a first payload. After that, submit_frame sends a packet and calls receive,
 * which moves the next decoded block into frame_ and describes it to the caller. fetch_output
 * expects that description back, converts frame_ into the caller's buffer and calls receive again.
 * A block has to be fetched before the next submit, because both calls refill the same frame_.
 */
#include "codec/codecs/ffmpeg/ffmpeg_audio.h"

#include "codec/codecs/ffmpeg/codec_extradata.h"
#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/fxlib/audio/audio_samples.h"

#include <climits>
#include <cstdlib>

namespace Zurudezave::ZAV::Codecs {

namespace details::audio_codec_impl {

namespace {

constexpr std::uint32_t fourcc_fltp = fourcc("FLTp");

}  // namespace

ffmpeg::sample_route ffmpeg::route_of(int sample_format)
{
    switch (sample_format) {
    case AV_SAMPLE_FMT_S16: return sample_route::s16_interleaved;
    case AV_SAMPLE_FMT_FLT: return sample_route::float_interleaved;
    // Planar formats other than float would be copied as if they were float
    // and come out as noise, so they are not delivered.
    case AV_SAMPLE_FMT_FLTP: return sample_route::float_planar;
    default: return sample_route::none;
    }
}

// The loader is kept by reference and used again in the destructor, so it must outlive the codec.
ffmpeg::ffmpeg(const audio_frame_info& input, frame_data payload, const ffmpeg_dynamic_loading& av) : av_(av)
{
    // Cleared only on the last line: each early return leaves an object that refuses all work, and
    // the destructor frees whatever was allocated by then.
    not_usable = true;
    if (!av_.ready() || input.fourcc != audio_fourcc_aac) return;
    // Both values are cast to int below, where a larger one would not fit.
    if (input.sample_rate > INT_MAX || input.no_channels > INT_MAX) return;
    const auto frame = read_compressed_frame_header(payload);
    if (!frame) return;

    const AVCodec* codec = av_.avcodec_find_decoder_by_name("aac");
    if (!codec) return;
    parameters_ = av_.avcodec_parameters_alloc();
    if (!parameters_) return;
    parameters_->sample_rate = static_cast<int>(input.sample_rate);
    parameters_->frame_size = 1024;
    av_.av_channel_layout_default(&parameters_->ch_layout, static_cast<int>(input.no_channels));
    parameters_->codec_tag = audio_fourcc_aac;
    context_ = av_.avcodec_alloc_context3(codec);
    if (!context_ || av_.avcodec_parameters_to_context(context_, parameters_) < 0) return;
    // Set after the parameter copy, which can replace the context's extra data, and before
    // avcodec_open2, where the AAC decoder reads its configuration.
    if (frame->header.keyframe() && !set_codec_extradata(av_, context_, frame->extra)) return;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    packet_ = av_.av_packet_alloc();
    frame_ = av_.av_frame_alloc();
    if (!packet_ || !frame_) return;
    if (av_.avcodec_open2(context_, codec, nullptr) < 0) return;
    not_usable = false;
}

ffmpeg::~ffmpeg()
{
    // The null tests also protect the calls themselves: without the libraries the entry points may
    // be null, but then no handle was ever allocated.
    if (context_) av_.avcodec_free_context(&context_);
    if (parameters_) av_.avcodec_parameters_free(&parameters_);
    if (frame_) av_.av_frame_free(&frame_);
    if (packet_) av_.av_packet_free(&packet_);
}

bool ffmpeg::submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload)
{
    const audio_frame_info input = in;  // `out` may be the same record
    out = {};
    if (not_usable || input.fourcc != audio_fourcc_aac) return false;
    const auto frame = read_compressed_frame_header(payload);
    if (!frame || !send_compressed_frame(av_, context_, packet_, *frame)) return false;

    // Recorded only once the decoder has accepted the packet, so a refused one leaves no entry,
    // and before receive, which may look for it at once.
    time_stamps_.push({frame->header.dts, input.timecode, input.timestamp});
    return receive(out, input);
}

bool ffmpeg::receive(audio_frame_info& out, const audio_frame_info& templ)
{
    const int result = av_.avcodec_receive_frame(context_, frame_);
    if (result != 0) {
        out = {};
        // EAGAIN means the decoder wants more input, which counts as success with a cleared
        // record. Other results, the end of the stream included, are failures.
        return result == AVERROR(EAGAIN);
    }
    out = templ;
    out.size = sizeof(audio_frame_info);
    out.fourcc = fourcc_fltp;
    out.no_samples = static_cast<std::uint32_t>(frame_->nb_samples);
    out.no_channels = static_cast<std::uint32_t>(frame_->ch_layout.nb_channels);
    // Tightly packed size: 1024 samples in 2 channels give 1024 x 2 x 4 = 8192 bytes.
    out.data_size = static_cast<std::uint32_t>(std::uint64_t(out.no_samples) * out.no_channels * sizeof(float));
    // Without a match the times stay those of the template.
    if (const time_stamp* match = time_stamps_.match(frame_->pkt_dts)) {
        out.timecode = match->timecode;
        out.timestamp = match->timestamp;
    }
    return true;
}

bool ffmpeg::fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination)
{
    const audio_frame_info want = wanted;  // `out` may be the same record
    out = {};
    if (not_usable) return false;
    const int samples = frame_->nb_samples;
    const int channels = frame_->ch_layout.nb_channels;
    // The caller must ask for exactly the block that is held. A refusal here does not touch
    // frame_, so a corrected request can still fetch it.
    if (samples <= 0 || channels <= 0 || want.fourcc != fourcc_fltp || want.no_samples != std::uint32_t(samples) ||
        want.no_channels != std::uint32_t(channels))
        return false;
    // Channels may not overlap: the distance between them holds a whole
    // channel (it may be negative, channels then running downwards).
    const std::int64_t distance = destination.stride_or_size;
    const std::int64_t channel_bytes = std::int64_t(samples) * std::int64_t(sizeof(float));
    // The distance is in bytes and must survive the cast to 32 bits below. For 1024 samples it has
    // to be at least 4096 either way; with a single channel its size does not matter.
    if (!destination.data || distance < INT32_MIN || distance > INT32_MAX ||
        (channels > 1 && std::llabs(distance) < channel_bytes))
        return false;
    const auto stride = static_cast<std::int32_t>(distance);
    auto* target = reinterpret_cast<float*>(destination.data);

    switch (route_of(frame_->format)) {
    case sample_route::s16_interleaved:
        // Interleaved formats keep all channels in the first plane, so one call separates them.
        fxlib::s16_interleaved_to_float_planar(reinterpret_cast<const std::int16_t*>(frame_->extended_data[0]),
                                               target, stride, samples, channels, 1.0f);
        break;
    case sample_route::float_interleaved:
        fxlib::float_interleaved_to_float_planar(reinterpret_cast<const float*>(frame_->extended_data[0]), target,
                                                 stride, samples, channels, 1.0f);
        break;
    case sample_route::float_planar:
        // Planar formats have one pointer per channel. extended_data lists them all, while the
        // frame's data array stops at 8. With a stride of -4096, channel 1 lands 4096 bytes before
        // destination.data.
        for (int c = 0; c < channels; ++c)
            fxlib::float_planar_copy(reinterpret_cast<const float*>(frame_->extended_data[c]), 0,
                                     reinterpret_cast<float*>(destination.data + std::int64_t(c) * stride), 0,
                                     samples, 1, 1.0f);
        break;
    case sample_route::none: return false;
    }
    // Has to follow the conversion, since it overwrites frame_. A packet can yield more than one
    // block, so the caller learns here whether another is waiting; a cleared record with success
    // means none is.
    return receive(out, want);
}

}  // namespace details::audio_codec_impl

audio_codec_ptr ffmpeg_audio_candidate(audio_candidate_request& request)
{
    return make_usable_audio<details::audio_codec_impl::ffmpeg>(request.input, request.payload);
}

}  // namespace Zurudezave::ZAV::Codecs
