/*
 * Decodes compressed video on a graphics adapter through a Media Foundation transform and hands
 * the pictures back through CPU memory. Construction decides whether the stream qualifies, then
 * picks an adapter and binds a transform to it. submit_frame feeds one compressed frame and calls
 * pump, which first maps the oldest waiting picture and then drains the transform into ready_
 * through take_picture. fetch_output converts the mapped picture and pumps again, so a caller can
 * go on fetching while out describes a picture. Textures circulate from pool_ to ready_ to
 * current_ and back.
 */
#include "codec/codecs/mediafoundation/codec_d3dva_mft.h"

#include "runtime/log/log.h"

#include <algorithm>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

namespace {

constexpr const char* tag = "MFT_v2";
constexpr std::int64_t min_hardware_pixels = 921'600;  // 1280 x 720
// Pictures decoded in one call beyond this many wait no longer: the oldest is
// dropped, its texture going back to the pool, which is bounded the same way.
constexpr std::size_t max_ready = 16;

bool is_video_stream(std::uint32_t f) { return f == fourcc("M2V1") || f == fourcc("H264") || f == fourcc("HEVC"); }

}  // namespace

codec_d3dva_mft::codec_d3dva_mft(const video_frame_info& input, frame_data first, decoder_flags flags,
                                 const preferred_gpu_list& gpus)
{
    stream_.tag = tag;
    stream_.stream_fourcc = input.fourcc;
    if (!is_video_stream(input.fourcc) || (flags & decoder_flag_software)) return;
    if (input.xres < 0 || input.yres < 0) return;
    // The product is taken in 64 bits so large sizes cannot overflow. 1280 x 720 gives exactly
    // 921,600 and passes; 1278 x 720 gives 920,160 and needs the hardware flag.
    if (std::int64_t(input.xres) * input.yres < min_hardware_pixels && !(flags & decoder_flag_hardware)) return;
    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    if (!mf.available || !mf.MFCreateDXGIDeviceManager) return;
    if (set_up(input, first, gpus)) not_usable = false;
}

bool codec_d3dva_mft::set_up(const video_frame_info& input, frame_data first, const preferred_gpu_list& gpus)
{
    setup_steps steps;
    steps.enum_flags = mf::enum_flag_sync | mf::enum_flag_hardware | mf::enum_flag_sort_and_filter;
    steps.prepare = [&](mf::attribute_store& attributes, bool& stop) {
        return prepare_transform(attributes, input, gpus, stop);
    };
    steps.negotiate_output = [this] { return negotiate_output(); };
    return set_up_transform(mf_.entry_points(), stream_, input, first, steps);
}

bool codec_d3dva_mft::prepare_transform(mf::attribute_store& attributes, const video_frame_info& input,
                                        const preferred_gpu_list& gpus, bool& stop)
{
    // A transform that does not carry the attribute reads as 0 and is refused like one that denies
    // Direct3D 11 support.
    if (attributes.u32_or(mf::attribute_key::d3d11_aware, 0) == 0) return false;
    // The adapter is chosen once and kept if a further transform is prepared, because each
    // successful select may take a load unit and the destructor gives back only one. stop is set
    // when the adapter is the obstacle, not the transform.
    if (adapter_.empty()) {
        gpus_ = gpu_device::shared();
        if (gpus_->empty) {
            stop = true;
            return false;
        }
        adapter_ = gpus_->select(input, stream_.ten_bit, gpus, &excluded_gpu);
        if (adapter_.empty()) {
            stop = true;
            return false;
        }
    }
    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    std::uint32_t token = 0;
    mf::dxgi_device_manager_ptr manager;
    // The order matters: the manager accepts the device only with the token it was created with,
    // and it must hold the device before the transform receives it.
    if (mf::failed(mf.MFCreateDXGIDeviceManager(token, manager)) || !manager) return false;
    if (mf::failed(manager->reset_device(adapter_.device, token))) return false;
    if (mf::failed(stream_.transform->process_message(mf::transform_message::set_d3d_manager, manager))) return false;
    if (input.fourcc == fourcc("H264") && mf::failed(attributes.set_u32(mf::attribute_key::h264_acceleration, 1)))
        return false;
    if (input.fourcc == fourcc("M2V1") && mf::failed(attributes.set_u32(mf::attribute_key::mpeg2_acceleration, 1)))
        return false;
    return true;
}

bool codec_d3dva_mft::negotiate_output()
{
    return negotiate_output_type(stream_, [this](const mf::media_type_ptr& type) {
        if (mf::failed(stream_.transform->set_output_type(0, type, 0))) return false;
        mf::output_stream_info info;
        if (mf::failed(stream_.transform->get_output_stream_info(0, info))) return false;
        // pump passes process_output an empty sample slot, so only a type for which the transform
        // can supply its own samples is usable here.
        return (info.flags & (mf::output_stream_provides_samples | mf::output_stream_can_provide_samples)) != 0;
    });
}

codec_d3dva_mft::~codec_d3dva_mft()
{
    not_usable = true;
    // Teardown runs from the inside out: unmapping needs the adapter's context and the texture
    // still in current_, and the load unit goes back while gpus_ still owns the semaphore that
    // load_semaphore points to.
    if (mapped_) adapter_.context->unmap(*current_.staging.texture, 0);
    mapped_ = false;
    end_stream(stream_);
    current_ = {};
    ready_.clear();
    pool_.clear();
    stream_.pending.clear();
    stream_.conversion.reset();
    if (adapter_.video_device && adapter_.holds_load_unit) adapter_.load_semaphore->release(1);
    stream_.transform.reset();
    adapter_ = {};
    gpus_.reset();
}

bool codec_d3dva_mft::submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload)
{
    out = {};
    if (!accept_input(mf_.entry_points(), stream_, not_usable, in, payload)) return false;
    // The result of pump is not needed: out stays cleared when no picture is ready, and a serious
    // decoder error shows in not_usable.
    pump(out);
    return !not_usable;
}

bool codec_d3dva_mft::pump(video_frame_info& out)
{
    // The picture handed out by the previous call is done with, read or not.
    if (mapped_) {
        adapter_.context->unmap(*current_.staging.texture, 0);
        mapped_ = false;
    }
    if (has_current_) {
        if (pool_.size() < max_ready) pool_.push_back(std::move(current_.staging));
        current_ = {};
        has_current_ = false;
    }

    bool handed_out = false;
    // The front picture is mapped before the drain below, so a picture copied in this call is not
    // mapped until a later one. If mapping fails it stays at the front and is tried again next
    // time.
    if (!ready_.empty()) {
        d3d::mapped_texture mapped{};
        readback_frame& front = ready_.front();
        if (adapter_.context->map(*front.staging.texture, 0, d3d::map_mode::read, 0, mapped) && mapped.data) {
            current_ = std::move(front);
            ready_.pop_front();
            has_current_ = true;
            mapped_ = true;
            map_ = mapped;
            describe_picture(out, current_.info, current_.text);
            handed_out = true;
        }
    }

    // Draining also ends when no input is pending, since a picture without a pending entry would
    // have no record or metadata to travel with.
    for (int step = 0; step < max_drain_steps && !stream_.pending.empty(); ++step) {
        mf::output_data_buffer buffer;
        std::uint32_t status = 0;
        const mf::result r = stream_.transform->process_output(0, std::span(&buffer, 1), status);
        mf::sample_ptr sample = std::move(buffer.sample);
        buffer.events.reset();
        const drain_result what = classify_output(r, status, buffer);
        if (what == drain_result::need_more_input) break;
        if (what == drain_result::format_changed) {
            Zivurav::log_printf(tag, "Format changed.");
            negotiate_output();
            continue;
        }
        if (what == drain_result::serious) {
            Zivurav::log_printf(tag, "Serious ProcessOutput error, unexpected.");
            not_usable = true;
            break;
        }
        if (sample) take_picture(sample);
    }
    return handed_out;
}

void codec_d3dva_mft::take_picture(const mf::sample_ptr& sample)
{
    // Pictures are paired with inputs by exact time. With 100, 200 and 300 pending and a sample at
    // 200, entry 100 is dropped, 200 is used and 300 stays. A time that matches nothing empties
    // the list and the picture is discarded.
    std::int64_t time = 0;
    if (mf::failed(sample->get_sample_time(time))) return;
    while (!stream_.pending.empty() && stream_.pending.front().time != time) stream_.pending.pop_front();
    if (stream_.pending.empty()) return;
    readback_frame frame;
    frame.time = time;
    frame.info = stream_.pending.front().info;
    frame.text = std::move(stream_.pending.front().text);
    stream_.pending.pop_front();

    mf::media_buffer_ptr buffer;
    if (mf::failed(sample->get_buffer_by_index(0, buffer)) || !buffer) return;
    std::shared_ptr<mf::dxgi_buffer> gpu_buffer = buffer->query_dxgi_buffer();
    if (!gpu_buffer) return;
    std::shared_ptr<d3d::texture_2d> decoded;
    // A decoder commonly writes into one slice of a texture array, so the subresource index is
    // needed to copy the right picture.
    std::uint32_t subresource = 0;
    if (mf::failed(gpu_buffer->get_resource(decoded)) || !decoded ||
        mf::failed(gpu_buffer->get_subresource_index(subresource)))
        return;
    const d3d::texture_desc desc = decoded->desc();
    if (desc.format != d3d::pixel_format::nv12 && desc.format != d3d::pixel_format::p010) return;

    frame.info.fourcc = stream_.ten_bit ? fourcc("P216") : fourcc("NV12");
    // The decoded surface can be larger than the picture. A 1920 x 1088 surface for a 1920 x 1080
    // input gives min(1088, 1080) = 1080 rows, which leaves the padding out.
    frame.info.xres = std::min<std::int64_t>(desc.width, frame.info.xres);
    frame.info.yres = std::min<std::int64_t>(desc.height, frame.info.yres);
    if (frame.info.xres <= 0 || frame.info.yres <= 0) return;
    const auto width = static_cast<std::uint32_t>(frame.info.xres);
    const auto height = static_cast<std::uint32_t>(frame.info.yres);

    staging_texture staging;
    if (!pool_.empty()) {
        staging = std::move(pool_.front());
        pool_.pop_front();
    }
    // A pooled texture is reused only if size and format match exactly; after a change of either,
    // the old one is released here and replaced.
    if (!staging.texture || staging.desc.width != width || staging.desc.height != height ||
        staging.desc.format != desc.format) {
        staging = adapter_.create_staging_texture(width, height, desc.format);
        if (!staging.texture) return;
    }
    adapter_.context->copy_subresource_region(*staging.texture, 0, 0, 0, 0, *decoded, subresource,
                                              d3d::texture_box{0, 0, 0, width, height, 1});
    frame.staging = std::move(staging);
    if (ready_.size() >= max_ready) {
        if (pool_.size() < max_ready) pool_.push_back(std::move(ready_.front().staging));
        ready_.pop_front();
    }
    ready_.push_back(std::move(frame));
}

bool codec_d3dva_mft::fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination)
{
    out = {};
    // mapped_ stands for a picture that pump has handed out; without it map_ points at nothing
    // readable.
    if (not_usable || !destination.data || destination.stride() == 0 || !mapped_) return false;
    // The size must equal the one last described in out, as no scaling takes place.
    if (wanted.xres != current_.info.xres || wanted.yres != current_.info.yres) return false;
    const d3d::pixel_format format = current_.staging.desc.format;
    if (format != d3d::pixel_format::nv12 && format != d3d::pixel_format::p010) return false;
    // A FourCC the stage cannot produce writes nothing: that is a failed fetch,
    // and the picture stays current.
    if (!convert_picture(stream_, map_.data, static_cast<std::int32_t>(map_.row_pitch), current_.info.yres, wanted,
                         destination))
        return false;
    // Pumping unmaps the picture just converted, so it has to come after the conversion. out then
    // describes the next picture, or stays empty if none is waiting.
    pump(out);
    return !not_usable;
}

}  // namespace details::video_codec_impl

video_codec_ptr codec_d3dva_mft_candidate(video_candidate_request& request)
{
    auto codec = std::make_shared<details::video_codec_impl::codec_d3dva_mft>(request.input, request.payload,
                                                                             request.flags, request.gpus);
    // The flag is passed on before the usability check, so the request learns of a left-out
    // adapter even though the codec itself is discarded.
    if (codec->excluded_gpu) request.gpu_left_out = true;
    if (codec->not_usable) return {};
    return codec;
}

}  // namespace Zurudezave::ZAV::Codecs
