#include "codec/codecs/vantrel/picture_formats.h"

#include "codec/codecs/interface/frame_info.h"

#include <cstring>

namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel {

namespace {

constexpr std::uint32_t bi_rgb = 0;
// Option bits: always the BT.709 matrix.
constexpr std::uint16_t bt709_always = 16;

// One format: bit count and compression on each side; a bit count of -1
// means the side has no such format.
struct format_row {
    std::uint32_t fourcc;
    std::int32_t decode_bits;
    std::uint32_t decode_compression;
    std::int32_t encode_bits;
    std::uint32_t encode_compression;
};

constexpr int none = -1;

const format_row format_rows[] = {
    {fourcc("NV12"), 12, fourcc("NV12"), 12, fourcc("NV12")},
    {fourcc("NV1X"), 12, fourcc("NV12"), none, 0},
    {fourcc("PV12"), none, 0, 12, fourcc("NV12")},
    {fourcc("NV16"), 16, fourcc("NV16"), 16, fourcc("NV16")},
    {fourcc("UYVY"), 16, fourcc("UYVY"), 16, fourcc("UYVY")},
    {fourcc("YUY2"), none, 0, 16, fourcc("YUY2")},
    {fourcc("NV24"), 24, fourcc("NV24"), 24, fourcc("NV24")},
    {fourcc("UYVA"), 24, fourcc("UYVA"), 32, fourcc("UYVA")},
    {fourcc("P216"), 32, fourcc("P216"), 32, fourcc("P216")},
    {fourcc("PA16"), 48, fourcc("P216"), 48, fourcc("PA16")},
    {fourcc("AYUV"), 32, fourcc("AYUV"), 32, fourcc("AYUV")},
    {fourcc("BGRA"), 32, bi_rgb, 32, bi_rgb},
    {fourcc("BGRX"), 32, bi_rgb, 32, bi_rgb},
    {fourcc("RGBA"), 32, fourcc("RGBA"), 32, fourcc("RGBA")},
    {fourcc("RGBX"), 32, fourcc("RGBA"), 32, fourcc("RGBA")},
    {fourcc("BGR "), 24, bi_rgb, 24, bi_rgb},
    {fourcc("RGB "), 24, fourcc("RGBA"), none, 0},
    {fourcc("M2V1"), 0, fourcc("M2V1"), none, 0},
};

// Bytes per pixel of the first plane, for the encoder's packed source rows.
struct source_row {
    std::uint32_t fourcc;
    std::int32_t bytes_per_pixel;
};

const source_row source_rows[] = {
    {fourcc("BGR "), 3}, {fourcc("BGRA"), 4}, {fourcc("BGRX"), 4}, {fourcc("RGBA"), 4}, {fourcc("RGBX"), 4},
    {fourcc("AYUV"), 4}, {fourcc("UYVY"), 2}, {fourcc("YUY2"), 2}, {fourcc("UYVA"), 2}, {fourcc("NV12"), 1},
    {fourcc("NV16"), 1}, {fourcc("NV24"), 1}, {fourcc("P216"), 2}, {fourcc("PA16"), 2},
};

// Where the planes after the first lie, relative to the first, in a block of
// memory with stride s and h rows; alpha_stride 0 when there is no alpha.
struct plane_offsets {
    std::int64_t plane2 = -1;  // -1: no second plane
    std::int64_t alpha = -1;   // -1: no alpha plane
    std::int64_t alpha_stride = 0;
    std::int64_t end = 0;      // bytes the whole picture covers
};

plane_offsets offsets_of(std::uint32_t code, codec_side side, std::int64_t s, std::int64_t h)
{
    plane_offsets o;
    const std::int64_t half = (s + 1) / 2;
    o.end = s * h;
    if (code == fourcc("NV12") || code == fourcc("NV16") || code == fourcc("NV24") || code == fourcc("P216")) {
        o.plane2 = s * h;
        // The chroma plane: half height for 4:2:0, full for 4:2:2, two
        // samples per pixel for 4:4:4.
        if (code == fourcc("NV12")) o.end += s * ((h + 1) / 2);
        else if (code == fourcc("NV24")) o.end += 2 * s * h;
        else o.end += s * h;
    } else if (code == fourcc("UYVA")) {
        o.alpha = s * h;
        o.alpha_stride = half;
        o.end += half * h;
    } else if (code == fourcc("PA16")) {
        // The alpha plane holds a 16-bit word a pixel, on both sides: the
        // encoder reads whole lines of words there, so the picture must
        // hold them.
        o.plane2 = s * h;
        o.alpha = o.plane2 + h * 2 * half;
        o.alpha_stride = 2 * half;
        o.end = o.alpha + o.alpha_stride * h;
    } else if (code == fourcc("NV1X") && side == codec_side::e_decode) {
        o.alpha = s * h;
        o.alpha_stride = s;
        o.plane2 = o.alpha + 2 * ((h + 1) / 2) * s;
        o.end = o.plane2 + s * ((h + 1) / 2);
    }
    return o;
}

}  // namespace

std::optional<::vantrel::bitmap_info_header> picture_header(std::uint32_t code, codec_side side, std::int32_t width,
                                                            std::int32_t height)
{
    for (const format_row& row : format_rows) {
        if (row.fourcc != code) continue;
        const std::int32_t bits = side == codec_side::e_decode ? row.decode_bits : row.encode_bits;
        if (bits == none) return std::nullopt;
        ::vantrel::bitmap_info_header header;
        header.width = width;
        header.height = height;
        header.planes = bt709_always;
        header.bit_count = static_cast<std::uint16_t>(bits);
        header.compression = side == codec_side::e_decode ? row.decode_compression : row.encode_compression;
        return header;
    }
    return std::nullopt;
}

::vantrel::picture_planes destination_planes(std::uint32_t code, std::uint8_t* data, std::int32_t stride,
                                             std::int32_t height)
{
    const plane_offsets o = offsets_of(code, codec_side::e_decode, stride, height);
    ::vantrel::picture_planes planes;
    planes.plane1 = data;
    planes.stride = stride;
    if (o.plane2 >= 0) planes.plane2 = data + o.plane2;
    if (o.alpha >= 0) {
        planes.alpha = data + o.alpha;
        planes.alpha_stride = static_cast<std::int32_t>(o.alpha_stride);
    }
    return planes;
}

std::optional<::vantrel::source_planes> source_planes(std::uint32_t code, const std::uint8_t* data,
                                                      std::int64_t length, std::int32_t width, std::int32_t height)
{
    if (!data || length < 0 || width <= 0 || height <= 0) return std::nullopt;
    ::vantrel::source_planes planes;
    if (code == fourcc("PV12")) {
        // The payload holds the two plane pointers, luma then chroma.
        if (length < std::int64_t(2 * sizeof(const std::uint8_t*))) return std::nullopt;
        std::memcpy(&planes.plane1, data, sizeof planes.plane1);
        std::memcpy(&planes.plane2, data + sizeof planes.plane1, sizeof planes.plane2);
        if (!planes.plane1 || !planes.plane2) return std::nullopt;
        planes.stride = width;
        return planes;
    }
    for (const source_row& row : source_rows) {
        if (row.fourcc != code) continue;
        const std::int64_t stride = std::int64_t(width) * row.bytes_per_pixel;
        if (stride > INT32_MAX) return std::nullopt;
        const plane_offsets o = offsets_of(code, codec_side::e_encode, stride, height);
        if (o.end > length) return std::nullopt;
        planes.plane1 = data;
        planes.stride = static_cast<std::int32_t>(stride);
        if (o.plane2 >= 0) planes.plane2 = data + o.plane2;
        if (o.alpha >= 0) {
            planes.alpha = data + o.alpha;
            planes.alpha_stride = static_cast<std::int32_t>(o.alpha_stride);
        }
        return planes;
    }
    return std::nullopt;
}

}  // namespace Zurudezave::ZAV::Codecs::details::video_codec_impl::vantrel
