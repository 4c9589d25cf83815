#include "codec/codecs/alpha/codec_h264_hevc_alpha.h"

#include "codec/codecs/interface/compressed_frame_header.h"
#include "codec/fxlib/alpha/uyvy_luma_plane.h"
#include "codec/fxlib/p216/p216_to_uyvy.h"
#include "codec/fxlib/planes/plane_copy.h"
#include "codec/fxlib/planes/plane_depth.h"
#include "codec/fxlib/repack/uyvy_to_semiplanar.h"
#include "codec/fxlib/uyvy_to_rgb/uyva_to_rgb.h"

namespace Zurudezave::ZAV::Codecs {

namespace details::video_codec_impl {

namespace {

constexpr std::uint32_t fourcc_uyvy = fourcc("UYVY");
constexpr std::uint32_t fourcc_p216 = fourcc("P216");

bool is_alpha_stream(std::uint32_t code) { return code == fourcc("A264") || code == fourcc("AEVC"); }

// The inner stream must be an ordinary one: a header that names an alpha
// stream again would make the inner decoder build another alpha decoder,
// and so on without end.
bool is_inner_stream(std::uint32_t code) { return code == fourcc("H264") || code == fourcc("HEVC"); }

std::uint8_t* plane_at(std::uint8_t* base, std::int64_t rows, std::int64_t stride) { return base + rows * stride; }

}  // namespace

codec_h264_hevc_alpha::codec_h264_hevc_alpha(const video_frame_info& input, decoder_flags flags,
                                             video_candidate_list candidates)
    : inner_(flags, preferred_gpu_list{}, candidates)
{
    not_usable = true;
    if (!is_alpha_stream(input.fourcc)) return;
    not_usable = false;
}

void codec_h264_hevc_alpha::translate(video_frame_info& record)
{
    pending_ = record.yres != 0;
    if (record.fourcc == 0) return;
    deep_ = record.fourcc == fourcc_p216;
    record.yres /= 2;
    record.alpha = 1;
    record.fourcc = deep_ ? fourcc("PA16") : fourcc("UYVA");
    if (!aspects_.empty()) {
        record.aspect_ratio = aspects_.front();
        aspects_.pop_front();
    }
}

bool codec_h264_hevc_alpha::submit_frame(video_frame_info& out, const video_frame_info& in, frame_data payload)
{
    const video_frame_info input = in;  // `out` may be the same record
    out = {};
    if (not_usable) return false;
    // The inner FourCC comes from the payload's header, so a frame without a
    // sound one is refused.
    const auto frame = read_compressed_frame_header(payload);
    if (!frame || !is_inner_stream(frame->header.fourcc)) return false;
    if (input.yres <= 0 || input.yres > max_size || input.xres <= 0 || input.xres > max_size) return false;

    video_frame_info inner_input = input;
    inner_input.fourcc = frame->header.fourcc;
    inner_input.yres = input.yres * 2;
    if (!inner_.process(out, inner_input, payload)) {
        out = {};
        pending_ = false;
        return false;
    }
    if (aspects_.size() >= aspect_limit) aspects_.pop_front();
    aspects_.push_back(input.aspect_ratio);
    translate(out);
    return true;
}

bool codec_h264_hevc_alpha::fetch_output(video_frame_info& out, const video_frame_info& wanted,
                                         frame_buffer destination)
{
    const video_frame_info want = wanted;  // `out` may be the same record
    out = {};
    // Nothing announced, nothing to write: a fetch then fails rather than
    // deliver whatever the buffers last held.
    if (not_usable || !pending_ || !inner_.codec()) return false;
    const int width = want.xres;
    const int height = want.yres;
    if (width <= 0 || height <= 0 || width > max_size || height > max_size) return false;

    const bool deep = deep_;  // of this picture; translating the next one may change it
    const std::int64_t row = 2 * std::int64_t(width);
    if (!double_picture_.reserve(std::size_t((deep ? 2 : 1) * row * 2 * height))) return false;
    video_frame_info inner_wanted = want;
    inner_wanted.fourcc = deep ? fourcc_p216 : fourcc_uyvy;
    inner_wanted.yres = 2 * height;
    video_frame_info scratch{};
    if (!inner_.codec()->fetch_output(scratch, inner_wanted, {double_picture_.data(), row})) {
        pending_ = false;
        return false;
    }
    out = scratch;
    translate(out);

    const bool split = deep ? split_deep(want.fourcc, width, height, destination)
                            : split_8bit(want.fourcc, width, height, destination);
    if (!split) out = {};
    return split;
}

// The double picture is UYVY: colour rows 0 to H - 1, alpha rows H to 2H - 1.
bool codec_h264_hevc_alpha::split_8bit(std::uint32_t wanted, int width, int height, frame_buffer destination)
{
    std::uint8_t* colour = double_picture_.data();
    const std::int32_t row = 2 * width;
    std::uint8_t* alpha_rows = plane_at(colour, height, row);
    std::uint8_t* d = destination.data;
    const std::int32_t s = destination.stride();
    // The shortest destination row each output needs.
    auto fits = [&](std::int64_t bytes) { return d != nullptr && s >= bytes; };

    switch (wanted) {
    case fourcc("UYVA"):
        if (!fits(row)) return false;
        fxlib::copy_plane_u16(colour, row, d, s, width, height);
        // The alpha values are the luma bytes as they stand.
        fxlib::uyvy_to_luma_plane(alpha_rows, row, plane_at(d, height, s), s / 2, width, height, false);
        return true;
    case fourcc("UYVY"):
        if (!fits(row)) return false;
        fxlib::copy_plane_u16(colour, row, d, s, width, height);
        return true;
    case fourcc("NV12"):
        if (!fits(width)) return false;
        fxlib::uyvy_to_nv12(colour, row, d, s, plane_at(d, height, s), s, width, height);
        return true;
    case fourcc("BGRA"):
    case fourcc("BGRX"):
    case fourcc("RGBA"):
    case fourcc("RGBX"): {
        if (!fits(4 * std::int64_t(width))) return false;
        // The alpha luma packed in place into a plane at the start of its rows.
        fxlib::uyvy_to_luma_plane(alpha_rows, row, alpha_rows, width, width, height, false);
        const bool bgr = wanted == fourcc("BGRA") || wanted == fourcc("BGRX");
        (bgr ? fxlib::uyva_to_bgra : fxlib::uyva_to_rgba)(colour, row, alpha_rows, width, d, s, width, height, 709);
        return true;
    }
    default: return false;
    }
}

// The double picture is P216: a luma plane of 2H rows, then a chroma plane
// of 2H rows, each row 2W bytes; colour in the first H rows of each, alpha in
// luma rows H to 2H - 1.
bool codec_h264_hevc_alpha::split_deep(std::uint32_t wanted, int width, int height, frame_buffer destination)
{
    std::uint8_t* luma = double_picture_.data();
    const std::int32_t row = 2 * width;
    std::uint8_t* chroma = plane_at(luma, 2 * std::int64_t(height), row);
    std::uint8_t* alpha = plane_at(luma, height, row);
    std::uint8_t* d = destination.data;
    const std::int32_t s = destination.stride();
    auto fits = [&](std::int64_t bytes) { return d != nullptr && s >= bytes; };

    switch (wanted) {
    case fourcc("PA16"):
    case fourcc("P216"):
        if (!fits(row)) return false;
        fxlib::copy_plane_u8(luma, row, d, s, row, height);
        fxlib::copy_plane_u8(chroma, row, plane_at(d, height, s), s, row, height);
        if (wanted == fourcc("PA16")) fxlib::copy_plane_u8(alpha, row, plane_at(d, 2 * std::int64_t(height), s), s, row, height);
        return true;
    case fourcc("UYVA"):
    case fourcc("UYVY"):
        if (!fits(row)) return false;
        fxlib::p216_to_uyvy(luma, row, chroma, row, d, s, width, height);
        if (wanted == fourcc("UYVA")) fxlib::reduce_plane_u16_to_u8(alpha, row, plane_at(d, height, s), s / 2, width, height);
        return true;
    case fourcc("BGRA"):
    case fourcc("BGRX"):
    case fourcc("RGBA"):
    case fourcc("RGBX"): {
        if (!fits(4 * std::int64_t(width))) return false;
        if (!uyva_picture_.reserve(std::size_t(2 * std::int64_t(row) * height))) return false;
        std::uint8_t* uyvy = uyva_picture_.data();
        std::uint8_t* alpha8 = plane_at(uyvy, height, row);
        fxlib::p216_to_uyvy(luma, row, chroma, row, uyvy, row, width, height);
        fxlib::reduce_plane_u16_to_u8(alpha, row, alpha8, width, width, height);
        const bool bgr = wanted == fourcc("BGRA") || wanted == fourcc("BGRX");
        (bgr ? fxlib::uyva_to_bgra : fxlib::uyva_to_rgba)(uyvy, row, alpha8, width, d, s, width, height, 709);
        return true;
    }
    default: return false;
    }
}

}  // namespace details::video_codec_impl

video_codec_ptr h264_hevc_alpha_candidate(video_candidate_request& request)
{
    return make_usable<details::video_codec_impl::codec_h264_hevc_alpha>(request.input, request.flags,
                                                                         request.candidates);
}

}  // namespace Zurudezave::ZAV::Codecs
