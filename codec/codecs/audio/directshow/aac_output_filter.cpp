/*
 * Collects decoded PCM at the end of the graph and hands it to the caller as planar float. The
 * graph's side settles the format in set_media_type() and appends samples in do_render_sample(),
 * while the caller's side describes, converts and removes them in collect(). One mutex covers the
 * queue, the format and the stopped flag. After stop() the queue stays empty.
 */
#include "codec/codecs/audio/directshow/aac_output_filter.h"

#include "codec/fxlib/audio/audio_samples.h"

#include <limits>

namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl {

namespace ds = platform::directshow;

namespace {

constexpr std::uint16_t tag_pcm = 1;
constexpr std::uint16_t tag_ieee_float = 3;
constexpr std::uint32_t fourcc_fltp = fourcc("FLTp");

}  // namespace

bool aac_output_filter::check_media_type(const ds::media_type& type)
{
    if (type.major_type != ds::ids::media_type_audio || type.format_type != ds::ids::format_wave_format_ex)
        return false;
    const ds::wave_format& f = type.format;
    const bool pcm16 = type.subtype == ds::ids::subtype_pcm && f.format_tag == tag_pcm && f.bits_per_sample == 16;
    const bool float32 =
        type.subtype == ds::ids::subtype_ieee_float && f.format_tag == tag_ieee_float && f.bits_per_sample == 32;
    if (!pcm16 && !float32) return false;
    // Collecting converts block_align bytes per sample frame over `channels`
    // channels; a format where the two disagree would read past the sample.
    return f.channels > 0 && f.block_align == f.channels * (f.bits_per_sample / 8);
}

bool aac_output_filter::set_media_type(const ds::media_type& type)
{
    if (!check_media_type(type)) return false;
    std::lock_guard<std::mutex> hold(lock_);
    format_ = type.format;
    return true;
}

bool aac_output_filter::do_render_sample(const ds::sample_ref& sample)
{
    std::lock_guard<std::mutex> hold(lock_);
    // A dropped sample still counts as rendered, so neither a full queue nor a stopped filter is
    // reported upstream as an error.
    if (stopped_ || !sample || samples_.size() >= max_queued_samples) return true;
    samples_.push_back(sample);
    return true;
}

bool aac_output_filter::collect(audio_frame_info& out, const audio_frame_info& wanted, frame_buffer destination,
                                std::int64_t* start_time)
{
    std::lock_guard<std::mutex> hold(lock_);
    out = {};
    out.size = sizeof(audio_frame_info);
    // With nothing queued, asking for a description succeeds and leaves no_samples at 0, while
    // asking for a conversion fails.
    if (samples_.empty()) return !destination.data && destination.stride_or_size == 0;

    auto fail = [&out] {
        out = {};
        return false;
    };
    const std::uint32_t block_align = format_.block_align;
    // Guards the division in frames_in while no accepted format has been set.
    if (block_align == 0) return fail();
    // Whole sample frames in a buffer: 4096 bytes at a block_align of 4 give 1024. A length that
    // is negative or exceeds the buffer yields -1, which both callers turn into a failure.
    auto frames_in = [block_align](ds::media_sample& s) -> std::int64_t {
        const std::int64_t length = s.actual_data_length();
        if (length < 0 || length > s.size()) return -1;
        return length / block_align;
    };

    if (destination.data || destination.stride_or_size != 0) {
        if (wanted.fourcc != fourcc_fltp) return fail();
        ds::media_sample& front = *samples_.front();
        std::int64_t start = 0, end = 0;
        // Read before the checks below, so the start time is reported even when the conversion is
        // then refused; a sample without a time reports 0.
        if (start_time) *start_time = front.get_time(start, end) ? start : 0;
        const std::int64_t frames = frames_in(front);
        // The frame and channel counts must equal those of the front sample, because the caller
        // sized the destination from them. On a mismatch the sample stays queued and can be
        // collected later with the right record.
        if (frames < 0 || frames > std::numeric_limits<std::int32_t>::max() ||
            frames != std::int64_t(wanted.no_samples) || wanted.no_channels != format_.channels)
            return fail();
        // Checked before the narrowing cast below, which would otherwise turn a large distance
        // into a different one.
        if (destination.stride_or_size < std::numeric_limits<std::int32_t>::min() ||
            destination.stride_or_size > std::numeric_limits<std::int32_t>::max())
            return fail();
        auto* target = reinterpret_cast<float*>(destination.data);
        const auto distance = std::int32_t(destination.stride_or_size);
        if (format_.format_tag == tag_pcm)
            fxlib::s16_interleaved_to_float_planar(reinterpret_cast<const std::int16_t*>(front.pointer()), target,
                                                   distance, std::int32_t(frames), format_.channels, 1.0f);
        else
            fxlib::float_interleaved_to_float_planar(reinterpret_cast<const float*>(front.pointer()), target,
                                                     distance, std::int32_t(frames), format_.channels, 1.0f);
        // Removed only after the conversion, since front refers to the sample that this queue
        // entry keeps alive.
        samples_.pop_front();
        if (samples_.empty()) return true;
    }

    const std::int64_t frames = frames_in(*samples_.front());
    if (frames < 0 || frames > std::numeric_limits<std::uint32_t>::max()) return fail();
    out.fourcc = fourcc_fltp;
    out.no_samples = std::uint32_t(frames);
    out.no_channels = format_.channels;
    out.sample_rate = format_.samples_per_sec;
    return true;
}

void aac_output_filter::stop()
{
    // Declared outside the locked block, so the sample references are dropped after the mutex is
    // free again and their release cannot hold up or re-enter this filter under its lock.
    std::deque<ds::sample_ref> released;
    {
        std::lock_guard<std::mutex> hold(lock_);
        released.swap(samples_);
        stopped_ = true;
    }
}

}  // namespace Zurudezave::ZAV::Codecs::details::audio_codec_impl
