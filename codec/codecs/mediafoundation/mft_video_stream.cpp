/*
 * Feeds compressed video to a media transform and turns its pictures into the caller's format,
 * with all state kept in one mft_video_stream. Set-up goes through the enumerated transforms,
 * settles the input type before the output type on each, and keeps the first one that starts its
 * stream. Each submission wraps one frame's bytes in a sample timed by a running clock; once the
 * transform takes it, a record with the same time joins the pending queue. The functions that
 * classify, convert and describe output hold no loop of their own: the decoder that drains the
 * transform calls them.
 */
#include "codec/codecs/mediafoundation/mft_video_stream.h"

#include "codec/codecs/hevc/hevc_sps.h"
#include "codec/codecs/interface/compressed_frame_header.h"
#include "runtime/log/log.h"

#include <cstring>
#include <limits>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl {

mf::media_guid video_input_subtype(std::uint32_t stream_fourcc)
{
    if (stream_fourcc == fourcc("M2V1")) return mf::media_guid::video_mpeg2;
    if (stream_fourcc == fourcc("H264")) return mf::media_guid::video_h264;
    if (stream_fourcc == fourcc("HEVC")) return mf::media_guid::video_hevc;
    return mf::media_guid::none;
}

bool hevc_payload_is_ten_bit(frame_data payload)
{
    // The extra data is asked first. `found` separates a parameter set that declares 8 bits, which
    // settles the answer, from no parameter set at all; only the latter falls through to the frame
    // data.
    std::optional<compressed_frame> frame = read_compressed_frame_header(payload);
    if (!frame) return false;
    bool found = false;
    const bool deep = hevc_sps_high_bit_depth(frame->extra.data, static_cast<std::uint32_t>(frame->extra.length), &found);
    if (found) return deep;
    return hevc_sps_high_bit_depth(frame->frame.data, static_cast<std::uint32_t>(frame->frame.length));
}

std::int64_t frame_duration(const video_frame_info& in)
{
    const std::int64_t n = in.frame_rate_n;
    const std::int64_t d = in.frame_rate_d;
    // Guards the division below. A duration of 0 also leaves the sample clock standing, so
    // successive samples then carry the same time.
    if (n == 0) return 0;
    // Adding n / 2 rounds to the nearest unit: 30000/1001 is 333666.67 units and gives 333667,
    // where plain division would give 333666.
    return (d * 10'000'000 + n / 2) / n;
}

bool negotiate_input_type(const mediafoundation_dynamic_loading& mf, mft_video_stream& stream,
                          const video_frame_info& in)
{
    const mf::media_guid subtype = video_input_subtype(stream.stream_fourcc);
    for (std::uint32_t index = 0; index < max_type_index; ++index) {
        mf::media_type_ptr type;
        const mf::result listed = stream.transform->get_input_available_type(0, index, type);
        // The index check makes the built type a single attempt: if the transform refuses it,
        // index 1 answers not_implemented again and falls into the failure branch below.
        if (listed == mf::result::not_implemented && index == 0) {
            // Some transforms list nothing and take a type built from scratch.
            if (mf::failed(mf.MFCreateMediaType(type)) || !type) return false;
            type->set_guid(mf::attribute_key::major_type, mf::media_guid::major_video);
            type->set_guid(mf::attribute_key::subtype, subtype);
        } else if (mf::failed(listed) || !type) {
            return false;
        } else {
            mf::media_guid major{}, sub{};
            if (mf::failed(type->get_guid(mf::attribute_key::major_type, major)) || major != mf::media_guid::major_video ||
                mf::failed(type->get_guid(mf::attribute_key::subtype, sub)) || sub != subtype)
                continue;
        }
        // A type needs a frame size, so with a zero dimension nothing is ever set and the walk
        // ends in false.
        if (in.xres == 0 || in.yres == 0) continue;
        type->set_u64(mf::attribute_key::frame_size,
                      mf::pack_frame_size(static_cast<std::uint32_t>(in.xres), static_cast<std::uint32_t>(in.yres)));
        if (mf::failed(stream.transform->set_input_type(0, type, 0))) continue;
        mf::input_stream_info info;
        // A failed query is not fatal: the stream keeps the size and alignment it already had. The
        // alignment has a floor of 16, so a reported 1 becomes 16 and 64 stays 64.
        if (mf::succeeded(stream.transform->get_input_stream_info(0, info))) {
            stream.input_min_size = info.size;
            stream.input_alignment = info.alignment > 16 ? info.alignment : 16;
        }
        return true;
    }
    return false;
}

bool negotiate_output_type(mft_video_stream& stream, const std::function<bool(const mf::media_type_ptr&)>& try_type)
{
    // ten_bit has to be settled before this runs, since types of the other depth are skipped
    // rather than used as a fallback.
    const mf::media_guid wanted = stream.ten_bit ? mf::media_guid::video_p010 : mf::media_guid::video_nv12;
    for (std::uint32_t index = 0; index < max_type_index; ++index) {
        mf::media_type_ptr type;
        if (mf::failed(stream.transform->get_output_available_type(0, index, type)) || !type) return false;
        mf::media_guid major{}, sub{};
        if (mf::failed(type->get_guid(mf::attribute_key::major_type, major)) || major != mf::media_guid::major_video ||
            mf::failed(type->get_guid(mf::attribute_key::subtype, sub)) || sub != wanted)
            continue;
        if (try_type(type)) return true;
    }
    return false;
}

bool set_up_transform(const mediafoundation_dynamic_loading& mf, mft_video_stream& stream, const video_frame_info& in,
                      frame_data first, const setup_steps& steps)
{
    const mf::type_key input{mf::media_guid::major_video, video_input_subtype(stream.stream_fourcc)};
    std::vector<mf::activate_ptr> found;
    if (mf::failed(mf.MFTEnumEx(mf::transform_category::video_decoder, steps.enum_flags, &input, nullptr, found)) ||
        found.empty())
        return false;
    if (stream.stream_fourcc == fourcc("HEVC")) stream.ten_bit = hevc_payload_is_ten_bit(first);

    bool started = false;
    for (const mf::activate_ptr& candidate : found) {
        // Drops the previous candidate, which may have failed half-way through its negotiation.
        stream.transform.reset();
        if (!candidate) continue;
        mf::transform_ptr transform;
        if (mf::failed(candidate->activate_object(transform)) || !transform) continue;
        // Stored before it has proved itself, because both negotiation steps reach the transform
        // through the stream.
        stream.transform = transform;
        mf::attribute_store_ptr attributes;
        if (mf::failed(transform->get_attributes(attributes)) || !attributes) continue;
        bool stop = false;
        const bool prepared = steps.prepare ? steps.prepare(*attributes, stop) : true;
        // Tested before `prepared`, so a stop ends the loop whatever prepare returned.
        if (stop) break;
        if (!prepared) continue;
        attributes->set_u32(mf::attribute_key::low_latency_mode, 1);
        if (!negotiate_input_type(mf, stream, in)) continue;
        // Unlike prepare, this step is not optional: calling an empty std::function throws.
        if (!steps.negotiate_output()) continue;
        attributes->set_u32(mf::attribute_key::min_output_sample_count_progressive, 0);
        attributes->set_u32(mf::attribute_key::min_output_sample_count, 0);
        if (mf::succeeded(transform->process_message(mf::transform_message::notify_start_of_stream, nullptr))) {
            started = true;
            break;
        }
    }
    // A stop or a failed last candidate leaves its transform in the stream. Clearing it keeps the
    // rule that a transform still set after this call has started.
    if (!started) stream.transform.reset();
    return started;
}

submit_result submit_input(const mediafoundation_dynamic_loading& mf, mft_video_stream& stream,
                           const video_frame_info& in, frame_data payload)
{
    std::optional<compressed_frame> frame = read_compressed_frame_header(payload);
    if (!frame) return submit_result::refused;
    const std::int64_t duration = frame_duration(in);
    const std::int64_t time = stream.sample_clock;
    // The clock moves on before the transform answers, so a refused sample still uses up its slot:
    // at 30 fps, accepted, refused, accepted yields the times 0 and 666666.
    stream.sample_clock += duration;

    const std::uint32_t length = frame->header.frame_length;
    mf::media_buffer_ptr buffer;
    const std::uint32_t size = length > stream.input_min_size ? length : stream.input_min_size;
    // The platform takes the alignment as a mask, one less than the byte count: 16 is passed as
    // 15. A 1000-byte frame with a minimum of 4096 gets a 4096-byte buffer whose current length is
    // set to 1000 below.
    if (mf::failed(mf.MFCreateAlignedMemoryBuffer(size, stream.input_alignment - 1, buffer)) || !buffer)
        return submit_result::refused;
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    if (mf::failed(buffer->lock(data, &capacity, nullptr)) || !data) return submit_result::refused;
    if (capacity < length) {
        buffer->unlock();
        return submit_result::refused;
    }
    if (length) std::memcpy(data, frame->frame.data, length);
    if (mf::failed(buffer->unlock()) || mf::failed(buffer->set_current_length(length))) return submit_result::refused;

    mf::sample_ptr sample;
    if (mf::failed(mf.MFCreateSample(sample)) || !sample || mf::failed(sample->add_buffer(buffer)) ||
        mf::failed(sample->set_sample_time(time)) || mf::failed(sample->set_sample_duration(duration)))
        return submit_result::refused;

    const mf::result r = stream.transform->process_input(0, sample, 0);
    // Back-pressure, not an error: nothing is queued, and the codec stays usable. Other failures
    // return broken, which accept_input turns into not_usable.
    if (r == mf::result::not_accepting) {
        Zivurav::log_printf(stream.tag, "Waiting to submit frames (GPU to slow?)");
        return submit_result::refused;
    }
    if (mf::failed(r)) {
        Zivurav::log_printf(stream.tag, "Serious submission error, unexpected.");
        return submit_result::broken;
    }
    if (stream.pending.size() >= max_pending_inputs) stream.pending.pop_front();
    // The text is copied because the metadata pointer belongs to the caller's frame;
    // describe_picture later puts a pointer to a kept copy in its place.
    stream.pending.push_back({time, in, in.metadata ? std::string(in.metadata) : std::string()});
    return submit_result::accepted;
}

drain_result classify_output(mf::result r, std::uint32_t status, const mf::output_data_buffer& buffer)
{
    // need_more_input is itself a failure code, so it is picked out before the general checks.
    // Success comes next, which means a change flag counts only when the call failed.
    if (r == mf::result::need_more_input) return drain_result::need_more_input;
    if (mf::succeeded(r)) return drain_result::output;
    if (r == mf::result::stream_change || (status & mf::process_output_status_new_streams) ||
        (buffer.status & mf::output_buffer_format_change))
        return drain_result::format_changed;
    return drain_result::serious;
}

bool convert_picture(mft_video_stream& stream, const std::uint8_t* luma, std::int32_t stride, std::int32_t rows,
                     const video_frame_info& wanted, frame_buffer destination)
{
    if (!stream.conversion) stream.conversion = make_color_conversion();
    decoded_picture picture;
    picture.data[0] = luma;
    // Chroma follows all stored luma rows, padding included: stride 1920 with 1088 rows puts it at
    // byte 2088960 even if 1080 rows are visible. The cast keeps the product in 64 bits.
    picture.data[1] = luma + std::int64_t(stride) * rows;
    picture.linesize[0] = stride;
    picture.linesize[1] = stride;
    // P010 holds its ten bits at the top of 16-bit words, so the P016 path reads it unchanged.
    return stream.ten_bit ? stream.conversion->from_p016(picture, wanted, destination)
                          : stream.conversion->from_nv12(picture, wanted, destination);
}

void describe_picture(video_frame_info& out, const video_frame_info& info, const std::string& text)
{
    out = info;
    // `out` borrows the characters of `text`, so the caller must keep that string alive and
    // unchanged while the record is in use.
    out.metadata = text.empty() ? nullptr : text.c_str();
}

void end_stream(mft_video_stream& stream)
{
    // set_up_transform leaves no transform when it fails, so a decoder that never started may
    // still call this.
    if (!stream.transform) return;
    stream.transform->process_message(mf::transform_message::notify_end_of_stream, nullptr);
    stream.transform->process_message(mf::transform_message::command_flush, nullptr);
}

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl
