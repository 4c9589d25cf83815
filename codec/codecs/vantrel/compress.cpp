#include "codec/codecs/vantrel/compress.h"

#include "codec/codecs/vantrel/picture_formats.h"
#include "codec/codecs/vantrel/rate_codes.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <new>

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl::vantrel {

namespace {

// The uncompressed formats the encoder takes. YV12, YA20, YA22 and YA44 make
// a usable wrapper but have no picture layout, so their frames are refused.
bool accepted_input(std::uint32_t code)
{
    static constexpr std::uint32_t inputs[] = {
        fourcc("BGR "), fourcc("BGRA"), fourcc("BGRX"), fourcc("UYVY"), fourcc("UYVA"), fourcc("YUY2"),
        fourcc("NV12"), fourcc("NV16"), fourcc("NV24"), fourcc("YV12"), fourcc("PV12"), fourcc("P216"),
        fourcc("PA16"), fourcc("AYUV"), fourcc("YA20"), fourcc("YA22"), fourcc("YA44")};
    for (std::uint32_t input : inputs)
        if (input == code) return true;
    return false;
}

bool alpha_output(std::uint32_t code)
{
    return code != fourcc("KVQ0") && code != fourcc("KVQ2") && code != fourcc("KVQ4");
}

std::uint32_t automatic_output(bool alpha, std::int32_t xres, std::int64_t frame_height)
{
    if (alpha) return fourcc("KVQ7");
    if (xres >= 3840 || frame_height >= 2160) return fourcc("KVQ0");
    return fourcc("KVQ2");
}

// Frame formats 1 and 2 carry one field of a picture twice as high; 3 is
// coded field by field too.
bool two_field_picture(std::int32_t frame_format)
{
    return frame_format == 1 || frame_format == 2;
}

constexpr std::int32_t quality_when_automatic = 98;
// The codec takes qualities above this only.
constexpr std::int32_t lowest_refused_quality = 50;

// Room for the coded frame: 2 x (3 with alpha, else 2) bytes per pixel of the
// picture grown by 16 in each direction, rounded up to 16; nothing when that
// does not fit in memory sizes.
std::optional<std::size_t> output_capacity(std::int32_t xres, std::int32_t yres, bool alpha)
{
    std::uint64_t bytes;
    if (__builtin_mul_overflow(std::uint64_t(xres) + 16, std::uint64_t(yres) + 16, &bytes) ||
        __builtin_mul_overflow(bytes, std::uint64_t(alpha ? 6 : 4), &bytes) || bytes > SIZE_MAX - 15)
        return std::nullopt;
    return static_cast<std::size_t>((bytes + 15) & ~std::uint64_t(15));
}

}  // namespace

compress::compress(const video_frame_info& input, std::shared_ptr<::vantrel::codec_engine> engine)
    : engine_(std::move(engine))
{
    not_usable = true;
    if (!engine_ || !accepted_input(input.fourcc)) return;
    const auto settings = read_compress_settings(input.metadata);
    if (!settings || settings->fourcc == unresolved_fourcc) return;
    settings_ = *settings;
    not_usable = false;
}

compress::~compress()
{
    free_context();
}

void compress::free_context()
{
    if (context_) engine_->free_encoder(context_);
    context_ = nullptr;
    key_ = {};
}

bool compress::make_context(const context_key& key, std::uint32_t input_fourcc)
{
    free_context();
    const auto header = picture_header(input_fourcc, codec_side::e_encode, key.xres,
                                       static_cast<std::int32_t>(key.frame_height));
    if (!header) return false;
    const std::int32_t quality = key.quality == automatic_quality ? quality_when_automatic : key.quality;
    if (quality <= lowest_refused_quality) return false;
    context_ = engine_->create_context();
    if (!context_) return false;
    engine_->set_fourcc(*context_, key.output_fourcc);
    engine_->set_quality(*context_, quality);
    if (engine_->set_encode_format(*context_, *header, key.whole_frame) != 0) {
        free_context();
        return false;
    }
    key_ = key;
    return true;
}

bool compress::submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload)
{
    out = {};
    pending_length_ = 0;  // a new frame replaces the one waiting
    if (!accepted_input(in.fourcc)) return false;
    if (!payload.data || payload.length < 0 || in.xres <= 0 || in.yres <= 0) return false;
    const std::int32_t frame_format = in.frame_format_type;
    const std::int64_t frame_height = std::int64_t(in.yres) * (two_field_picture(frame_format) ? 2 : 1);
    if (frame_height > INT32_MAX) return false;
    // The picture must lie wholly inside the payload.
    const auto source = source_planes(in.fourcc, payload.data, payload.length, in.xres, in.yres);
    if (!source) return false;

    // A frame's own settings stay for the frames after it that carry none. A
    // FourCC that names no intra format is refused rather than replaced.
    if (const auto settings = read_compress_settings(in.metadata)) {
        if (settings->fourcc == unresolved_fourcc) return false;
        settings_ = *settings;
    }
    const std::uint32_t output_fourcc = settings_.fourcc == automatic_fourcc
                                            ? automatic_output(in.alpha != 0, in.xres, frame_height)
                                            : settings_.fourcc;

    // The field structure is part of the context's format, as the sizes are.
    const context_key key{in.xres,   in.yres,       frame_height,       frame_format < 1 || frame_format > 3,
                          in.fourcc, output_fourcc, settings_.quality, settings_.v4};
    if (!context_ || !(key == key_)) {
        if (!make_context(key, in.fourcc)) return false;
        settings_.fourcc = output_fourcc;
    }

    const bool alpha = alpha_output(output_fourcc);
    if (settings_.quality == automatic_quality && frame_format != 2) {
        if (const auto target = frame_byte_target(in.xres, frame_height, in.frame_rate_n, in.frame_rate_d, alpha))
            engine_->set_frame_byte_target(*context_, *target);
    }

    const auto capacity = output_capacity(in.xres, in.yres, alpha);
    if (!capacity) return false;
    try {
        output_.resize(*capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }

    std::int64_t length;
    if (settings_.v4)
        length = engine_->encode_frame_v4(*context_, output_, *source, frame_format == 2 || frame_format == 3);
    else if (frame_format == 3)
        length = engine_->encode_field(*context_, output_, *source);
    else if (two_field_picture(frame_format))
        length = engine_->encode_field_pair(*context_, output_, *source, frame_format == 2);
    else
        length = engine_->encode_frame(*context_, output_, *source);
    // Nothing coded, or more than the buffer holds, is no frame.
    if (length <= 0 || static_cast<std::uint64_t>(length) > output_.size() || length > UINT32_MAX) return false;

    pending_length_ = length;
    pending_xres_ = in.xres;
    pending_yres_ = in.yres;
    pending_fourcc_ = output_fourcc;
    out = in;
    out.fourcc = output_fourcc;
    out.alpha = alpha ? 1 : 0;
    out.data_size = static_cast<std::uint32_t>(length);
    out.metadata = nullptr;
    return true;
}

bool compress::fetch_output(video_frame_info& out, const video_frame_info& wanted, frame_buffer destination)
{
    out = {};
    if (pending_length_ == 0) return true;
    if (wanted.xres != pending_xres_ || wanted.yres != pending_yres_ || wanted.data_size != pending_length_ ||
        wanted.fourcc != pending_fourcc_)
        return false;
    // The second field is the destination's capacity in bytes.
    if (!destination.data || destination.stride_or_size < pending_length_) return false;
    std::memcpy(destination.data, output_.data(), static_cast<std::size_t>(pending_length_));
    pending_length_ = 0;
    return true;
}

}  // namespace details::video_codec_impl::vantrel

video_codec_ptr vantrel_compress_candidate(video_candidate_request& request)
{
    return make_usable<details::video_codec_impl::vantrel::compress>(request.input);
}

}  // namespace Zurudezave::ZAV::Codecs
