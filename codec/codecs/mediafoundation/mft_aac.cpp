#include "codec/codecs/mediafoundation/mft_aac.h"

#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/fxlib/audio/audio_samples.h"
#include "runtime/log/log.h"

#include <cstring>
#include <limits>

namespace Zurudezave::ZAV::Codecs {

namespace details::audio_codec_impl {

namespace {

constexpr const char* tag = "MFTAAC";
// Frames whose output never comes are forgotten past this many.
constexpr std::size_t max_pending_frames = 128;
constexpr std::uint32_t max_type_index = 256;
constexpr int max_drain_steps = 64;

audio_frame_info zeroed() { return audio_frame_info{}; }

}  // namespace

mft_aac::mft_aac(const audio_frame_info& input, frame_data first)
{
    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    if (!mf.available || input.fourcc != audio_fourcc_aac || first.length < 0) return;
    const mf::type_key type{mf::media_guid::major_audio, mf::media_guid::audio_raw_aac1};
    std::vector<mf::activate_ptr> found;
    if (mf::failed(mf.MFTEnumEx(mf::transform_category::audio_decoder, mf::enum_flag_sync | mf::enum_flag_sort_and_filter,
                                &type, nullptr, found)))
        return;
    for (const mf::activate_ptr& candidate : found) {
        mf::transform_ptr transform;
        if (!candidate || mf::failed(candidate->activate_object(transform)) || !transform) continue;
        if (negotiate_input(*transform, input, first)) {
            transform_ = std::move(transform);
            not_usable = false;
            break;
        }
    }
}

bool mft_aac::negotiate_input(mf::transform& transform, const audio_frame_info& input, frame_data first)
{
    // The first frame's extra data are the stream's configuration; a payload
    // whose header does not check out gives none.
    frame_data config{};
    if (std::optional<compressed_frame> frame = read_compressed_frame_header(first)) config = frame->extra;
    for (std::uint32_t index = 0; index < max_type_index; ++index) {
        mf::media_type_ptr type;
        if (mf::failed(transform.get_input_available_type(0, index, type)) || !type) return false;
        mf::media_guid major{}, sub{};
        if (mf::failed(type->get_guid(mf::attribute_key::major_type, major)) || major != mf::media_guid::major_audio ||
            mf::failed(type->get_guid(mf::attribute_key::subtype, sub)) || sub != mf::media_guid::audio_raw_aac1)
            continue;
        if (mf::failed(type->set_u32(mf::attribute_key::audio_bits_per_sample, 32)) ||
            mf::failed(type->set_u32(mf::attribute_key::audio_num_channels, input.no_channels)) ||
            mf::failed(type->set_u32(mf::attribute_key::audio_samples_per_second, input.sample_rate)) ||
            mf::failed(type->set_blob(mf::attribute_key::user_data, config.data,
                                      static_cast<std::uint32_t>(config.length))))
            continue;
        mf::input_stream_info info;
        if (mf::failed(transform.set_input_type(0, type, 0)) || mf::failed(transform.get_input_stream_info(0, info)))
            continue;
        input_min_size_ = info.size;
        return true;
    }
    return false;
}

mft_aac::~mft_aac()
{
    if (streaming_ && transform_) {
        held_ = {};
        own_sample_.reset();
        own_buffer_.reset();
        output_type_.reset();
        transform_->process_message(mf::transform_message::notify_end_of_stream, nullptr);
        transform_->process_message(mf::transform_message::command_flush, nullptr);
    }
    transform_.reset();
}

std::uint32_t mft_aac::bytes_per_sample() const
{
    if (output_subtype_ == mf::media_guid::audio_float && bits_ == 32) return 4;
    if (output_subtype_ == mf::media_guid::audio_pcm && bits_ == 16) return 2;
    return 0;
}

bool mft_aac::negotiate_output()
{
    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    output_type_.reset();
    output_subtype_ = mf::media_guid::none;
    for (std::uint32_t index = 0; index < max_type_index; ++index) {
        mf::media_type_ptr type;
        if (mf::failed(transform_->get_output_available_type(0, index, type)) || !type) return false;
        mf::media_guid major{}, sub{};
        if (mf::failed(type->get_guid(mf::attribute_key::major_type, major)) || major != mf::media_guid::major_audio ||
            mf::failed(type->get_guid(mf::attribute_key::subtype, sub)) ||
            (sub != mf::media_guid::audio_float && sub != mf::media_guid::audio_pcm))
            continue;
        mf::output_stream_info info;
        if (mf::failed(transform_->set_output_type(0, type, 0)) || mf::failed(transform_->get_output_stream_info(0, info)))
            continue;
        own_sample_.reset();
        own_buffer_.reset();
        if (!(info.flags & (mf::output_stream_provides_samples | mf::output_stream_can_provide_samples))) {
            const std::uint32_t alignment = info.alignment > 32 ? info.alignment : 32;
            if (mf::failed(mf.MFCreateSample(own_sample_)) || !own_sample_ ||
                mf::failed(mf.MFCreateAlignedMemoryBuffer(info.size, alignment - 1, own_buffer_)) || !own_buffer_ ||
                mf::failed(own_sample_->add_buffer(own_buffer_))) {
                own_sample_.reset();
                own_buffer_.reset();
                return false;
            }
        }
        if (mf::failed(type->get_u32(mf::attribute_key::audio_bits_per_sample, bits_)) ||
            mf::failed(type->get_u32(mf::attribute_key::audio_num_channels, channels_)) ||
            mf::failed(type->get_u32(mf::attribute_key::audio_samples_per_second, rate_)))
            return false;
        output_type_ = type;
        output_subtype_ = sub;
        Zivurav::log_printf(tag, "FORMAT CHANGE: %s %d bits per sample, %d num channels, %d sample rate, %d buffer size",
                            sub == mf::media_guid::audio_float ? "FLT" : "PCM", int(bits_), int(channels_), int(rate_),
                            int(info.size));
        return true;
    }
    return false;
}

bool mft_aac::submit_frame(audio_frame_info& out, const audio_frame_info& in, frame_data payload)
{
    if (not_usable || in.fourcc != audio_fourcc_aac) {
        out = zeroed();
        return false;
    }
    if (!streaming_) {
        if (!negotiate_output() ||
            mf::failed(transform_->process_message(mf::transform_message::command_flush, nullptr)) ||
            mf::failed(transform_->process_message(mf::transform_message::notify_start_of_stream, nullptr))) {
            out = zeroed();
            return false;
        }
        streaming_ = true;
    }
    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    std::optional<compressed_frame> frame = read_compressed_frame_header(payload);
    if (!frame) {
        out = zeroed();
        return false;
    }
    const std::uint32_t length = frame->header.frame_length;
    mf::media_buffer_ptr buffer;
    mf::sample_ptr sample;
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    bool ok = mf::succeeded(mf.MFCreateMemoryBuffer(length > input_min_size_ ? length : input_min_size_, buffer)) &&
              buffer && mf::succeeded(buffer->lock(data, &capacity, nullptr)) && data;
    if (ok) {
        ok = capacity >= length;
        if (ok && length) std::memcpy(data, frame->frame.data, length);
        ok = mf::succeeded(buffer->unlock()) && ok && mf::succeeded(buffer->set_current_length(length));
    }
    // A rate of 0 gives a duration of 0 rather than a division by zero.
    const std::int64_t duration =
        in.sample_rate ? (std::int64_t(in.no_samples) * 10'000'000 + in.sample_rate / 2) / in.sample_rate : 0;
    ok = ok && mf::succeeded(mf.MFCreateSample(sample)) && sample && mf::succeeded(sample->add_buffer(buffer)) &&
         mf::succeeded(sample->set_sample_time(frame->header.pts)) && mf::succeeded(sample->set_sample_duration(duration));
    if (!ok) {
        out = zeroed();
        return false;
    }
    if (pending_.size() >= max_pending_frames) pending_.pop_front();
    pending_.push_back({frame->header.pts, in.timecode, in.timestamp});
    if (mf::failed(transform_->process_input(0, sample, 0))) {
        // The frame is dropped; its entry would only ever be skipped.
        pending_.pop_back();
        out = zeroed();
        return false;
    }
    last_timecode_ = in.timecode;
    last_timestamp_ = in.timestamp;
    next_output(out);
    return true;
}

void mft_aac::next_output(audio_frame_info& out)
{
    if (!held_.buffer) {
        if (own_buffer_) own_buffer_->set_current_length(0);
        for (int step = 0; step < max_drain_steps; ++step) {
            mf::output_data_buffer slot;
            slot.sample = own_sample_;
            std::uint32_t status = 0;
            const mf::result r = transform_->process_output(0, std::span(&slot, 1), status);
            slot.events.reset();
            if (r == mf::result::need_more_input) break;
            if (mf::failed(r)) {
                if (!negotiate_output()) break;
                continue;
            }
            mf::sample_ptr sample = own_sample_ ? own_sample_ : slot.sample;
            if (!sample) continue;
            std::int64_t time = std::numeric_limits<std::int64_t>::max();
            if (mf::failed(sample->get_sample_time(time))) time = std::numeric_limits<std::int64_t>::max();
            while (!pending_.empty() && pending_.front().time < time) pending_.pop_front();
            held_output next;
            if (!pending_.empty() && pending_.front().time == time) {
                next.timecode = pending_.front().timecode;
                next.timestamp = pending_.front().timestamp;
            } else {
                next.timecode = last_timecode_;
                next.timestamp = last_timestamp_;
            }
            std::uint32_t total = 0;
            const std::uint32_t frame_bytes = channels_ * bytes_per_sample();
            if (frame_bytes == 0 || mf::failed(sample->get_total_length(total))) continue;
            next.samples = total / frame_bytes;
            if (next.samples == 0) continue;
            if (mf::failed(sample->get_buffer_by_index(0, next.buffer)) || !next.buffer) continue;
            held_ = std::move(next);
            break;
        }
    }
    if (!held_.buffer) {
        out = zeroed();
        return;
    }
    // The data size and metadata pointer stay as the caller passed them.
    out.size = sizeof(audio_frame_info);
    out.fourcc = fourcc("FLTp");
    out.no_channels = channels_;
    out.sample_rate = rate_;
    out.no_samples = held_.samples;
    out.timecode = held_.timecode;
    out.timestamp = held_.timestamp;
}

bool mft_aac::fetch_output(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination)
{
    out = zeroed();
    held_output held = std::move(held_);
    held_ = {};
    if (not_usable || !held.buffer || !destination.data) return false;
    if (wanted.no_channels != channels_ || wanted.sample_rate != rate_) return false;
    const std::uint32_t bytes = bytes_per_sample();
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    if (bytes == 0 || channels_ == 0 || mf::failed(held.buffer->lock(data, nullptr, &length)) || !data) return false;
    const auto samples = static_cast<std::int32_t>(length / (channels_ * bytes));
    float* channel0 = reinterpret_cast<float*>(destination.data);
    const auto distance = static_cast<std::int32_t>(destination.stride_or_size);
    if (bytes == 4) {
        fxlib::float_interleaved_to_float_planar(reinterpret_cast<const float*>(data), channel0, distance, samples,
                                                 static_cast<std::int32_t>(channels_), 1.0f);
    } else {
        fxlib::s16_interleaved_to_float_planar(reinterpret_cast<const std::int16_t*>(data), channel0, distance, samples,
                                               static_cast<std::int32_t>(channels_), 1.0f);
    }
    if (mf::failed(held.buffer->unlock())) return false;
    next_output(out);
    return true;
}

}  // namespace details::audio_codec_impl

audio_codec_ptr mft_aac_candidate(audio_candidate_request& request)
{
    return make_usable_audio<details::audio_codec_impl::mft_aac>(request.input, request.payload);
}

}  // namespace Zurudezave::ZAV::Codecs
