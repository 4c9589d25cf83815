/*
 * Hands compressed frames to the CUVID parser and turns the surfaces it decodes into 4:2:2
 * pictures that wait in device memory. submit_frame files the caller's frame info in pending_
 * under a running packet number and then parses. During that parse the callbacks make the decoder,
 * decode, and pass surfaces to output_picture, which queues the result in ready_. fetch_output
 * takes the front picture, copies it out and moves its buffers to spare_ for a later picture. Both
 * calls end by describing the next ready picture. The callbacks take no lock themselves and run
 * under the one submit_frame holds.
 */
#include "codec/codecs/nvidia/codec_nvidia.h"

#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/codecs/nvidia/nvdec_kernels.h"

#include <optional>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

using namespace platform::cuda;

namespace {

// Holds the shared context lock for the life of a scope.
class context_lock {
public:
    // A null lock or a refused one leaves held_ false, so the destructor unlocks only what was
    // really locked.
    context_lock(const nvidia_dynamic_loading& api, cuvid_ctx_lock lock) : api_(api), lock_(lock)
    {
        held_ = lock_ && api_.cuvidCtxLock(lock_, 0) == cuda_success;
    }
    ~context_lock()
    {
        if (held_) api_.cuvidCtxUnlock(lock_, 0);
    }
    // A copy would unlock the same lock a second time.
    context_lock(const context_lock&) = delete;
    context_lock& operator=(const context_lock&) = delete;

private:
    const nvidia_dynamic_loading& api_;
    cuvid_ctx_lock lock_;
    bool held_ = false;
};

// Sets alpha on each call, even when the result is empty: A264 gives h264 with alpha true, M2V1
// gives mpeg2 with alpha false.
std::optional<video_codec> codec_of(std::uint32_t fourcc_code, bool& alpha)
{
    alpha = fourcc_code == fourcc("A264") || fourcc_code == fourcc("AEVC");
    if (fourcc_code == fourcc("M2V1")) return video_codec::mpeg2;
    if (fourcc_code == fourcc("H264") || fourcc_code == fourcc("A264")) return video_codec::h264;
    if (fourcc_code == fourcc("HEVC") || fourcc_code == fourcc("AEVC")) return video_codec::hevc;
    return std::nullopt;
}

// Rounds up to a multiple of step, which must not be zero: 1366 with step 8 gives 1373 / 8 = 171,
// times 8 = 1368.
std::size_t round_up(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

codec_nvidia::codec_nvidia(const video_frame_info& input, frame_data, decoder_flags flags)
    : api_(nvidia_dynamic_loading::get()), flags_(flags)
{
    // Each early return below leaves this true. Handles made before such a return are released by
    // the destructor.
    not_usable = true;
    if (flags_ & decoder_flag_software) return;
    const auto codec = codec_of(input.fourcc, alpha_);
    if (!codec) return;
    codec_ = *codec;
    if (!api_.available) return;
    instance_ = nvidia_cuda_instance::acquire(api_);
    if (!instance_) return;

    context_lock hold(api_, instance_->lock);
    cuvid_parser_params params;
    params.codec = codec_;
    params.max_num_decode_surfaces = 8;
    params.clock_rate = 0;
    params.error_threshold = 0;
    // No extra display delay, so the parser hands pictures on as soon as their order is known.
    params.max_display_delay = 0;
    // The static callbacks get this pointer back and cast it to reach the object.
    params.user_data = this;
    params.on_sequence = on_sequence;
    params.on_decode = on_decode;
    params.on_display = on_display;
    if (api_.cuvidCreateVideoParser(&parser_, &params) != cuda_success) {
        // Reset so that the destructor does not destroy a parser that was never made.
        parser_ = nullptr;
        return;
    }
    if (api_.cuStreamCreate(&stream_, stream_non_blocking) != cuda_success) {
        stream_ = nullptr;
        return;
    }

    // A probe decoder of the input's size tells whether this GPU takes the
    // format at all; the real one is made when the stream's sequence arrives.
    cuvid_decode_create_info probe;
    probe.width = std::uint32_t(input.xres);
    probe.height = std::uint32_t(input.yres);
    probe.num_decode_surfaces = 8;
    probe.codec = codec_;
    probe.chroma = chroma_format::c420;
    probe.creation_flags = 0;
    probe.bit_depth_minus8 = 0;
    // The probe asks for 8-bit NV12 only. A deep stream's format is first tried in sequence, which
    // can still fail.
    probe.output_format = surface_format::nv12;
    probe.deinterlace = deinterlace_mode::weave;
    probe.target_width = probe.width;
    probe.target_height = probe.height;
    probe.num_output_surfaces = 8;
    probe.vid_lock = nullptr;
    cuvid_decoder probe_decoder = nullptr;
    if (api_.cuvidCreateDecoder(&probe_decoder, &probe) != cuda_success) return;
    api_.cuvidDestroyDecoder(probe_decoder);
    not_usable = false;
}

codec_nvidia::~codec_nvidia()
{
    // GPU handles are made only after the instance is acquired, so without one there is nothing to
    // release. The lock below ends with this body, before the instance_ member lets go of the
    // instance.
    if (!instance_) return;
    context_lock hold(api_, instance_->lock);
    if (parser_) api_.cuvidDestroyVideoParser(parser_);
    if (decoder_) api_.cuvidDestroyDecoder(decoder_);
    for (auto& picture : ready_) release_picture(picture);
    for (auto& picture : spare_) release_picture(picture);
    if (stream_) api_.cuStreamDestroy_v2(stream_);
    free_host_buffers();
}

// Needs the context lock held by the caller. chroma is not freed because it points into main, and
// mode -1 marks the picture as having no buffers.
void codec_nvidia::release_picture(nvdec_picture& picture)
{
    if (picture.done) api_.cuEventDestroy_v2(picture.done);
    if (picture.main) api_.cuMemFree_v2(picture.main);
    if (picture.alpha) api_.cuMemFree_v2(picture.alpha);
    picture.done = nullptr;
    picture.main = picture.chroma = picture.alpha = 0;
    picture.mode = -1;
}

bool codec_nvidia::submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload)
{
    out = video_frame_info{};
    if (not_usable) return false;

    cuvid_source_data_packet packet;
    // An empty payload flushes the parser, so pictures it still holds back can come out.
    const bool end_of_stream = !payload.data || payload.length <= 0;
    bool mixed_order = false;
    if (end_of_stream) {
        packet.flags = cuvid_pkt_timestamp | cuvid_pkt_endofstream;
    } else {
        // Every length in the header comes from the network.
        const auto frame = read_compressed_frame_header(payload);
        // A bad header returns before the packet counter or pending_ changes.
        if (!frame) return false;
        packet.flags = cuvid_pkt_timestamp;
        packet.payload = frame->frame.data;
        packet.payload_size = std::uint32_t(frame->frame.length);
        // Differing times mean the stream shows frames in another order than it decodes them.
        mixed_order = frame->header.pts != frame->header.dts;
    }

    context_lock hold(api_, instance_->lock);
    // The parser gives this number back as the display timestamp, and on_display uses it as the
    // key into pending_. It is a plain count, so it stays unique even if frame times repeat.
    packet.timestamp = packet_counter_++;
    // A one-way switch: after the first frame with differing times, pictures come out through
    // on_display for the rest of this object's life.
    if (mixed_order) decode_order_output_ = false;
    // Must come before the parse, whose callbacks look the entry up. The text is copied so it does
    // not depend on the caller's pointer. Keys rise with each packet, so begin() is the oldest
    // entry, and a 33rd entry pushes it out.
    pending_.try_emplace(packet.timestamp, pending_frame{in, in.metadata ? std::string(in.metadata) : std::string()});
    while (pending_.size() > max_pending) pending_.erase(pending_.begin());

    // The callbacks run inside this call. True is returned whether or not a picture came out; with
    // none ready, out stays blank.
    api_.cuvidParseVideoData(parser_, &packet);
    describe_next(out);
    return true;
}

// Returning 0 tells the parser that the sequence failed.
int codec_nvidia::on_sequence(void* self, cuvid_video_format* format)
{
    return format ? static_cast<codec_nvidia*>(self)->sequence(*format) : 0;
}

// Decodes the picture and, while times have not differed, outputs it at once instead of waiting
// for on_display. Decode order equals submit order, so the oldest pending entry is the one paired
// with it.
int codec_nvidia::on_decode(void* user, cuvid_pic_params* picture)
{
    auto* self = static_cast<codec_nvidia*>(user);
    if (!picture) return 1;
    if (self->decoder_) self->api_.cuvidDecodePicture(self->decoder_, picture);
    if (self->decode_order_output_ && !self->pending_.empty()) {
        const auto oldest = self->pending_.begin();
        self->output_picture(picture->curr_pic_idx, oldest->second);
        self->pending_.erase(oldest);
    }
    return 1;
}

int codec_nvidia::on_display(void* user, cuvid_parser_disp_info* display)
{
    auto* self = static_cast<codec_nvidia*>(user);
    // In decode order the picture has already gone out from on_decode. A null display marks the
    // end of the stream.
    if (!display || self->decode_order_output_) return 1;
    const auto entry = self->pending_.find(display->timestamp);
    // The entry is missing if it was dropped beyond max_pending or already used by on_decode
    // before the switch to display order, so no picture comes out twice.
    if (entry == self->pending_.end()) return 1;
    const int result = self->output_picture(display->picture_index, entry->second);
    self->pending_.erase(entry);
    return result;
}

// Runs at each new sequence and replaces the decoder. If it fails, decoder_ stays null, and
// on_decode and output_picture then skip their work until a later sequence succeeds.
int codec_nvidia::sequence(const cuvid_video_format& format)
{
    video_format_ = format;
    if (decoder_) {
        api_.cuvidDestroyDecoder(decoder_);
        decoder_ = nullptr;
    }
    // Any extra bit counts as deep: a 10-bit stream has 2 here and gives deep_ 1.
    deep_ = format.bit_depth_luma_minus8 != 0 ? 1 : 0;
    // Subtracted in 64 bits so extreme edges cannot overflow. The 0x7FFF limit below keeps the
    // later casts to int16 exact.
    const std::int64_t display_width = std::int64_t(format.display_area.right) - format.display_area.left;
    const std::int64_t display_height = std::int64_t(format.display_area.bottom) - format.display_area.top;
    // A display area the decoder cannot hold makes no decoder for this sequence.
    if (display_width <= 0 || display_height <= 0 || display_width > 0x7FFF || display_height > 0x7FFF) return 0;

    cuvid_decode_create_info info;
    info.width = format.coded_width;
    info.height = format.coded_height;
    info.num_decode_surfaces = 8;
    info.codec = format.codec;
    info.chroma = format.chroma;
    info.creation_flags = 0;
    info.bit_depth_minus8 = format.bit_depth_luma_minus8;
    info.display_area.left = 0;
    info.display_area.top = 0;
    info.display_area.right = std::int16_t(display_width);
    info.display_area.bottom = std::int16_t(display_height);
    info.output_format = deep_ ? surface_format::p016 : surface_format::nv12;
    info.deinterlace = deinterlace_mode::weave;
    // The target is the display size, not the coded one: 1920x1088 coded with 1080 shown gives
    // 1080 luma rows. output_picture counts on this to find the chroma plane.
    info.target_width = std::uint32_t(display_width);
    info.target_height = std::uint32_t(display_height);
    // With a single output surface, output_picture has to unmap one picture before it can map the
    // next.
    info.num_output_surfaces = 1;
    info.vid_lock = instance_->lock;
    if (api_.cuvidCreateDecoder(&decoder_, &info) != cuda_success) {
        decoder_ = nullptr;
        return 0;
    }
    return 1;
}

// Maps the surface, converts it into device buffers on stream_ and queues the picture without
// waiting for the GPU. Returns 1 on each path, so a lost picture does not stop the parser.
int codec_nvidia::output_picture(int index, const pending_frame& frame)
{
    if (!decoder_) return 1;
    const std::int32_t display_width = video_format_.display_area.right - video_format_.display_area.left;
    const std::int32_t display_height = video_format_.display_area.bottom - video_format_.display_area.top;

    nvdec_picture picture;
    if (!spare_.empty()) {
        picture = std::move(spare_.front());
        spare_.pop_front();
    }
    picture.info = frame.info;
    picture.info.xres = display_width;
    // Alpha streams stack the picture above its alpha plane: 1920x2160 decoded becomes a 1920x1080
    // picture.
    picture.info.yres = alpha_ ? display_height / 2 : display_height;
    if (alpha_) picture.info.alpha = 1;
    picture.text = frame.text;
    const std::int32_t xres = picture.info.xres, yres = picture.info.yres;

    // A picture that cannot be produced goes back to spare with its buffers.
    auto give_back = [&] { spare_.push_back(std::move(picture)); return 1; };

    cuvid_proc_params proc;
    proc.progressive_frame = 1;
    proc.top_field_first = 1;
    proc.output_stream = stream_;
    cu_device_ptr surface = 0;
    unsigned surface_pitch = 0;
    if (api_.cuvidMapVideoFrame64(decoder_, index, &surface, &surface_pitch, &proc) != cuda_success)
        return give_back();
    auto unmap_and_give_back = [&] {
        api_.cuvidUnmapVideoFrame64(decoder_, surface);
        return give_back();
    };
    // Chroma follows all the luma rows, so this uses the full decoded height and not the halved
    // yres. With pitch 2048 and height 1080 it starts at byte 2211840.
    const cu_device_ptr surface_chroma = surface + cu_device_ptr(surface_pitch) * cu_device_ptr(display_height);

    // A spare's buffers are kept when depth, size and alpha all match. A new picture has mode -1,
    // which never equals deep_, so it always allocates.
    if (picture.mode != deep_ || picture.buffer_xres != xres || picture.buffer_yres != yres ||
        picture.buffer_alpha != alpha_) {
        if (picture.main) api_.cuMemFree_v2(picture.main);
        if (picture.alpha) api_.cuMemFree_v2(picture.alpha);
        // Cleared before allocating, so a failure below puts a picture in spare_ that holds no
        // freed pointers.
        picture.main = picture.chroma = picture.alpha = 0;
        picture.mode = -1;
        // Each kernel thread writes a whole block (8 pixels wide for UYVY,
        // 2 for P216), so rows are made wide enough for the last block.
        const std::size_t row_bytes = round_up(std::size_t(xres), deep_ ? 2 : 8) * 2;
        // Both layouts take two bytes per pixel per row, and P216 adds a second plane of the same
        // height. An 8-bit width of 1366 rounds to 1368 and gives rows of 2736 bytes.
        const std::size_t rows = deep_ ? std::size_t(yres) * 2 : std::size_t(yres);
        if (api_.cuMemAllocPitch_v2(&picture.main, &picture.pitch, row_bytes, rows, 16) != cuda_success) {
            picture.main = 0;
            return unmap_and_give_back();
        }
        if (alpha_ && api_.cuMemAllocPitch_v2(&picture.alpha, &picture.alpha_pitch,
                                              std::size_t(xres) * (deep_ ? 2 : 1), std::size_t(yres),
                                              16) != cuda_success) {
            picture.alpha = 0;
            // Main and alpha are kept together or not at all; mode is still -1, so the next use
            // allocates again.
            api_.cuMemFree_v2(picture.main);
            picture.main = 0;
            return unmap_and_give_back();
        }
        // Depends on the pitch the allocation chose, so it can only be worked out afterwards.
        picture.chroma = deep_ ? picture.main + cu_device_ptr(picture.pitch) * cu_device_ptr(yres) : 0;
        picture.mode = deep_;
        picture.buffer_xres = xres;
        picture.buffer_yres = yres;
        picture.buffer_alpha = alpha_;
    }
    // Made once per picture and kept through spare_ for later use.
    if (!picture.done && api_.cuEventCreate(&picture.done, event_blocking_sync | event_disable_timing) != cuda_success) {
        picture.done = nullptr;
        return unmap_and_give_back();
    }

    unsigned source_pitch = surface_pitch;
    unsigned destination_pitch = unsigned(picture.pitch);
    std::int32_t width = xres, height = yres;
    cu_result launched;
    if (deep_ == 0) {
        // Holds pointers to the arguments in the order the kernel takes them. The launch copies
        // the values, so these locals may end before the kernel runs.
        void* params[] = {&surface, const_cast<cu_device_ptr*>(&surface_chroma), &source_pitch, &picture.main,
                          &destination_pitch, &width, &height};
        launched = api_.cuLaunchKernel(instance_->uyvy_kernel, nvdec_grid_size(xres, 8), nvdec_grid_size(yres, 2), 1,
                                       32, 32, 1, 0, stream_, params, nullptr);
    } else {
        void* params[] = {&surface,      const_cast<cu_device_ptr*>(&surface_chroma), &source_pitch, &picture.main,
                          &picture.chroma, &destination_pitch, &width, &height};
        launched = api_.cuLaunchKernel(instance_->p216_kernel, nvdec_grid_size(xres, 2), nvdec_grid_size(yres, 2), 1,
                                       32, 32, 1, 0, stream_, params, nullptr);
    }
    if (launched != cuda_success) return unmap_and_give_back();

    if (alpha_) {
        // The alpha plane is the luma of the bottom half, unchanged.
        cuda_memcpy2d copy;
        copy.src_memory_type = memory_type::device;
        // Skips the yres luma rows of the visible picture to reach the alpha rows.
        copy.src_device = surface + cu_device_ptr(surface_pitch) * cu_device_ptr(yres);
        copy.src_pitch = surface_pitch;
        copy.dst_memory_type = memory_type::device;
        copy.dst_device = picture.alpha;
        copy.dst_pitch = picture.alpha_pitch;
        copy.width_in_bytes = std::size_t(xres) * (deep_ ? 2 : 1);
        copy.height = std::size_t(yres);
        if (api_.cuMemcpy2DAsync_v2(&copy, stream_) != cuda_success) return unmap_and_give_back();
    }

    api_.cuvidUnmapVideoFrame64(decoder_, surface);
    // Recorded after the kernel and the alpha copy on the same stream, so waiting for this event
    // waits for both.
    api_.cuEventRecord(picture.done, stream_);
    ready_.push_back(std::move(picture));
    // A caller that stops fetching loses the oldest pictures, not memory.
    while (ready_.size() > max_ready) {
        spare_.push_back(std::move(ready_.front()));
        ready_.pop_front();
    }
    return 1;
}

// Blocks until the front picture's GPU work is done. out stays blank if nothing is ready or the
// wait fails. The caller holds the context lock.
void codec_nvidia::describe_next(video_frame_info& out)
{
    out = video_frame_info{};
    if (ready_.empty()) return;
    const nvdec_picture& front = ready_.front();
    if (api_.cuEventSynchronize(front.done) != cuda_success) return;
    std::uint32_t code;
    // Goes by the picture's own mode and not deep_, since a new sequence may have changed deep_
    // while this picture waited.
    if (front.mode == 0)
        code = alpha_ ? fourcc("UYVA") : fourcc("UYVY");
    else if (front.mode == 1)
        code = alpha_ ? fourcc("PA16") : fourcc("P216");
    else
        return;
    out = front.info;
    out.fourcc = code;
    // Points into the queued picture's text, so it is good only until that picture is fetched or
    // dropped from ready_.
    out.metadata = front.text.empty() ? nullptr : front.text.c_str();
}

bool codec_nvidia::fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination)
{
    out = video_frame_info{};
    if (not_usable || ready_.empty()) return false;

    context_lock hold(api_, instance_->lock);
    // Taken off the queue before the checks, so a fetch that fails still uses up its picture.
    nvdec_picture picture = std::move(ready_.front());
    ready_.pop_front();

    // The caller's destination was made for the announced picture; one made
    // for another size would be overrun. The GPU work must be finished too:
    // the copies below do not wait for the decoder's stream.
    bool written = false;
    if (destination.data && wanted.xres == picture.info.xres && wanted.yres == picture.info.yres &&
        picture.info.xres > 0 && picture.info.yres > 0 && api_.cuEventSynchronize(picture.done) == cuda_success) {
        if (picture.mode == 0)
            written = fetch_8bit(picture, wanted.fourcc, destination);
        else if (picture.mode == 1)
            written = fetch_deep(picture, wanted.fourcc, destination);
    }
    spare_.push_back(std::move(picture));
    // out now describes the picture after the one just taken, whether or not that one was written.
    describe_next(out);
    return written;
}

}  // namespace details::video_codec_impl

video_codec_ptr codec_nvidia_candidate(video_candidate_request& request)
{
    return make_usable<details::video_codec_impl::codec_nvidia>(request.input, request.payload, request.flags);
}

}  // namespace Zurudezave::ZAV::Codecs
