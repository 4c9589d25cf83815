/*
 * Decodes compressed video on the CPU through a Media Foundation transform that writes into a
 * single sample owned by the codec. negotiate_output allocates that sample and records its layout,
 * and pump asks the transform to fill it and pairs the result with the pending input it came from.
 * submit_frame feeds a frame and pumps; fetch_output converts the picture and pumps again for the
 * next. Because the one buffer is reused, a picture must be fetched before the next submit
 * overwrites it.
 */
#include "codec/codecs/mediafoundation/codec_sw_mft.h"

#include "runtime/log/log.h"

#include <algorithm>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

namespace {

constexpr const char* tag = "MFT_v2_SW";

bool is_video_stream(std::uint32_t f) { return f == fourcc("M2V1") || f == fourcc("H264") || f == fourcc("HEVC"); }

// The bytes a picture of this layout reads from its buffer: the luma rows,
// then half as many chroma rows after stride x height bytes.
std::int64_t picture_extent(std::int32_t stride, std::int32_t height, std::int32_t width, bool ten_bit)
{
    // The last chroma row counts only its visible bytes, since a buffer may end without the final
    // padding. For stride 2048, height 1088, width 1920 and 8 bits: 2,228,224 + 2048 x 543 + 1920
    // = 3,342,208 bytes. An odd height rounds its chroma rows up, so 5 gives 3.
    const std::int64_t row = std::int64_t(width) * (ten_bit ? 2 : 1);
    const std::int64_t chroma_rows = (std::int64_t(height) + 1) / 2;
    return std::int64_t(stride) * height + std::int64_t(stride) * (chroma_rows - 1) + row;
}

}  // namespace

codec_sw_mft::codec_sw_mft(const video_frame_info& input, frame_data first, decoder_flags flags)
{
    stream_.tag = tag;
    stream_.stream_fourcc = input.fourcc;
    if (!is_video_stream(input.fourcc) || (flags & decoder_flag_hardware)) return;
    if (input.xres < 0 || input.yres < 0) return;
    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    if (!mf.available) return;
    setup_steps steps;
    steps.enum_flags = mf::enum_flag_sync | mf::enum_flag_sort_and_filter;
    steps.negotiate_output = [this] { return negotiate_output(); };
    if (set_up_transform(mf, stream_, input, first, steps)) not_usable = false;
}

codec_sw_mft::~codec_sw_mft()
{
    not_usable = true;
    end_stream(stream_);
    current_ = {};
    stream_.pending.clear();
    stream_.conversion.reset();
    stream_.transform.reset();
}

bool codec_sw_mft::negotiate_output()
{
    const mediafoundation_dynamic_loading& mf = mf_.entry_points();
    return negotiate_output_type(stream_, [&](const mf::media_type_ptr& type) {
        std::uint64_t size = 0;
        if (mf::failed(type->get_u64(mf::attribute_key::frame_size, size))) return false;
        // The attribute packs the width into the high 32 bits and the height into the low 32, so
        // 0x0000078000000440 is 1920 x 1088.
        const auto width = static_cast<std::uint32_t>(size >> 32);
        const auto height = static_cast<std::uint32_t>(size);
        std::uint32_t stride_field = 0;
        std::int32_t stride = 0;
        if (mf::succeeded(type->get_u32(mf::attribute_key::default_stride, stride_field))) {
            // The stride is stored unsigned but is a signed quantity, negative for bottom-up
            // images. fetch_output refuses a negative one because it is below the row length.
            stride = static_cast<std::int32_t>(stride_field);
        } else {
            const std::uint32_t subtype_fourcc = stream_.ten_bit ? fourcc("P010") : fourcc("NV12");
            if (mf::failed(mf.MFGetStrideForBitmapInfoHeader(subtype_fourcc, width, stride)))
                stride = static_cast<std::int32_t>(width);
        }
        if (mf::failed(stream_.transform->set_output_type(0, type, 0))) return false;
        mf::output_stream_info info;
        if (mf::failed(stream_.transform->get_output_stream_info(0, info))) return false;
        // The old pair is dropped first, so a failed allocation leaves output_buffer_ null and
        // pump stops instead of decoding into a buffer of the former size.
        output_sample_.reset();
        output_buffer_.reset();
        // The platform call expects the alignment less one: 16 becomes 15, and 0, meaning no
        // requirement, becomes 1 and then 0.
        const std::uint32_t alignment = info.alignment ? info.alignment : 1;
        mf::media_buffer_ptr buffer;
        mf::sample_ptr sample;
        if (mf::failed(mf.MFCreateAlignedMemoryBuffer(info.size, alignment - 1, buffer)) || !buffer) return false;
        if (mf::failed(mf.MFCreateSample(sample)) || !sample || mf::failed(sample->add_buffer(buffer))) return false;
        // Buffer and layout are stored together only after every step has succeeded, so
        // fetch_output never measures a buffer against another type's stride.
        output_buffer_ = std::move(buffer);
        output_sample_ = std::move(sample);
        output_width_ = static_cast<std::int32_t>(width);
        output_height_ = static_cast<std::int32_t>(height);
        output_stride_ = stride;
        return true;
    });
}

bool codec_sw_mft::submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload)
{
    out = {};
    if (!accept_input(mf_.entry_points(), stream_, not_usable, in, payload)) return false;
    pump(out);
    return !not_usable;
}

bool codec_sw_mft::pump(video_frame_info& out)
{
    for (int step = 0; step < max_drain_steps && !stream_.pending.empty(); ++step) {
        // The same buffer serves each call, so its length is reset before the transform fills it
        // again.
        if (!output_buffer_ || mf::failed(output_buffer_->set_current_length(0))) break;
        mf::output_data_buffer buffer;
        // The sample is taken from the member on each turn, because a format change replaces it
        // between turns.
        buffer.sample = output_sample_;
        std::uint32_t status = 0;
        const mf::result r = stream_.transform->process_output(0, std::span(&buffer, 1), status);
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
            current_ = {};
            return false;
        }
        std::int64_t time = 0;
        if (mf::failed(output_sample_->get_sample_time(time))) continue;
        while (!stream_.pending.empty() && stream_.pending.front().time < time) stream_.pending.pop_front();
        // The front entry is now the first input not earlier than the sample. With 100 and 200
        // pending, a sample at 150 drops 100 and pairs with 200.
        if (stream_.pending.empty()) continue;
        pending_input& match = stream_.pending.front();
        current_.time = match.time;
        current_.info = match.info;
        current_.text = std::move(match.text);
        stream_.pending.pop_front();
        current_.info.fourcc = stream_.ten_bit ? fourcc("P216") : fourcc("NV12");
        current_.info.xres = std::min(output_width_, current_.info.xres);
        current_.info.yres = std::min(output_height_, current_.info.yres);
        describe_picture(out, current_.info, current_.text);
        // One picture ends the loop, as another process_output would overwrite it. Further
        // pictures wait inside the transform until the next pump.
        return true;
    }
    current_ = {};
    return false;
}

bool codec_sw_mft::fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination)
{
    out = {};
    if (not_usable || !destination.data || destination.stride() == 0) return false;
    // pump empties current_ when it ends without a picture, so a positive size also means that
    // output_buffer_ exists.
    if (current_.info.xres <= 0 || current_.info.yres <= 0) return false;
    if (wanted.xres != current_.info.xres || wanted.yres != current_.info.yres) return false;
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    if (mf::failed(output_buffer_->lock(data, &capacity, nullptr)) || !data) return false;
    // The negotiated layout must lie within the buffer the transform wrote,
    // with rows no shorter than the picture.
    const std::int32_t row_bytes = wanted.xres * (stream_.ten_bit ? 2 : 1);
    // The stride must hold a full row, for example 3840 bytes for 1920 ten-bit pixels.
    const bool fits = output_stride_ >= row_bytes && output_height_ >= current_.info.yres &&
                      picture_extent(output_stride_, output_height_, output_width_, stream_.ten_bit) <= capacity;
    // The negotiated height is passed, not the picture's, because the chroma plane starts after
    // output_height_ rows, padding included.
    const bool converted =
        fits && convert_picture(stream_, data, output_stride_, output_height_, wanted, destination);
    // The buffer is unlocked whether or not the conversion worked, and before pump hands it back
    // to the transform.
    if (mf::failed(output_buffer_->unlock())) return false;
    // Nothing written (a FourCC the stage does not produce): a failed fetch,
    // and the picture stays current.
    if (!converted) return false;
    pump(out);
    return !not_usable;
}

}  // namespace details::video_codec_impl

video_codec_ptr codec_sw_mft_candidate(video_candidate_request& request)
{
    return make_usable<details::video_codec_impl::codec_sw_mft>(request.input, request.payload, request.flags);
}

}  // namespace Zurudezave::ZAV::Codecs
