#include "codec/codecs/mediafoundation/mft_aac_encoder.h"

#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/mediafoundation/aac_encoder_settings.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace Zurudezave::ZAV::Codecs {

namespace details::audio_codec_impl {

namespace {

constexpr std::uint32_t max_type_index = 256;
constexpr std::size_t max_pending_frames = 128;
constexpr std::uint32_t encoded_frame_extra = compressed_frame_header::fields_size + 2;

// Of the values offered, the smallest that is not below the wanted one, or,
// when all are below, the largest.
bool closer(std::uint32_t wanted, std::uint32_t current, std::uint32_t candidate)
{
    if (candidate >= wanted) return current < wanted || current > candidate;
    return current < wanted && current < candidate;
}

std::int16_t to_s16(float sample, float gain)
{
    const float scaled = sample * gain * 32767.0f;
    if (!(scaled < 32767.0f)) return scaled != scaled ? 0 : 32767;  // NaN gives silence
    if (scaled < -32768.0f) return -32768;
    return static_cast<std::int16_t>(scaled);
}

}  // namespace

bool aac_lc_audio_specific_config(std::uint32_t rate, std::uint32_t channels, std::uint8_t (&config)[2])
{
    static constexpr std::uint32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                              22050, 16000, 12000, 11025, 8000,  7350};
    std::uint32_t index = 0;
    while (index < std::size(rates) && rates[index] != rate) ++index;
    if (index == std::size(rates)) return false;
    std::uint32_t layout = 0;
    if (channels <= 6) layout = channels;
    else if (channels == 8) layout = 7;
    else return false;
    const std::uint32_t bits = 2u << 11 | index << 7 | layout << 3;
    config[0] = static_cast<std::uint8_t>(bits >> 8);
    config[1] = static_cast<std::uint8_t>(bits);
    return true;
}

std::int64_t samples_to_time(std::uint64_t samples, std::uint32_t rate)
{
    if (rate == 0) return 0;
    // Splitting off whole seconds gives the same result as the plain formula
    // and cannot overflow.
    return static_cast<std::int64_t>((samples / rate) * 10'000'000 + ((samples % rate) * 10'000'000 + rate / 2) / rate);
}

mft_aac_encoder::mft_aac_encoder(const audio_frame_info& input)
{
    if (!mf_.entry_points().available || input.fourcc != fourcc("FLTp")) return;
    std::optional<aac_encoder_settings> settings = read_aac_encoder_settings(input.metadata);
    if (!settings || settings->fourcc != audio_fourcc_aac) return;
    if (settings->bit_rate) wanted_bit_rate_ = settings->bit_rate;
    not_usable = false;
}

mft_aac_encoder::~mft_aac_encoder()
{
    reset();
    resamplers_.clear();
}

void mft_aac_encoder::reset()
{
    if (transform_) {
        transform_->process_message(mf::transform_message::notify_end_of_stream, nullptr);
        transform_->process_message(mf::transform_message::command_flush, nullptr);
    }
    transform_.reset();
    output_sample_.reset();
    output_buffer_.reset();
    config_.channels = config_.rate = config_.bit_rate = 0;
    samples_total_ = 0;
    pending_.clear();
    has_output_ = false;
    output_length_ = 0;
}

bool mft_aac_encoder::configure(const audio_frame_info& in)
{
    if (std::optional<aac_encoder_settings> settings = read_aac_encoder_settings(in.metadata)) {
        if (settings->bit_rate) wanted_bit_rate_ = settings->bit_rate;
    }
    if (in.no_channels == config_.frame_channels && in.sample_rate == config_.frame_rate &&
        wanted_bit_rate_ == config_.wanted_bit_rate)
        return ready_;
    reset();
    config_.frame_channels = in.no_channels;
    config_.frame_rate = in.sample_rate;
    config_.wanted_bit_rate = wanted_bit_rate_;
    ready_ = configure_transform() && transform_ && !resamplers_.empty();
    return ready_;
}

bool mft_aac_encoder::configure_transform()
{
    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    if (mf::failed(mf::co_create_instance(mf::media_guid::aac_encoder_class, transform_)) || !transform_) return false;

    struct candidate {
        mf::media_type_ptr type;
        std::uint32_t channels, rate, bit_rate;
    };
    std::vector<candidate> candidates;
    for (std::uint32_t index = 0; index < max_type_index; ++index) {
        mf::media_type_ptr type;
        if (mf::failed(transform_->get_output_available_type(0, index, type)) || !type) break;
        std::uint32_t payload = 1;
        if (mf::failed(type->get_u32(mf::attribute_key::aac_payload_type, payload)) || payload != 0) continue;
        std::uint32_t channels = 0, rate = 0, bytes_per_second = 0;
        const bool has_channels = mf::succeeded(type->get_u32(mf::attribute_key::audio_num_channels, channels));
        if (has_channels && closer(config_.frame_channels, config_.channels, channels)) config_.channels = channels;
        const bool has_rate = mf::succeeded(type->get_u32(mf::attribute_key::audio_samples_per_second, rate));
        if (has_rate && closer(config_.frame_rate, config_.rate, rate)) config_.rate = rate;
        if (!has_channels || !has_rate ||
            mf::failed(type->get_u32(mf::attribute_key::audio_avg_bytes_per_second, bytes_per_second)))
            continue;
        const std::uint32_t value =
            channels <= 2 && bytes_per_second <= 24000 ? bytes_per_second * 8 : bytes_per_second;
        candidates.push_back({type, channels, rate, value});
    }
    const candidate* picked = nullptr;
    for (const candidate& c : candidates) {
        if (c.channels != config_.channels || c.rate != config_.rate) continue;
        if (!picked || closer(config_.wanted_bit_rate, picked->bit_rate, c.bit_rate)) picked = &c;
    }
    if (!picked) return false;
    config_.bit_rate = picked->bit_rate;

    mf::media_type_ptr input;
    if (mf::failed(mf.MFCreateMediaType(input)) || !input) return false;
    input->set_guid(mf::attribute_key::major_type, mf::media_guid::major_audio);
    input->set_guid(mf::attribute_key::subtype, mf::media_guid::audio_pcm);
    input->set_u32(mf::attribute_key::audio_bits_per_sample, 16);
    input->set_u32(mf::attribute_key::audio_samples_per_second, config_.rate);
    input->set_u32(mf::attribute_key::audio_num_channels, config_.channels);
    if (mf::failed(transform_->set_input_type(0, input, 0))) return false;
    if (!aac_lc_audio_specific_config(config_.rate, config_.channels, audio_specific_config_)) return false;

    mf::output_stream_info info;
    if (mf::failed(transform_->set_output_type(0, picked->type, 0)) ||
        mf::failed(transform_->get_output_stream_info(0, info)) || mf::failed(mf.MFCreateSample(output_sample_)) ||
        !output_sample_ || mf::failed(mf.MFCreateMemoryBuffer(info.size, output_buffer_)) || !output_buffer_ ||
        mf::failed(output_sample_->add_buffer(output_buffer_)) ||
        mf::failed(transform_->process_message(mf::transform_message::command_flush, nullptr)) ||
        mf::failed(transform_->process_message(mf::transform_message::notify_start_of_stream, nullptr)))
        return false;

    if (resamplers_.size() != config_.channels) resamplers_.assign(config_.channels, audio_resampler());
    for (audio_resampler& r : resamplers_) {
        r.set_rates(static_cast<float>(config_.frame_rate), static_cast<float>(config_.rate));
        r.set_gain(1.0f);
    }
    return true;
}

bool mft_aac_encoder::submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload)
{
    out = {};
    if (not_usable || in.fourcc != fourcc("FLTp") || !configure(in)) return false;
    if (in.no_samples == 0) return true;

    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    const std::uint32_t n_max = resamplers_[0].output_count(in.no_samples);
    const std::uint32_t channels = config_.channels;
    const std::uint64_t bytes = std::uint64_t(n_max) * channels * 2;
    if (bytes > UINT32_MAX) return false;
    mf::media_buffer_ptr buffer;
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    if (mf::failed(mf.MFCreateMemoryBuffer(static_cast<std::uint32_t>(bytes), buffer)) || !buffer ||
        mf::failed(buffer->lock(data, &capacity, nullptr)) || !data)
        return false;
    if (capacity < bytes) {
        buffer->unlock();
        return false;
    }
    auto* samples = reinterpret_cast<std::int16_t*>(data);
    std::memset(samples, 0, static_cast<std::size_t>(bytes));
    std::uint32_t n = 0;
    scratch_.resize(n_max);
    for (std::uint32_t c = 0; c < channels; ++c) {
        audio_resampler& resampler = resamplers_[c];
        if (c < in.no_channels && payload.data) {
            const auto* channel = reinterpret_cast<const float*>(payload.data + std::int64_t(c) * payload.length);
            audio_resampler::input_span source{channel, channel + in.no_samples};
            audio_resampler::output_span produced{scratch_.data(), scratch_.data() + n_max};
            resampler.set_gain(1.0f);
            resampler.process(source, produced);
            const auto count = static_cast<std::uint32_t>(produced.first - scratch_.data());
            if (c == 0) n = count;
            const std::uint32_t written = count < n ? count : n;
            for (std::uint32_t i = 0; i < written; ++i) samples[std::size_t(i) * channels + c] = to_s16(scratch_[i], resampler.gain());
        } else {
            resampler.reset();
        }
    }
    const std::uint32_t length = channels * n * 2;
    if (mf::failed(buffer->unlock()) || mf::failed(buffer->set_current_length(length))) return false;

    mf::sample_ptr sample;
    const std::int64_t start = samples_to_time(samples_total_, config_.rate);
    const std::int64_t end = samples_to_time(samples_total_ + n, config_.rate);
    if (mf::failed(mf.MFCreateSample(sample)) || !sample || mf::failed(sample->add_buffer(buffer)) ||
        mf::failed(sample->set_sample_time(start)) || mf::failed(sample->set_sample_duration(end - start)))
        return false;
    samples_total_ += n;
    if (mf::failed(transform_->process_input(0, sample, 0))) return false;
    if (pending_.size() >= max_pending_frames) pending_.pop_front();
    pending_.push_back({start, end, in.timecode, in.timestamp});
    return drain(out);
}

bool mft_aac_encoder::drain(audio_frame_info& out)
{
    has_output_ = false;
    if (!output_buffer_ || mf::failed(output_buffer_->set_current_length(0))) return false;
    mf::output_data_buffer slot;
    slot.sample = output_sample_;
    std::uint32_t status = 0;
    const mf::result r = transform_->process_output(0, std::span(&slot, 1), status);
    slot.events.reset();
    if (r == mf::result::need_more_input) return true;
    std::int64_t time = 0;
    std::uint32_t length = 0;
    if (mf::failed(r) || mf::failed(output_sample_->get_sample_time(time)) ||
        mf::failed(output_buffer_->get_current_length(length)))
        return false;
    if (length > UINT32_MAX - encoded_frame_extra) return false;
    out.size = sizeof(audio_frame_info);
    out.data_size = length + encoded_frame_extra;
    out.fourcc = audio_fourcc_aac;
    out.no_samples = 1024;
    out.no_channels = config_.channels;
    out.sample_rate = config_.rate;
    out.metadata = nullptr;
    while (!pending_.empty() && time >= pending_.front().end) pending_.pop_front();
    if (pending_.empty()) {
        out.timecode = 0;
        out.timestamp = 0;
    } else {
        const std::int64_t d = time - pending_.front().start;
        out.timecode = d + pending_.front().timecode;
        out.timestamp = d + pending_.front().timestamp;
    }
    has_output_ = true;
    output_length_ = length;
    return true;
}

bool mft_aac_encoder::fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination)
{
    out = {};
    // Nothing described, nothing to write: a fetch that writes nothing fails.
    if (not_usable || !has_output_ || !output_buffer_ || wanted.data_size == 0 || !destination.data) return false;
    const std::uint64_t size = std::uint64_t(output_length_) + encoded_frame_extra;
    // The destination's capacity must hold the whole encoded frame.
    if (destination.stride_or_size < 0 || static_cast<std::uint64_t>(destination.stride_or_size) < size) return false;
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    if (mf::failed(output_buffer_->lock(data, nullptr, &length)) || !data) return false;
    if (length != output_length_) {
        output_buffer_->unlock();
        return false;
    }
    compressed_frame_header header;
    header.header_length = compressed_frame_header::fields_size;
    header.fourcc = audio_fourcc_aac;
    header.pts = wanted.timestamp;
    header.dts = wanted.timestamp;
    header.flags = compressed_frame_header::flag_keyframe;
    header.frame_length = length;
    header.extra_length = 2;
    write_compressed_frame_header(destination.data, header);
    if (length) std::memcpy(destination.data + compressed_frame_header::fields_size, data, length);
    std::memcpy(destination.data + compressed_frame_header::fields_size + length, audio_specific_config_, 2);
    has_output_ = false;
    if (mf::failed(output_buffer_->unlock())) return false;
    return drain(out);
}

}  // namespace details::audio_codec_impl

audio_codec_ptr mft_aac_encoder_candidate(audio_candidate_request& request)
{
    return make_usable_audio<details::audio_codec_impl::mft_aac_encoder>(request.input);
}

}  // namespace Zurudezave::ZAV::Codecs
